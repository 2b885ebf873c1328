/*
 * Finds the player behind a pkexec start and reads their account from the system database.
 * ElevatingUser gives the uid, which LookUpPlayerAccount turns into ids, name, home folder and
 * group list.
 */
#include "platform/ElevatingUser.h"

#include "platform/PlatformLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace platform {

std::optional<uid_t> ElevatingUser() {
    // A process that is not root ignores PKEXEC_UID.
    if (::geteuid() != 0)
        return std::nullopt;
    const char* text = std::getenv("PKEXEC_UID");
    // Requiring a leading digit refuses a sign or leading space, which strtoul would accept: "-5"
    // would wrap to a huge number.
    if (!text || *text < '0' || *text > '9')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long uid = std::strtoul(text, &end, 10);
    // Refuses overflow, trailing text ("1000x"), root's 0 and anything from 4294967295 up, which
    // does not fit a real uid.
    if (errno != 0 || *end != '\0' || uid == 0 || uid >= static_cast<unsigned long>(-1U))
        return std::nullopt;
    return static_cast<uid_t>(uid);
}

std::optional<PlayerAccount> LookUpPlayerAccount(uid_t uid) {
    // sysconf returns -1 when it has no bound, hence the 16384-byte start.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error;
    // The buffer doubles until the entry fits.
    while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || found == nullptr) {
        qCWarning(lcPlatform, "no account for user %u: %s", static_cast<unsigned>(uid),
                  error != 0 ? std::strerror(error) : "not in the account database");
        return std::nullopt;
    }
    PlayerAccount account;
    account.uid = entry.pw_uid;
    account.gid = entry.pw_gid;
    account.name = entry.pw_name ? entry.pw_name : "";
    // An empty or absent home folder becomes "/".
    account.home = entry.pw_dir && *entry.pw_dir ? entry.pw_dir : "/";
    int count = 32;
    for (;;) {
        account.groups.resize(static_cast<std::size_t>(count));
        int wanted = count;
        // Returns -1 when the array is too small and then sets wanted to the number needed; the
        // loop retries with that size.
        if (::getgrouplist(entry.pw_name, entry.pw_gid, account.groups.data(), &wanted) >= 0) {
            account.groups.resize(static_cast<std::size_t>(wanted));
            break;
        }
        // A failure that does not ask for more room would repeat forever, so it ends the lookup.
        if (wanted <= count) {
            qCWarning(lcPlatform, "cannot list the groups of user %u", static_cast<unsigned>(uid));
            return std::nullopt;
        }
        count = wanted;
    }
    return account;
}

} // namespace platform
