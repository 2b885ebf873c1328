#include "fetchlet/StartUp.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace fetchlet {

StartUp PrepareStartUp(const std::string& programPath, const std::vector<std::string>& arguments,
                       platform::ProgramElevation& elevation) {
    StartUp start;
    const std::size_t slash = programPath.find_last_of('/');
    if (slash != std::string::npos) {
        const std::string folder = slash == 0 ? "/" : programPath.substr(0, slash);
        if (::chdir(folder.c_str()) != 0)
            std::perror(folder.c_str());
    }
    start.forwardedArguments = arguments;
    char cwd[PATH_MAX];
    start.baseFolder = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (elevation.NeedsElevation(start.baseFolder)) {
        // Whether the restart went through or the player declined it, this
        // process ends here.
        elevation.RestartElevated(programPath, arguments);
        start.restartedElevated = true;
    }
    return start;
}

std::string OwnProgramPath(const char* argv0) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0)
        return std::string(buffer, static_cast<std::size_t>(length));
    return argv0 ? argv0 : "";
}

} // namespace fetchlet
