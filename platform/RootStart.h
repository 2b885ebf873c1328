#pragma once

#include <string>

namespace platform {

// The first step of every program once it stands in its own folder. Run as
// root, it sets its own umask (022) whatever its caller's was: pkexec keeps
// the player's, and what root makes must not be writable by anyone else, nor
// what it starts. In the elevated copy (IsElevatedCopy) it then makes the
// program's folder root's alone again (RepairFolderTree) before anything is
// written there, so that no link or file the player placed is written
// through. A folder that someone else could move or replace, itself or a
// folder above it (WhyNotRootOnly), is left as it is: the elevated copy ends
// at its folder check without working there. An empty `programFolder` asks
// for the umask alone. Nothing changes in other processes.
void PrepareRootStart(const std::string& programFolder);

} // namespace platform
