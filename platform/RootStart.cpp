#include "platform/RootStart.h"

#include "platform/ElevatingUser.h"
#include "platform/FolderTreeRepair.h"
#include "platform/PlatformLog.h"
#include "platform/RootOnlyPath.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

RootStart PrepareRootStart(const std::string& programFolder) {
    if (::geteuid() != 0)
        return {};
    ::umask(022);
    if (programFolder.empty() || !IsElevatedCopy())
        return {};
    // A folder that others could move or replace is no folder of root's to
    // repair: the elevated copy must not work there.
    if (std::string why = WhyNotRootOnly(programFolder); !why.empty()) {
        qCWarning(lcPlatform, "left %s as it is: %s", programFolder.c_str(), why.c_str());
        return {false, std::move(why)};
    }
    FolderTreeRepair repair = RepairFolderTree(programFolder);
    if (!repair.ok)
        return {false, std::move(repair.reason)};
    return {};
}

} // namespace platform
