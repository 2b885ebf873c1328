#pragma once

#include "platform/ProgramElevation.h"
#include "worker/WriterConnection.h"

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

namespace fetchlet {

// The mini downloader's application: fixes the working folder, keeps the
// arguments for the launcher, starts the folder writer when it lacks the
// rights it needs in its folder, and shows the one dialog, which does the rest.
class FetchletApp : public wxApp {
public:
    // `arguments`: the program's own arguments as the system gave them.
    // `inherited`: the folder writer passed on to us, if any.
    FetchletApp(std::string programPath, std::vector<std::string> arguments,
                std::unique_ptr<platform::ProgramElevation> elevation,
                std::unique_ptr<writer::WriterConnection> inherited);

    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnRun() override;

private:
    std::string programPath_;
    std::vector<std::string> arguments_;
    std::unique_ptr<platform::ProgramElevation> elevation_;
    std::string baseFolder_;
    std::unique_ptr<writer::WriterConnection> inherited_;
    std::shared_ptr<writer::WriterConnection> writer_;
    std::string refusal_; // why the program ends without its dialog
};

} // namespace fetchlet
