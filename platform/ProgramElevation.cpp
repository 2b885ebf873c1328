#include "platform/ProgramElevation.h"

#include "platform/ElevatedEnvironment.h"
#include "platform/PlatformLog.h"
#include "platform/ProcessStart.h"

#include <climits>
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

} // namespace

ElevatedRun ElevatedRun::FromPkexecStatus(int waitStatus) {
    if (WIFSIGNALED(waitStatus))
        return Failure(Failed, "pkexec ended by signal " + std::to_string(WTERMSIG(waitStatus)));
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
    const std::string pkexec = ResolveProgramPath("pkexec");
    if (pkexec.empty()) {
        qCWarning(lcPlatform, "cannot restart %s elevated: pkexec not found", program.c_str());
        return Failure(ElevatedRun::Failed, "pkexec not found");
    }
    const std::string env = ResolveProgramPath("env");
    if (env.empty()) {
        qCWarning(lcPlatform, "cannot restart %s elevated: env not found", program.c_str());
        return Failure(ElevatedRun::Failed, "env not found");
    }
    // pkexec wants the program by its absolute path.
    std::vector<std::string> pkexecArguments{env};
    for (std::string& assignment : ElevatedEnvironment())
        pkexecArguments.push_back(std::move(assignment));
    pkexecArguments.push_back(
        ResolveProgramPath(program.find('/') == std::string::npos ? "./" + program : program));
    pkexecArguments.insert(pkexecArguments.end(), arguments.begin(), arguments.end());

    // pkexec asks about its parent process: it runs as our child, and the
    // elevated copy takes its place, so waiting for it is waiting for that
    // copy's end.
    char cwd[PATH_MAX];
    int status = 0;
    std::string error;
    if (!RunProgramToEnd(pkexec, pkexecArguments, ::getcwd(cwd, sizeof cwd) ? cwd : "", &status,
                         &error))
        return Failure(ElevatedRun::Failed, "cannot start pkexec: " + error);
    ElevatedRun run = ElevatedRun::FromPkexecStatus(status);
    if (run.outcome != ElevatedRun::Ran)
        qCWarning(lcPlatform, "the elevated restart of %s did not happen: %s", program.c_str(),
                  run.reason.c_str());
    return run;
}

} // namespace platform
