#pragma once

#include "platform/ProgramElevation.h"

#include <string>
#include <vector>

namespace fetchlet {

// What the start-up before the toolkit leaves to the dialog.
struct StartUp {
    bool restartedElevated = false; // an elevated copy ran instead: end now, exit code 0
    // Set when the program cannot have the rights it needs in its folder
    // (the elevated restart was refused or failed, it is root already and
    // still cannot write there, or root must not work there, its repair
    // included): the text of the box that tells the player, after which the
    // program ends with exit code 1.
    std::string refusal;
    std::string baseFolder; // the program's folder, now the current folder
    std::vector<std::string> forwardedArguments;
};

// The program's start before any window exists: the folder of `programPath`
// becomes the current folder (left as it is when that fails), the arguments
// are kept for the launcher, and a program that lacks the rights it needs in
// its folder is started again through `elevation` with the same arguments,
// and waits for that copy.
StartUp PrepareStartUp(const std::string& programPath, const std::vector<std::string>& arguments,
                       platform::ProgramElevation& elevation);

// The running program's own file (its absolute path), or `argv0` when the
// system does not tell.
std::string OwnProgramPath(const char* argv0);

} // namespace fetchlet
