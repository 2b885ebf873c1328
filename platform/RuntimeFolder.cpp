#include "platform/RuntimeFolder.h"

#include "platform/PlatformLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsPrivateFolder(const std::string& path, bool create) {
    if (path.empty() || path.front() != '/')
        return false;
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcPlatform, "cannot create the folder %s: %s", path.c_str(),
                  std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (create)
            qCWarning(lcPlatform, "cannot inspect the folder %s: %s", path.c_str(),
                      std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
        qCWarning(lcPlatform, "%s is not a private folder of user %u", path.c_str(),
                  static_cast<unsigned>(::geteuid()));
        return false;
    }
    return true;
}

std::optional<std::string> UserRuntimeFolder() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        if (IsPrivateFolder(xdg, false))
            return std::string(xdg);
    }
    const std::string fallback = "/tmp/tavro-" + std::to_string(::geteuid());
    if (IsPrivateFolder(fallback, true))
        return fallback;
    qCWarning(lcPlatform, "no private runtime folder for user %u",
              static_cast<unsigned>(::geteuid()));
    return std::nullopt;
}

} // namespace platform
