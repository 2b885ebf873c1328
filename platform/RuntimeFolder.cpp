#include "platform/RuntimeFolder.h"

#include "platform/PlatformLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The user's own folder in /tmp, where a session has no /run/user folder.
// /tmp is sticky and root's: an entry the user made there can be neither
// replaced nor removed by anyone else.
std::string TmpUserFolder(uid_t uid) {
    return "/tmp/tavro-" + std::to_string(uid);
}

std::string RunUserFolder(uid_t uid) {
    return "/run/user/" + std::to_string(uid);
}

// Opens `path` as a folder without following a link in its last part, and
// checks what was opened: a folder of `owner` without the `forbidden` mode
// bits. Invalid (logged when `quiet` is false) otherwise.
UniqueFd OpenOwnedFolder(const std::string& path, uid_t owner, mode_t forbidden, bool quiet) {
    if (path.empty() || path.front() != '/')
        return {};
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (!quiet)
            qCWarning(lcPlatform, "cannot open the folder %s: %s", path.c_str(),
                      std::strerror(errno));
        return {};
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        qCWarning(lcPlatform, "cannot inspect the folder %s: %s", path.c_str(),
                  std::strerror(errno));
        return {};
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != owner || (info.st_mode & forbidden) != 0) {
        qCWarning(lcPlatform, "%s is not a private folder of user %u", path.c_str(),
                  static_cast<unsigned>(owner));
        return {};
    }
    return fd;
}

std::optional<OpenFolder> Opened(UniqueFd fd, std::string path) {
    if (!fd)
        return std::nullopt;
    return OpenFolder{std::move(fd), std::move(path)};
}

} // namespace

bool IsPrivateFolder(const std::string& path, bool create) {
    if (path.empty() || path.front() != '/')
        return false;
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcPlatform, "cannot create the folder %s: %s", path.c_str(),
                  std::strerror(errno));
        return false;
    }
    return OpenOwnedFolder(path, ::geteuid(), 022, !create).valid();
}

std::optional<OpenFolder> OpenUserRuntimeFolder() {
    const uid_t self = ::geteuid();
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        if (std::optional<OpenFolder> folder = Opened(OpenOwnedFolder(xdg, self, 022, false), xdg))
            return folder;
    }
    // The session's own folder, where there is one.
    std::string own = RunUserFolder(self);
    if (std::optional<OpenFolder> folder = Opened(OpenOwnedFolder(own, self, 022, true), own))
        return folder;
    std::string fallback = TmpUserFolder(self);
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        qCWarning(lcPlatform, "cannot create the folder %s: %s", fallback.c_str(),
                  std::strerror(errno));
    if (std::optional<OpenFolder> folder =
            Opened(OpenOwnedFolder(fallback, self, 022, false), fallback))
        return folder;
    qCWarning(lcPlatform, "no private runtime folder for user %u", static_cast<unsigned>(self));
    return std::nullopt;
}

std::optional<std::string> UserRuntimeFolder() {
    std::optional<OpenFolder> folder = OpenUserRuntimeFolder();
    if (!folder)
        return std::nullopt;
    return folder->path;
}

} // namespace platform
