#include "fetchlet/StartUp.h"

#include "appkit/StartTexts.h"
#include "platform/RootStart.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace fetchlet {

namespace {

// `text` with "%1" replaced by `value`.
std::string Fill(const char* text, const std::string& value) {
    std::string filled = text;
    if (const std::size_t at = filled.find("%1"); at != std::string::npos)
        filled.replace(at, 2, value);
    return filled;
}

std::string RefusalText(const char* text, const std::string& informative,
                        const std::string& reason) {
    std::string refusal = std::string(text) + "\n" + informative;
    if (!reason.empty())
        refusal += " " + Fill(start_texts::kReason, reason);
    return refusal;
}

} // namespace

StartUp PrepareStartUp(const std::string& programPath, const std::vector<std::string>& arguments,
                       platform::ProgramElevation& elevation) {
    StartUp start;
    const std::size_t slash = programPath.find_last_of('/');
    bool entered = false;
    if (slash != std::string::npos) {
        const std::string folder = slash == 0 ? "/" : programPath.substr(0, slash);
        entered = ::chdir(folder.c_str()) == 0;
        if (!entered)
            std::perror(folder.c_str());
    }
    start.forwardedArguments = arguments;
    char cwd[PATH_MAX];
    start.baseFolder = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    // A folder the program did not enter is none of its own: the umask alone.
    const platform::RootStart prepared =
        platform::PrepareRootStart(entered ? start.baseFolder : std::string());

    // An elevated copy tells the player's waiting program that it runs.
    platform::TellElevatedStart();
    // Root must not work in a folder whose repair stopped, as in one that
    // others could change.
    const platform::FolderCheck check =
        prepared.ok ? elevation.CheckFolder(start.baseFolder)
                    : platform::FolderCheck{platform::FolderAccess::Unprotected, prepared.reason};
    switch (check.access) {
    case platform::FolderAccess::Writable:
        break;
    case platform::FolderAccess::NotWritable:
    case platform::FolderAccess::Unprotected:
        std::fprintf(stderr,
                     check.access == platform::FolderAccess::Unprotected
                         ? "administrator rights must not be used in %s: %s\n"
                         : "cannot write the program folder %s even as root: %s\n",
                     start.baseFolder.c_str(), check.reason.c_str());
        start.refusal = RefusalText(Fill(start_texts::kFolderNotWritable, start.baseFolder).c_str(),
                                    start_texts::kNotWritableAsAdministrator, check.reason);
        break;
    case platform::FolderAccess::NeedsElevation: {
        const platform::ElevatedRun run = elevation.RestartElevated(programPath, arguments);
        if (run.outcome == platform::ElevatedRun::Ran) {
            start.restartedElevated = true;
            break;
        }
        std::fprintf(stderr, "the elevated restart of %s did not happen: %s\n", programPath.c_str(),
                     run.reason.c_str());
        start.refusal =
            RefusalText(start_texts::kElevationFailed,
                        Fill(start_texts::kElevationNeeded, start.baseFolder), run.reason);
        break;
    }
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
