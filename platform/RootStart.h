#pragma once

#include <string>

namespace platform {

// How PrepareRootStart left the program folder.
struct RootStart {
    bool ok = true;     // false: root must write nothing in the folder, and ends
    std::string reason; // why not: the folder check's or the repair's word
};

// The first step of every program once it stands in its own folder. Run as
// root, it sets its own umask (022) whatever its caller's was: pkexec keeps
// the player's, and what root makes must not be writable by anyone else, nor
// what it starts. In the elevated copy (IsElevatedCopy) it then makes the
// program's folder root's alone again (RepairFolderTree) before anything is
// written there, so that no link, file or ACL the player placed is written
// through. A folder that someone else could move or replace, itself or a
// folder above it (WhyNotRootOnly), is left as it is, and so is a folder
// whose repair stopped: either is not ok, with the reason, and the elevated
// copy ends with the box that says so before it writes anything. An empty
// `programFolder` asks for the umask alone. Nothing changes in other
// processes, which are always ok.
RootStart PrepareRootStart(const std::string& programFolder);

} // namespace platform
