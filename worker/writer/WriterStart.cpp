/*
 * Checks, in order, that the writer runs as root, that pkexec started it with a numeric
 * PKEXEC_UID, and that its own folder comes from /proc/self/exe with a path only root can change.
 * It then repairs that folder and enters it. The first check that fails fills refusal and returns
 * at once, leaving later fields unset.
 */
#include "worker/writer/WriterStart.h"

#include "platform/FolderTreeRepair.h"
#include "platform/RootOnlyPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

std::string RepairGameFolder(const std::string& folder) {
    // The repair stops at its first failed step (a descriptor limit, a folder
    // it cannot read or change): the folder may then still hold what the
    // player placed, and the writer refuses it.
    const platform::FolderTreeRepair repair = platform::RepairFolderTree(folder);
    if (!repair.ok)
        return repair.reason.empty() ? "the repair of " + folder + " did not go through"
                                     : repair.reason;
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
    // strtol must use the whole value: "12x" leaves end at 'x' and is refused, and a negative uid
    // is refused too.
    start.playerUid = uid && *uid ? std::strtol(uid, &end, 10) : -1;
    if (!uid || !*uid || *end != '\0' || start.playerUid < 0) {
        start.refusal = "the folder writer was not started by pkexec (no PKEXEC_UID)";
        return start;
    }
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte is kept free for it.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        start.refusal = std::string("cannot read /proc/self/exe: ") + std::strerror(errno);
        return start;
    }
    self[length] = '\0';
    const std::string program(self);
    // "/usr/bin/ovwriter" gives "/usr/bin", while "/ovwriter" gives an empty string, which becomes
    // "/".
    start.folder = program.substr(0, program.rfind('/'));
    if (start.folder.empty())
        start.folder = "/";
    if (std::string why = platform::WhyResolvedPathNotRootOnly(program); !why.empty()) {
        start.refusal = std::move(why);
        return start;
    }
    start.refusal = RepairGameFolder(start.folder);
    // The folder is entered only after its repair went through.
    if (start.refusal.empty() && ::chdir(start.folder.c_str()) != 0)
        start.refusal = "cannot enter " + start.folder + ": " + std::strerror(errno);
    return start;
}
