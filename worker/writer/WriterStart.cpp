#include "worker/writer/WriterStart.h"

#include "platform/FolderTreeRepair.h"
#include "platform/RootOnlyPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

std::string RepairGameFolder(const std::string& folder) {
    const platform::FolderTreeRepair repair = platform::RepairFolderTree(folder);
    if (!repair.walked)
        return "the repair of " + folder + " could not go through the folder";
    if (repair.failures > 0)
        return "the repair of " + folder + " failed for " + std::to_string(repair.failures) +
               " entries";
    return {};
}

WriterStart WriterStart::Prepare() {
    WriterStart start;
    if (::geteuid() != 0) {
        start.refusal = "the folder writer runs as root only";
        return start;
    }
    const char* uid = std::getenv("PKEXEC_UID");
    char* end = nullptr;
    start.playerUid = uid && *uid ? std::strtol(uid, &end, 10) : -1;
    if (!uid || !*uid || *end != '\0' || start.playerUid < 0) {
        start.refusal = "the folder writer was not started by pkexec (no PKEXEC_UID)";
        return start;
    }
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        start.refusal = std::string("cannot read /proc/self/exe: ") + std::strerror(errno);
        return start;
    }
    self[length] = '\0';
    const std::string program(self);
    start.folder = program.substr(0, program.rfind('/'));
    if (start.folder.empty())
        start.folder = "/";
    if (std::string why = platform::WhyResolvedPathNotRootOnly(program); !why.empty()) {
        start.refusal = std::move(why);
        return start;
    }
    start.refusal = RepairGameFolder(start.folder);
    if (start.refusal.empty() && ::chdir(start.folder.c_str()) != 0)
        start.refusal = "cannot enter " + start.folder + ": " + std::strerror(errno);
    return start;
}
