#pragma once

namespace platform {

// The first step of every program once it stands in its own folder. Run as
// root, it sets its own umask (022) whatever its caller's was: what root
// makes must not be writable by anyone else. Nothing changes in other
// processes. The folder writer, root's only program, sets it too, and makes
// its folder root's alone before it writes there (RepairFolderTree).
void PrepareRootStart();

} // namespace platform
