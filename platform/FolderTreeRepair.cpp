#include "platform/FolderTreeRepair.h"

#include "platform/PlatformLog.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

// Folder descriptors the walk keeps open at once, however deep the tree: a
// folder whose descriptor was closed on the way down is opened again from
// its child's "..", and checked to be the same folder.
constexpr std::size_t kOpenFolders = 8;

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";

struct DirCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};

// A folder on the way from the top of the tree to the entry being repaired,
// closed to others already.
struct FolderOnTheWay {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    bool wasOpen = false;           // others could change its entries before
    std::vector<std::string> names; // its entries, read once it was closed
    std::size_t next = 0;           // the next of `names` to repair
    UniqueFd fd;                    // closed while it lies far above that entry
};

// No ACL of that name to remove: none there, or none on this file system.
// (ENOTSUP and EOPNOTSUPP are one number on Linux.)
bool NoAcl(int error) {
    return error == ENODATA || error == ENOTSUP;
}

class TreeRepair {
public:
    explicit TreeRepair(FolderTreeRepair& result) : result_(result) {}

    static bool WasOpen(const struct stat& info) {
        return info.st_uid != 0 || (info.st_mode & kOthersWrite) != 0;
    }

    // Makes the open folder `fd` root's alone; false when it cannot.
    bool CloseFolder(int fd, const struct stat& info, const std::string& path) {
        if (info.st_uid != 0) {
            if (::fchown(fd, 0, 0) != 0)
                return FailWithErrno(path, "cannot make the folder root's");
            qCWarning(lcPlatform, "made the folder %s of user %u root's", path.c_str(),
                      static_cast<unsigned>(info.st_uid));
            ++result_.takenOver;
        }
        return RemoveAcls(fd, path, true) && ClosePermissions(fd, info, path);
    }

    // Repairs every entry below `fd`, a folder of root's on the tree's file
    // system closed by CloseFolder (`info`: as it was before); false at the
    // first step that fails.
    bool Walk(UniqueFd fd, const std::string& path, const struct stat& info) {
        top_ = path;
        if (!Enter(std::move(fd), path, info))
            return false;
        while (!way_.empty()) {
            FolderOnTheWay& folder = way_.back();
            if (folder.next == folder.names.size()) {
                if (!Leave())
                    return false;
                continue;
            }
            // A copy: entering a folder below moves the way's folders.
            const std::string name = folder.names[folder.next++];
            if (!RepairEntry(name))
                return false;
        }
        return true;
    }

private:
    // Reads the entries of the closed folder `fd` and makes it the deepest
    // folder of the way, closing the descriptor of the highest one that is
    // open when more than kOpenFolders are.
    bool Enter(UniqueFd fd, const std::string& path, const struct stat& info) {
        FolderOnTheWay folder;
        folder.path = path;
        folder.device = info.st_dev;
        folder.inode = info.st_ino;
        folder.wasOpen = WasOpen(info);
        folder.fd = std::move(fd);
        if (!ReadNames(folder))
            return false;
        way_.push_back(std::move(folder));
        if (way_.size() - firstOpen_ > kOpenFolders)
            way_[firstOpen_++].fd.reset();
        return true;
    }

