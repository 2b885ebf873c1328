/*
 * Runs the start-up decisions before wx initialises. It then either shows a refusal box and ends
 * with status 1, or builds the dialog and hands it the folder, the arguments and the writer.
 * Initialize must run before OnInit and OnRun, since both read the refusal_ that PrepareStartUp
 * set there.
 */
#include "fetchlet/FetchletApp.h"

#include "fetchlet/FetchletDlg.h"
#include "fetchlet/MessageBoxes.h"
#include "fetchlet/StartUp.h"

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

namespace fetchlet {

FetchletApp::FetchletApp(std::string programPath, std::vector<std::string> arguments,
                         std::unique_ptr<platform::ProgramElevation> elevation,
                         std::unique_ptr<writer::WriterConnection> inherited)
    : programPath_(std::move(programPath)), arguments_(std::move(arguments)),
      elevation_(std::move(elevation)), inherited_(std::move(inherited)) {}

bool FetchletApp::Initialize(int& argc, wxChar** argv) {
    // inherited_ is moved into the opener here and is empty from then on. Whatever writer
    // PrepareStartUp answers with is kept in writer_ until OnInit.
    StartUp start = PrepareStartUp(programPath_, arguments_, *elevation_,
                                   MakeWriterOpener(std::move(inherited_)));
    baseFolder_ = std::move(start.baseFolder);
    writer_ = std::move(start.writer);
    refusal_ = std::move(start.refusal);
    return wxApp::Initialize(argc, argv);
}

bool FetchletApp::OnInit() {
    if (!refusal_.empty()) {
        // No dialog: the box says why, and OnRun ends the program.
        MakeMessageBoxes()->Show(wxString::FromUTF8(refusal_), wxString::FromUTF8("오류"),
                                 wxOK | wxICON_ERROR, nullptr);
        // Answering true keeps wx going, so OnRun is reached and returns 1 without entering the
        // event loop.
        return true;
    }
    // The one image format the program's pictures need beside the built-in BMP.
    wxImage::AddHandler(new wxPNGHandler);
    // The dialog has no parent, so it is a top-level window; wx owns it from here and is not
    // deleted by this code.
    auto* dialog = new FetchletDlg(wxGetTranslation("FetchletDlg"), wxSize(400, 300));
    dialog->SetBaseFolder(baseFolder_);
    dialog->SetForwardedArguments(arguments_);
    // The dialog receives the writer, and the application keeps no reference to it.
    dialog->SetWriter(std::move(writer_));
    dialog->Show();
    return true;
}

int FetchletApp::OnRun() {
    if (!refusal_.empty())
        return 1;
    return wxApp::OnRun();
}

} // namespace fetchlet
