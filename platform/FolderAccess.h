#pragma once

#include <string>

namespace platform {

// What a program may do in the folder it lives in.
enum class FolderAccess {
    Writable,       // it can create and replace files there
    NeedsElevation, // it cannot, but administrator rights would let it
    NotWritable,    // it cannot, and already runs with administrator rights
    Unprotected,    // root must not work there: others could change the folder,
                    // a folder above it or the program (WhyNotRootOnly)
};

// The rule behind CheckFolderAccess: a folder that can be written needs
// nothing; one that refuses writing for lack of rights (`error` EACCES)
// needs elevation, unless the program is root already. Any other refusal (a
// read-only file system, an immutable folder) is not a matter of rights:
// elevation cannot help there, and is not offered.
FolderAccess DecideFolderAccess(bool canWrite, int error, bool runsAsRoot);

struct FolderCheck {
    FolderAccess access = FolderAccess::Writable;
    std::string reason; // why the folder cannot be written, empty when it can
};

// Checks `folder` for the effective user and groups of this process, the ones
// that will create and replace files there. Where the folder writer would be
// needed, the folder and every folder above it must be root's alone:
// otherwise the folder is Unprotected, with the reason.
FolderCheck CheckFolderAccess(const std::string& folder);

} // namespace platform
