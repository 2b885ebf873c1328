#include "platform/FolderTreeRepair.h"

#include "platform/PlatformLog.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

struct DirCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};

class TreeRepair {
public:
    explicit TreeRepair(FolderTreeRepair& result) : result_(result) {}

    // `fd`: a folder of root's on the tree's file system whose entries
    // nobody else may change any more; `wasOpen`: others could change them
    // before, so an entry of theirs may be one they placed.
    void RepairEntries(int fd, const std::string& path, dev_t device, bool wasOpen) {
        for (const std::string& name : Names(fd, path))
            RepairEntry(fd, path, name, device, wasOpen);
    }

    static bool WasOpen(const struct stat& info) {
        return info.st_uid != 0 || (info.st_mode & kOthersWrite) != 0;
    }

    // Makes the open folder `fd` root's alone; false when it cannot.
    bool CloseFolder(int fd, const struct stat& info, const std::string& path) {
        if (info.st_uid != 0) {
            if (::fchown(fd, 0, 0) != 0)
                return Fail(path, "cannot make the folder root's");
            qCWarning(lcPlatform, "made the folder %s of user %u root's", path.c_str(),
                      static_cast<unsigned>(info.st_uid));
            ++result_.takenOver;
        }
        return ClosePermissions(fd, info, path);
    }

private:
    std::vector<std::string> Names(int fd, const std::string& path) {
        std::vector<std::string> names;
        // The listing reads its own descriptor: `fd` stays where it is.
        UniqueFd listingFd(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::unique_ptr<DIR, DirCloser> listing(listingFd ? ::fdopendir(listingFd.get())
                                                                : nullptr);
        if (!listing) {
            Fail(path, "cannot list the folder");
            return names;
        }
        listingFd.release();
        errno = 0;
        while (const dirent* entry = ::readdir(listing.get())) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
            errno = 0;
        }
        if (errno != 0)
            Fail(path, "cannot list the folder");
        return names;
    }

    void RepairEntry(int folderFd, const std::string& folderPath, const std::string& name,
                     dev_t device, bool folderWasOpen) {
        const std::string path = folderPath + "/" + name;
        struct stat info {};
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            Fail(path, "cannot look at the entry");
            return;
        }
        // In a folder that was root's alone, an entry of another user was put
        // there by root: it is left as it is, and so is another file system.
        if (info.st_uid != 0 && !folderWasOpen)
            return;
        if (S_ISDIR(info.st_mode)) {
            if (info.st_dev != device)
                qCWarning(lcPlatform, "left %s alone: another file system", path.c_str());
            else
                RepairFolder(folderFd, path, name, device);
            return;
        }
        if (S_ISLNK(info.st_mode) && info.st_uid == 0)
            return; // root's own link: left as it is, never followed
        if (info.st_uid != 0) {
            if (::unlinkat(folderFd, name.c_str(), 0) != 0) {
                Fail(path, "cannot remove the entry of another user");
                return;
            }
            qCWarning(lcPlatform, "removed %s %s of user %u",
                      S_ISLNK(info.st_mode) ? "the link" : "the entry", path.c_str(),
                      static_cast<unsigned>(info.st_uid));
            ++result_.removed;
            return;
        }
        if (S_ISREG(info.st_mode) && (info.st_mode & kOthersWrite) != 0)
            CloseFile(folderFd, path, name);
    }

    void RepairFolder(int parentFd, const std::string& path, const std::string& name,
                      dev_t device) {
        const UniqueFd fd(
            ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_dev != device) {
            Fail(path, "cannot open the folder");
            return;
        }
        if (CloseFolder(fd.get(), info, path))
            RepairEntries(fd.get(), path, device, WasOpen(info));
    }

    void CloseFile(int folderFd, const std::string& path, const std::string& name) {
        // Root's own file, in a folder nobody else can change any more.
        const UniqueFd fd(::openat(folderFd, name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info {};
        if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0) {
            Fail(path, "cannot open the file");
            return;
        }
        ClosePermissions(fd.get(), info, path);
    }

    bool ClosePermissions(int fd, const struct stat& info, const std::string& path) {
        if ((info.st_mode & kOthersWrite) == 0)
            return true;
        const mode_t mode = info.st_mode & 07777 & ~kOthersWrite;
        if (::fchmod(fd, mode) != 0)
            return Fail(path, "cannot take the write permission of others away");
        qCWarning(lcPlatform, "took the write permission of others from %s (%04o, now %04o)",
                  path.c_str(), static_cast<unsigned>(info.st_mode & 07777),
                  static_cast<unsigned>(mode));
        ++result_.closed;
        return true;
    }

    bool Fail(const std::string& path, const char* what) {
        qCWarning(lcPlatform, "%s %s: %s", what, path.c_str(), std::strerror(errno));
        ++result_.failures;
        return false;
    }

    FolderTreeRepair& result_;
};

} // namespace

FolderTreeRepair RepairFolderTree(const std::string& folder) {
    FolderTreeRepair result;
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0) {
        qCWarning(lcPlatform, "cannot open the folder %s: %s", folder.c_str(),
                  std::strerror(errno));
        return result;
    }
    if (info.st_uid != 0) {
        qCWarning(lcPlatform, "the folder %s is not root's (user %u): left as it is",
                  folder.c_str(), static_cast<unsigned>(info.st_uid));
        return result;
    }
    TreeRepair repair(result);
    if (!repair.CloseFolder(fd.get(), info, folder))
        return result;
    repair.RepairEntries(fd.get(), folder, info.st_dev, TreeRepair::WasOpen(info));
    result.walked = true;
    if (result.closed + result.takenOver + result.removed + result.failures > 0)
        qCWarning(lcPlatform,
                  "repaired the folder %s: %d closed to others, %d taken over, %d removed, %d "
                  "failed",
                  folder.c_str(), result.closed, result.takenOver, result.removed, result.failures);
    return result;
}

} // namespace platform
