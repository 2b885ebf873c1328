#pragma once

#include <string>

namespace platform {

// What RepairFolderTree changed, and whether root may write in the tree now.
struct FolderTreeRepair {
    // The folder was root's and every entry of its tree was looked at and
    // repaired: only then may root write there.
    bool ok = false;
    std::string reason;  // not ok: the entry, the step that failed and the system's word
    int closed = 0;      // folders and files that lost the write permission of group and others
    int takenOver = 0;   // folders of another user that became root's
    int removed = 0;     // links, files and other entries of another user, removed
    int aclsRemoved = 0; // access and default ACLs removed from folders and files
};

// Makes `folder`, a folder of root's, and everything below it root's alone
// again, for a process that runs as root and is about to write there: folders
// and files lose their access and default ACLs (an ACL naming a user would
// let that user in, and a default ACL would pass on to what root makes next)
// and the write permission of group and others (an earlier run with a loose
// umask may have left them so). In a folder that others could write, what
// they may have placed goes: their folders become root's, their links, files
// and other entries are removed (a link is removed, never followed).
// Everything is done through descriptors opened without following links,
// never by path, and a folder is closed to others before its entries are
// read: once the walk is over nobody but root can place anything in the
// tree. However deep the tree, only a few folder descriptors are open at a
// time; an entry deeper than a path can name (PATH_MAX) is refused.
// Left as they are: root's own links (never followed), the entries of other
// users in a folder that was root's alone (root put them there), other file
// systems, and a `folder` that is not root's with everything in it (not ok).
// The walk stops at the first step that fails (not ok, with the reason): root
// must then write nothing there. Each change and each failure is logged.
FolderTreeRepair RepairFolderTree(const std::string& folder);

} // namespace platform
