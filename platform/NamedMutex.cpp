#include "platform/NamedMutex.h"

#include "platform/PlatformLog.h"
#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Lock on the first byte of the lock file, owned by the open file description.
int LockFirstByte(int fd, short type, int command) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    lock.l_pid = 0;
    int result;
    do {
        result = ::fcntl(fd, command, &lock);
    } while (result != 0 && errno == EINTR);
    return result;
}

// The lock file must be a plain file with no other name (a hard link to a
// file elsewhere is never taken). Root, elevated, works in the player's
// runtime folder: the file must stay the player's own, or the player's
// programs could not open it later; it is handed over through its
// descriptor, to the owner of the folder as it was opened.
bool CheckLockFile(int fd, int folderFd, const std::string& path) {
    struct stat file {};
    struct stat folder {};
    if (::fstat(fd, &file) != 0 || ::fstat(folderFd, &folder) != 0) {
        qCWarning(lcPlatform, "cannot inspect the mutex file %s: %s", path.c_str(),
                  std::strerror(errno));
        return false;
    }
    if (!S_ISREG(file.st_mode) || file.st_nlink != 1) {
        qCWarning(lcPlatform, "refusing the mutex file %s: not a plain file", path.c_str());
        return false;
    }
    if (::geteuid() != 0 || (file.st_uid == folder.st_uid && file.st_gid == folder.st_gid))
        return true;
    if (::fchown(fd, folder.st_uid, folder.st_gid) != 0) {
        qCWarning(lcPlatform, "cannot give the mutex file %s to user %u: %s", path.c_str(),
                  static_cast<unsigned>(folder.st_uid), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

std::string NamedMutex::FileNameFor(const std::string& name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string file = "mutex-";
    for (const unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (plain) {
            file += static_cast<char>(c);
        } else {
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 0x0F];
        }
    }
    return file;
}

NamedMutex NamedMutex::Create(const std::string& name) {
    if (name.empty()) {
        qCWarning(lcPlatform, "a named mutex needs a name");
        return {};
    }
    const std::optional<OpenFolder> folder = OpenUserRuntimeFolder();
    if (!folder)
        return {};
    const std::string file = FileNameFor(name);
    const std::string path = folder->path + '/' + file;

    UniqueFd fd(::openat(folder->fd.get(), file.c_str(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd) {
        qCWarning(lcPlatform, "cannot open the mutex file %s: %s", path.c_str(),
                  std::strerror(errno));
        return {};
    }
    if (!CheckLockFile(fd.get(), folder->fd.get(), path))
        return {};

    // Nobody else holds the name exactly when the exclusive lock is granted.
    // Turning it into a shared lock is atomic for these locks, so a second
    // creator can never slip in between.
    if (LockFirstByte(fd.get(), F_WRLCK, F_OFD_SETLK) == 0) {
        if (LockFirstByte(fd.get(), F_RDLCK, F_OFD_SETLK) != 0) {
            qCWarning(lcPlatform, "cannot share the mutex %s: %s", name.c_str(),
                      std::strerror(errno));
            return {};
        }
        return NamedMutex(std::move(fd), false);
    }
    if (errno != EAGAIN && errno != EACCES) {
        qCWarning(lcPlatform, "cannot lock the mutex %s: %s", name.c_str(), std::strerror(errno));
        return {};
    }
    // Another handle exists. A creator may hold the exclusive lock for the
    // moment it takes to share it, so wait for the shared one.
    if (LockFirstByte(fd.get(), F_RDLCK, F_OFD_SETLKW) != 0) {
        qCWarning(lcPlatform, "cannot join the mutex %s: %s", name.c_str(), std::strerror(errno));
        return {};
    }
    return NamedMutex(std::move(fd), true);
}

} // namespace platform
