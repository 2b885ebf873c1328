#include "platform/FolderAccess.h"

#include "platform/PlatformLog.h"
#include "platform/RootOnlyPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

FolderAccess DecideFolderAccess(bool canWrite, int error, bool runsAsRoot) {
    if (canWrite)
        return FolderAccess::Writable;
    return runsAsRoot || error != EACCES ? FolderAccess::NotWritable : FolderAccess::NeedsElevation;
}

FolderCheck CheckFolderAccess(const std::string& folder) {
    // Root passes whatever the permission bits say, as it really can write
    // there; a read-only mount or an immutable folder stops it all the same.
    const bool canWrite = ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    const int error = errno;
    FolderCheck check{DecideFolderAccess(canWrite, error, ::geteuid() == 0), {}};
    if (!canWrite) {
        check.reason = std::strerror(error);
        qCInfo(lcPlatform, "cannot write the program folder %s: %s", folder.c_str(),
               check.reason.c_str());
    }
    // Root's work must not be led elsewhere: no one but root may move or
    // replace the folder or a folder above it before the folder writer runs.
    if (check.access == FolderAccess::NeedsElevation) {
        if (std::string why = WhyNotRootOnly(folder); !why.empty()) {
            qCWarning(lcPlatform, "administrator rights must not be used in %s: %s", folder.c_str(),
                      why.c_str());
            check = {FolderAccess::Unprotected, std::move(why)};
        }
    }
    return check;
}

} // namespace platform
