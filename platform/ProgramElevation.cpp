#include "platform/ProgramElevation.h"

#include "platform/ElevatedEnvironment.h"
#include "platform/ElevatingUser.h"
#include "platform/PlatformLog.h"
#include "platform/ProcessStart.h"
#include "platform/RootOnlyPath.h"
#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

ElevatedRun Failure(ElevatedRun::Outcome outcome, std::string reason) {
    ElevatedRun run;
    run.outcome = outcome;
    run.reason = std::move(reason);
    return run;
}

// env(1) by its absolute path: the elevated copy looks nothing up on PATH.
constexpr char kEnvPath[] = "/usr/bin/env";

std::string PkexecPath() {
#ifdef TAVRO_TEST_BUILD
    if (const char* path = std::getenv("TAVRO_PKEXEC_PATH"); path && *path)
        return path;
#endif
    return TAVRO_PKEXEC_PATH;
}

bool IsProgramFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file in the folder where the player's program and its elevated copy
// meet (OpenElevationMeetingFolder) by which the elevated copy of the
// program with process id `pid` tells it has started: it removes the file.
std::string StartMarkName(long pid) {
    return "elevated-" + std::to_string(pid);
}

// The start mark of this process's elevated restart: made before pkexec runs;
// gone afterwards exactly when the elevated copy has run.
class StartMark {
public:
    StartMark() {
        std::optional<OpenFolder> folder = OpenElevationMeetingFolder();
        if (!folder)
            return;
        folder_ = std::move(*folder);
        ::unlinkat(folder_.fd.get(), name_.c_str(), 0);
        UniqueFd file(::openat(folder_.fd.get(), name_.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file)
            qCWarning(lcPlatform, "cannot make the start mark %s/%s: %s", folder_.path.c_str(),
                      name_.c_str(), std::strerror(errno));
        made_ = file.valid();
    }
    StartMark(const StartMark&) = delete;
    StartMark& operator=(const StartMark&) = delete;
    ~StartMark() {
        if (made_)
            ::unlinkat(folder_.fd.get(), name_.c_str(), 0);
    }

    // Whether the elevated copy took the mark away; none without a mark.
    std::optional<bool> Taken() const {
        if (!made_)
            return std::nullopt;
        struct stat info {};
        return ::fstatat(folder_.fd.get(), name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
               errno == ENOENT;
    }

private:
    OpenFolder folder_;
    const std::string name_ = StartMarkName(::getpid());
    bool made_ = false;
};

} // namespace

void TellElevatedStart() {
    if (!IsElevatedCopy())
        return;
    const std::optional<OpenFolder> folder = OpenElevationMeetingFolder();
    if (!folder)
        return;
    const std::string name = StartMarkName(::getppid());
    if (::unlinkat(folder->fd.get(), name.c_str(), 0) != 0 && errno != ENOENT)
        qCWarning(lcPlatform, "cannot remove the start mark %s/%s: %s", folder->path.c_str(),
                  name.c_str(), std::strerror(errno));
}

ElevatedRun ElevatedRun::FromCopyStatus(int waitStatus) {
    ElevatedRun run;
    run.outcome = Ran;
    if (WIFSIGNALED(waitStatus)) {
        run.exitCode = 128 + WTERMSIG(waitStatus);
        run.reason = "the elevated copy ended by signal " + std::to_string(WTERMSIG(waitStatus));
    } else {
        run.exitCode = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    }
    return run;
}

ElevatedRun ElevatedRun::FromPkexecStatus(int waitStatus) {
    // pkexec is never ended by a signal of its own: the program it became was.
    if (WIFSIGNALED(waitStatus))
        return FromCopyStatus(waitStatus);
    const int code = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    if (code == 126)
        return Failure(Refused, "pkexec: the authentication was dismissed or failed (exit 126)");
    if (code == 127)
        return Failure(Refused,
                       "pkexec: not authorized, or the program could not be run (exit 127)");
    ElevatedRun run;
    run.outcome = Ran;
    run.exitCode = code;
    return run;
}

FolderCheck PkexecProgramElevation::CheckFolder(const std::string& programFolder) const {
    return CheckFolderAccess(programFolder);
}

ElevatedRun PkexecProgramElevation::RestartElevated(const std::string& program,
                                                    const std::vector<std::string>& arguments) {
    // env(1) would take a program path holding "=" for one more variable.
    if (program.empty() || program.find('"') != std::string::npos ||
        program.find('=') != std::string::npos) {
        qCWarning(lcPlatform, "refusing to restart the program \"%s\"", program.c_str());
        return Failure(ElevatedRun::Failed, "cannot restart the program \"" + program + "\"");
    }
    const std::string pkexec = PkexecPath();
    if (!IsProgramFile(pkexec)) {
        qCWarning(lcPlatform, "cannot restart %s elevated: %s not found", program.c_str(),
                  pkexec.c_str());
        return Failure(ElevatedRun::Failed, "pkexec not found (" + pkexec + ")");
    }
    if (!IsProgramFile(kEnvPath)) {
        qCWarning(lcPlatform, "cannot restart %s elevated: %s not found", program.c_str(),
                  kEnvPath);
        return Failure(ElevatedRun::Failed, std::string(kEnvPath) + " not found");
    }
    // pkexec wants the program by its absolute path. Root runs that file:
    // no one else may be able to replace it, or a folder on its way.
    const std::string programPath =
        ResolveProgramPath(program.find('/') == std::string::npos ? "./" + program : program);
    if (std::string why = WhyNotRootOnly(programPath); !why.empty()) {
        qCWarning(lcPlatform, "refusing to restart %s elevated: %s", programPath.c_str(),
                  why.c_str());
        return Failure(ElevatedRun::Failed, std::move(why));
    }
    std::vector<std::string> pkexecArguments{kEnvPath};
    for (std::string& assignment : ElevatedEnvironment())
        pkexecArguments.push_back(std::move(assignment));
    pkexecArguments.push_back(programPath);
    pkexecArguments.insert(pkexecArguments.end(), arguments.begin(), arguments.end());

    // pkexec asks about its parent process: it runs as our child, and the
    // elevated copy takes its place, so waiting for it is waiting for that
    // copy's end.
    char cwd[PATH_MAX];
    int status = 0;
    std::string error;
    const StartMark mark;
    if (!RunProgramToEnd(pkexec, pkexecArguments, ::getcwd(cwd, sizeof cwd) ? cwd : "", &status,
                         &error))
        return Failure(ElevatedRun::Failed, "cannot start pkexec: " + error);
    // Once the elevated copy has started, how pkexec ended is how that copy
    // ended, whatever the code.
    const std::optional<bool> started = mark.Taken();
    ElevatedRun run = started.value_or(false) ? ElevatedRun::FromCopyStatus(status)
                                              : ElevatedRun::FromPkexecStatus(status);
    if (run.outcome != ElevatedRun::Ran)
        qCWarning(lcPlatform, "the elevated restart of %s did not happen: %s", program.c_str(),
                  run.reason.c_str());
    return run;
}

} // namespace platform
