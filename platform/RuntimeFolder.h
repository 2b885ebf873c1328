#pragma once

#include <optional>
#include <string>

namespace platform {

// The calling user's private folder for process-wide lock files:
// $XDG_RUNTIME_DIR when it is an absolute folder that belongs to the user and
// that nobody else can write, otherwise /tmp/tavro-<uid> (created on demand).
// A program that pkexec runs as root takes the runtime folder of the player
// who started it (PKEXEC_UID), so that the player's programs and the
// elevated one share their mutexes.
// Empty when neither can be used safely; the reason is logged.
std::optional<std::string> UserRuntimeFolder();

// True when `path` is a folder (not a link) owned by the effective user (or,
// without `create`, by the player who elevated us through pkexec) that
// neither group nor others can write. With `create`, a missing folder is made
// with mode 0700 first.
bool IsPrivateFolder(const std::string& path, bool create);

} // namespace platform