    // Done with the deepest folder: its parent, if its descriptor was
    // closed, is opened again through the folder's "..". Nobody but root can
    // move a folder of the way any more: another folder there means the tree
    // changed under the walk, which ends it.
    bool Leave() {
        if (way_.size() > 1 && firstOpen_ == way_.size() - 1) {
            FolderOnTheWay& parent = way_[way_.size() - 2];
            UniqueFd fd(::openat(way_.back().fd.get(), "..",
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat info {};
            if (!fd || ::fstat(fd.get(), &info) != 0)
                return FailWithErrno(parent.path, "cannot open the folder again");
            if (info.st_dev != parent.device || info.st_ino != parent.inode)
                return Fail(parent.path, "cannot open the folder again",
                            "another folder is in its place");
            parent.fd = std::move(fd);
            --firstOpen_;
        }
        way_.pop_back();
        return true;
    }

    bool ReadNames(FolderOnTheWay& folder) {
        // The listing reads its own descriptor: the folder's stays where it is.
        UniqueFd listingFd(::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::unique_ptr<DIR, DirCloser> listing(listingFd ? ::fdopendir(listingFd.get())
                                                                : nullptr);
        if (!listing)
            return FailWithErrno(folder.path, "cannot list the folder");
        listingFd.release();
        errno = 0;
        while (const dirent* entry = ::readdir(listing.get())) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                folder.names.push_back(name);
            errno = 0;
        }
        if (errno != 0)
            return FailWithErrno(folder.path, "cannot list the folder");
        return true;
    }

    bool RepairEntry(const std::string& name) {
        const FolderOnTheWay& folder = way_.back();
        const std::string path = folder.path + "/" + name;
        // No program could name such an entry, nor write there: the walk
        // refuses it rather than go on without end.
        if (path.size() >= PATH_MAX)
            return Fail(top_, "cannot repair the folder",
                        "an entry lies deeper than a path of " + std::to_string(PATH_MAX) +
                            " bytes can name");
        struct stat info {};
        if (::fstatat(folder.fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return FailWithErrno(path, "cannot look at the entry");
        // In a folder that was root's alone, an entry of another user was put
        // there by root: it is left as it is, and so is another file system.
        if (info.st_uid != 0 && !folder.wasOpen)
            return true;
        if (S_ISDIR(info.st_mode)) {
            if (info.st_dev != folder.device) {
                qCWarning(lcPlatform, "left %s alone: another file system", path.c_str());
                return true;
            }
            return RepairFolder(name, path);
        }
        if (S_ISLNK(info.st_mode) && info.st_uid == 0)
            return true; // root's own link: left as it is, never followed
        if (info.st_uid != 0) {
            if (::unlinkat(folder.fd.get(), name.c_str(), 0) != 0)
                return FailWithErrno(path, "cannot remove the entry of another user");
            qCWarning(lcPlatform, "removed %s %s of user %u",
                      S_ISLNK(info.st_mode) ? "the link" : "the entry", path.c_str(),
                      static_cast<unsigned>(info.st_uid));
            ++result_.removed;
            return true;
        }
        if (S_ISREG(info.st_mode))
            return RepairFile(name, path);
        return true;
    }

    bool RepairFolder(const std::string& name, const std::string& path) {
        const FolderOnTheWay& parent = way_.back();
        UniqueFd fd(::openat(parent.fd.get(), name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!fd || ::fstat(fd.get(), &info) != 0)
            return FailWithErrno(path, "cannot open the folder");
        if (info.st_dev != parent.device)
            return Fail(path, "cannot open the folder", "another file system is in its place");
        return CloseFolder(fd.get(), info, path) && Enter(std::move(fd), path, info);
    }

    // Root's own file, in a folder nobody else can change any more.
    bool RepairFile(const std::string& name, const std::string& path) {
        const UniqueFd fd(::openat(way_.back().fd.get(), name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info {};
        if (!fd || ::fstat(fd.get(), &info) != 0)
            return FailWithErrno(path, "cannot open the file");
        if (!S_ISREG(info.st_mode) || info.st_uid != 0)
            return Fail(path, "cannot open the file", "another entry is in its place");
        return RemoveAcls(fd.get(), path, false) && ClosePermissions(fd.get(), info, path);
    }

    // Default ACLs are a folder's only. Each ACL is looked for first: where
    // there is none, nothing is asked of the file system (a read-only one
    // included).
    bool RemoveAcls(int fd, const std::string& path, bool folder) {
        for (const char* acl : {kAccessAcl, kDefaultAcl}) {
            if (!folder && acl == kDefaultAcl)
                continue;
            if (::fgetxattr(fd, acl, nullptr, 0) < 0) {
                if (NoAcl(errno))
                    continue;
                return FailWithErrno(path, "cannot read the ACLs of");
            }
            const char* kind = acl == kAccessAcl ? "access" : "default";
            if (::fremovexattr(fd, acl) != 0 && !NoAcl(errno))
                return FailWithErrno(path, acl == kAccessAcl ? "cannot remove the access ACL of"
                                                             : "cannot remove the default ACL of");
            qCWarning(lcPlatform, "removed the %s ACL of %s", kind, path.c_str());
            ++result_.aclsRemoved;
        }
        return true;
    }

    bool ClosePermissions(int fd, const struct stat& info, const std::string& path) {
        if ((info.st_mode & kOthersWrite) == 0)
            return true;
        const mode_t mode = info.st_mode & 07777 & ~kOthersWrite;
        if (::fchmod(fd, mode) != 0)
            return FailWithErrno(path, "cannot take the write permission of others away");
        qCWarning(lcPlatform, "took the write permission of others from %s (%04o, now %04o)",
                  path.c_str(), static_cast<unsigned>(info.st_mode & 07777),
                  static_cast<unsigned>(mode));
        ++result_.closed;
        return true;
    }

    bool FailWithErrno(const std::string& path, const char* what) {
        return Fail(path, what, std::strerror(errno));
    }

    bool Fail(const std::string& path, const char* what, const std::string& why) {
        result_.reason = std::string(what) + " " + path + ": " + why;
        qCWarning(lcPlatform, "%s", result_.reason.c_str());
        return false;
    }

    FolderTreeRepair& result_;
    std::string top_;
    std::vector<FolderOnTheWay> way_; // from the top of the tree down
    std::size_t firstOpen_ = 0;       // way_[firstOpen_] and all below it have their descriptor
};

} // namespace

FolderTreeRepair RepairFolderTree(const std::string& folder) {
    FolderTreeRepair result;
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0) {
        result.reason = "cannot open the folder " + folder + ": " + std::strerror(errno);
        qCWarning(lcPlatform, "%s", result.reason.c_str());
        return result;
    }
    if (info.st_uid != 0) {
        result.reason =
            "the folder " + folder + " is not root's (user " + std::to_string(info.st_uid) + ")";
        qCWarning(lcPlatform, "%s: left as it is", result.reason.c_str());
        return result;
    }
    TreeRepair repair(result);
    const int top = fd.get();
    result.ok = repair.CloseFolder(top, info, folder) && repair.Walk(std::move(fd), folder, info);
    if (!result.ok)
        qCWarning(lcPlatform,
                  "the repair of the folder %s stopped (%d closed to others, %d taken over, %d "
                  "removed, %d ACLs removed): root must not write there",
                  folder.c_str(), result.closed, result.takenOver, result.removed,
                  result.aclsRemoved);
    else if (result.closed + result.takenOver + result.removed + result.aclsRemoved > 0)
        qCWarning(lcPlatform,
                  "repaired the folder %s: %d closed to others, %d taken over, %d removed, %d "
                  "ACLs removed",
                  folder.c_str(), result.closed, result.takenOver, result.removed,
                  result.aclsRemoved);
    return result;
}

} // namespace platform
