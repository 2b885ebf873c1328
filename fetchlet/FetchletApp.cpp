#include "fetchlet/FetchletApp.h"

#include "fetchlet/FetchletDlg.h"
#include "fetchlet/MessageBoxes.h"
#include "fetchlet/StartUp.h"

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include <cstdlib>

namespace fetchlet {

FetchletApp::FetchletApp(std::string programPath, std::vector<std::string> arguments,
                         std::unique_ptr<platform::ProgramElevation> elevation)
    : programPath_(std::move(programPath)), arguments_(std::move(arguments)),
      elevation_(std::move(elevation)) {}

bool FetchletApp::Initialize(int& argc, wxChar** argv) {
    StartUp start = PrepareStartUp(programPath_, arguments_, *elevation_);
    if (start.restartedElevated)
        std::exit(0); // before the toolkit and any window
    baseFolder_ = std::move(start.baseFolder);
    refusal_ = std::move(start.refusal);
    return wxApp::Initialize(argc, argv);
}

bool FetchletApp::OnInit() {
    if (!refusal_.empty()) {
        // No dialog: the box says why, and OnRun ends the program.
        MakeMessageBoxes()->Show(wxString::FromUTF8(refusal_), wxString::FromUTF8("오류"),
                                 wxOK | wxICON_ERROR, nullptr);
        return true;
    }
    // The one image format the program's pictures need beside the built-in BMP.
    wxImage::AddHandler(new wxPNGHandler);
    auto* dialog = new FetchletDlg(wxGetTranslation("FetchletDlg"), wxSize(400, 300));
    dialog->SetBaseFolder(baseFolder_);
    dialog->SetForwardedArguments(arguments_);
    dialog->Show();
    return true;
}

int FetchletApp::OnRun() {
    if (!refusal_.empty())
        return 1;
    return wxApp::OnRun();
}

} // namespace fetchlet
