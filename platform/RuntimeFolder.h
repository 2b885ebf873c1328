#pragma once

#include "platform/UniqueFd.h"

#include <optional>
#include <string>

namespace platform {

// A runtime folder, opened once: everything in it is reached through `fd`,
// never by `path` again, which is for messages only.
struct OpenFolder {
    UniqueFd fd;
    std::string path;
};

// The private folder for process-wide lock files, opened.
//
// A program takes $XDG_RUNTIME_DIR when it is an absolute folder that
// belongs to the effective user and that nobody else can write, otherwise
// /run/user/<uid> under the same conditions, otherwise /tmp/tavro-<uid>
// (created on demand). Root is no exception: it takes only a folder of its
// own, never a player's, whoever started it.
//
// None when no folder can be used safely; the reason is logged.
std::optional<OpenFolder> OpenUserRuntimeFolder();

// The path of the folder OpenUserRuntimeFolder takes.
std::optional<std::string> UserRuntimeFolder();

// True when `path` is an absolute folder (not a link) owned by the effective
// user that neither group nor others can write. With `create`, a missing
// folder is made with mode 0700 first.
bool IsPrivateFolder(const std::string& path, bool create);

} // namespace platform
