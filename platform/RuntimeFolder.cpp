#include "platform/RuntimeFolder.h"

#include "platform/PlatformLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The player who restarted this program elevated through pkexec, which
// names them in PKEXEC_UID; none when we were not started that way.
std::optional<uid_t> ElevatingUser() {
    if (::geteuid() != 0)
        return std::nullopt;
    const char* text = std::getenv("PKEXEC_UID");
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long uid = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || *text < '0' || *text > '9' || uid == 0)
        return std::nullopt;
    return static_cast<uid_t>(uid);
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
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (create)
            qCWarning(lcPlatform, "cannot inspect the folder %s: %s", path.c_str(),
                      std::strerror(errno));
        return false;
    }
    // An elevated copy of a program takes the player's runtime folder for its
    // own, so that it sees the mutexes of the player's programs.
    const std::optional<uid_t> player = create ? std::nullopt : ElevatingUser();
    const bool owned = info.st_uid == ::geteuid() || (player && info.st_uid == *player);
    if (!S_ISDIR(info.st_mode) || !owned || (info.st_mode & 022) != 0) {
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
