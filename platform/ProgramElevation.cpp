#include "platform/ProgramElevation.h"

#include "platform/PlatformLog.h"
#include "platform/ProcessStart.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool PkexecProgramElevation::NeedsElevation(const std::string& programFolder) const {
    // Judged with the effective user and groups, the ones that will create
    // and replace files there. Root passes whatever the permission bits say,
    // as it really can write there.
    if (::faccessat(AT_FDCWD, programFolder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return false;
    qCInfo(lcPlatform, "cannot write the program folder %s: %s", programFolder.c_str(),
           std::strerror(errno));
    return true;
}

bool PkexecProgramElevation::RestartElevated(const std::string& program,
                                             const std::vector<std::string>& arguments) {
    if (program.empty() || program.find('"') != std::string::npos) {
        qCWarning(lcPlatform, "refusing to restart the program \"%s\"", program.c_str());
        return false;
    }
    const std::string pkexec = ResolveProgramPath("pkexec");
    if (pkexec.empty()) {
        qCWarning(lcPlatform, "cannot restart %s elevated: pkexec not found", program.c_str());
        return false;
    }
    // pkexec wants the program by its absolute path.
    std::vector<std::string> pkexecArguments{
        ResolveProgramPath(program.find('/') == std::string::npos ? "./" + program : program)};
    pkexecArguments.insert(pkexecArguments.end(), arguments.begin(), arguments.end());
    char cwd[PATH_MAX];
    return StartDetachedProgram(pkexec, pkexecArguments, ::getcwd(cwd, sizeof cwd) ? cwd : "");
}

} // namespace platform
