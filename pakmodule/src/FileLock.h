#pragma once

#include <string>

namespace pakmodule {

class Log;

// The locks that keep an archive update apart from other updates and from
// readers, as a file opened without write sharing keeps a second writer out:
// tried once, never waited for, each held until its descriptor is closed.
//
// An exclusive lock goes on a descriptor open for writing only: the NFS
// client emulates these locks with byte-range locks and grants no exclusive
// one on a file open for reading. A file system that keeps no locks at all
// (an NFS mount without its lock service, some network shares) is used
// unlocked, as a Windows share without share modes is; the log says so once
// per process.
class FileLock {
public:
    // Takes `fd` (open for writing) alone; false while another open holds it.
    static bool TryExclusive(int fd, const std::string& path, Log& log);

    // Shares `fd` with other readers; false while a writer holds it.
    static bool TryShared(int fd, const std::string& path, Log& log);
};

} // namespace pakmodule
