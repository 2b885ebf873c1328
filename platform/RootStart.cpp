#include "platform/RootStart.h"

#include "platform/ElevatingUser.h"
#include "platform/FolderTreeRepair.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void PrepareRootStart(const std::string& programFolder) {
    if (::geteuid() != 0)
        return;
    ::umask(022);
    if (!programFolder.empty() && IsElevatedCopy())
        RepairFolderTree(programFolder);
}

} // namespace platform
