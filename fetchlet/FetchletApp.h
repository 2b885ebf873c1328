#pragma once

#include "platform/ProgramElevation.h"

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

namespace fetchlet {

// The mini downloader's application: fixes the working folder, keeps the
// arguments for the launcher, restarts the program elevated when it lacks the
// rights it needs in its folder, and shows the one dialog, which does the rest.
class FetchletApp : public wxApp {
public:
    // `arguments`: the program's own arguments as the system gave them.
    FetchletApp(std::string programPath, std::vector<std::string> arguments,
                std::unique_ptr<platform::ProgramElevation> elevation);

    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnRun() override;

private:
    std::string programPath_;
    std::vector<std::string> arguments_;
    std::unique_ptr<platform::ProgramElevation> elevation_;
    std::string baseFolder_;
    std::string refusal_; // why the program ends without its dialog
};

} // namespace fetchlet
