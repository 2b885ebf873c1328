#pragma once

#include "pakmodule/src/FileDescriptor.h"
#include "pakmodule/src/ZipEntry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pakmodule {

class Log;

// Writes an archive anew without the space its entries no longer use: a
// copy "<archive file name>.compact" beside it receives the bytes before the
// first entry, every entry's local header and data one after the other, and
// a new directory; synced, it replaces the archive by a rename. An archive
// that a player reaches through a link is compacted where the link points,
// and the link stays (as root, the name itself is used). At every
// moment the archive's name holds one whole archive, the old or the new; a
// copy that a stopped compaction leaves behind is removed at the next open
// (ArchiveFile). The copy is locked while it is written.
class ZipCompactor {
public:
    static std::string PathFor(const std::string& archivePath);

    // Removes the copy of a compaction that no longer runs, when there is one.
    static void RemoveStale(const std::string& archivePath, Log& log);

    // Compacts the archive open (and locked) as `fd` with `entries` (their
    // records taken from `readDirectory` where they have none of their own)
    // and the bytes before `prefixEnd`. The new archive, open and locked;
    // an invalid descriptor, with the archive left as it was, on failure.
    static FileDescriptor Run(const std::string& path, int fd, std::uint64_t prefixEnd,
                              const std::vector<const ZipEntry*>& entries,
                              const std::string& readDirectory, const std::string& comment,
                              Log& log);
};

} // namespace pakmodule
