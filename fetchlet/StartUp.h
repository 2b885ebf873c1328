#pragma once

#include "platform/ProgramElevation.h"

#include <string>
#include <vector>

namespace fetchlet {

// What the start-up before the toolkit leaves to the dialog.
struct StartUp {
    bool restartedElevated = false; // the process must end now, with exit code 0
    std::string baseFolder;         // the program's folder, now the current folder
    std::vector<std::string> forwardedArguments;
};

// The program's start before any window exists: the folder of `programPath`
// becomes the current folder (left as it is when that fails), the arguments
// are kept for the launcher, and a program that lacks the rights it needs in
// its folder is started again through `elevation` with the same arguments.
StartUp PrepareStartUp(const std::string& programPath, const std::vector<std::string>& arguments,
                       platform::ProgramElevation& elevation);

// The running program's own file (its absolute path), or `argv0` when the
// system does not tell.
std::string OwnProgramPath(const char* argv0);

} // namespace fetchlet
