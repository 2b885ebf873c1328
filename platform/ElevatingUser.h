#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The player who started this program (the folder writer) through pkexec, which
// names them in PKEXEC_UID: set only while this process is root and the
// value is a plain number other than 0.
std::optional<uid_t> ElevatingUser();

// What a program started for the player runs with: the player's ids, groups
// and home folder, read from the system's account database.
struct PlayerAccount {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    std::string name;
    std::string home;
};

// The account of `uid`; none (logged) when the system does not know it.
std::optional<PlayerAccount> LookUpPlayerAccount(uid_t uid);

} // namespace platform
