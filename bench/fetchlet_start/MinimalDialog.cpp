// The smallest wxWidgets program that shows a dialog: ends once the dialog
// has been painted. The baseline of the mini downloader's start.
#include <wx/app.h>
#include <wx/dialog.h>

namespace {

class MinimalApp : public wxApp {
public:
    bool OnInit() override {
        auto* dialog = new wxDialog(nullptr, wxID_ANY, "minimal", wxDefaultPosition,
                                    wxSize(364, 100), wxBORDER_NONE);
        dialog->Bind(wxEVT_PAINT, [dialog](wxPaintEvent& event) {
            event.Skip();
            dialog->CallAfter([dialog] { dialog->Destroy(); });
        });
        dialog->Show();
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(MinimalApp);
