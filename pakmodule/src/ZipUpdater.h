#pragma once

#include "pakmodule/src/ArchiveJournal.h"
#include "pakmodule/src/FileDescriptor.h"
#include "pakmodule/src/FreeSpace.h"
#include "pakmodule/src/ZipEntry.h"
#include "pakmodule/src/ZipEntryWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pakmodule {

// Changes a zip archive in place. A new entry goes into the best fitting
// stretch of space that no entry of the directory on disk uses (left by
// entries replaced or removed in earlier updates, or by entries of this
// update that were replaced again), else where the central directory
// began, over the old directory. Entries that are replaced or removed keep
// their bytes in the file until a later update reuses them or the archive
// is compacted. Commit writes the new directory after the last entry and
// cuts the file there. Before the first byte of the file is overwritten,
// the old directory goes into the archive's journal (ArchiveJournal);
// whenever a commit fails, and at the next open after a process that
// stopped halfway, the original directory is put back, so the file holds
// the archive as it was when opened (or as last committed). Bytes that the
// directory on disk names are never written.
//
// When a commit leaves more than a third of the file unused (more than half
// as much as is in use), the archive is compacted (ZipCompactor). Unused
// space only comes from bytes written or removed since the last compaction,
// and a compaction copies at most twice that, so the work of all updates
// and compactions stays proportional to the bytes changed, and the file
// stays within one and a half times the bytes in use.
class ZipUpdater {
public:
    enum class OpenError { None, Missing, Unreadable, NotAnArchive, CreateFailed };

    // Opens `path` (a normalised full path) for changes; a missing file is
    // created (as an empty archive) when `create` is set. The file is locked
    // against a second updater and against readers while open.
    static std::unique_ptr<ZipUpdater> Open(const std::string& path, bool create, Log& log,
                                            OpenError& error);
    ~ZipUpdater();
    ZipUpdater(const ZipUpdater&) = delete;
    ZipUpdater& operator=(const ZipUpdater&) = delete;

    // The entry stored under a name with this lookup key (PakPath::Key).
    const ZipEntry* Find(const std::string& key) const;
    // Removes every entry stored under the key; false when there is none.
    bool Remove(const std::string& key);
    // Adds `name` (replacing what the key holds) with all its data at once.
    bool Add(const std::string& name, const void* data, std::uint64_t size, int method, int level);

    // Adds `name` from pieces; the entry is in the archive once all
    // `size` bytes arrived. Beginning another file drops an unfinished one.
    bool BeginStream(const std::string& name, std::uint64_t size, int method, int level);
    bool AppendStream(const void* data, std::uint64_t count);
    // Name of the file being streamed; empty when none.
    std::string StreamName() const;
    std::uint64_t StreamSize() const;

    // Writes the directory; false (with the original archive restored) when
    // it could not be written and flushed to the disk.
    bool Commit();
    // Puts back the archive as it was when opened or last committed.
    bool Rollback();

    // The bytes of the archive that are in use: those before the first
    // entry, every entry's and the directory's as it would be written now.
    std::uint64_t BytesInUse() const;

private:
    // Where an entry is written: a stretch taken from the free space (up to
    // `limit`), or the end of the entries.
    struct Placement {
        std::uint64_t offset = 0;
        std::uint64_t limit = 0;
        bool inGap = false;
    };

    ZipUpdater(std::string path, FileDescriptor fd, Log& log);
    // Reads the directory of fd_ and takes it as the archive on disk.
    bool Load(OpenError& error);
    // The free space: the stretches that no entry of the directory on disk
    // uses, from the first entry up to the guard bytes before the directory.
    void RebuildFreeSpace();
    Placement Place(std::uint64_t worstCase);
    void Placed(const Placement& placement, std::uint64_t end);
    void Unplace(const Placement& placement);
    // An entry of this update that is no longer in the archive gives its space back.
    void Release(std::size_t position);
    void DropStream();
    std::vector<const ZipEntry*> LiveEntries() const;
    void CompactIfSparse(std::uint64_t fileSize, std::uint64_t directorySize);
    // Writes the journal unless this update has one: before the first byte
    // of an update reaches the file.
    bool Journal();
    void Insert(ZipEntry entry, bool fresh);
    void RemoveKey(const std::string& key);
    std::string StoredName(const std::string& name) const;

    std::string path_;
    FileDescriptor fd_;
    Log& log_;
    std::unique_ptr<ArchiveJournal> journal_;
    bool created_ = false;
    bool dirty_ = false;
    std::vector<ZipEntry> entries_;
    std::vector<bool> removed_;
    std::vector<bool> fresh_; // written by this update, named by no directory on disk
    // Key -> the newest entry stored under it; earlier entries of the same
    // key (duplicates in the archive) are chained through previous_.
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::size_t> previous_;
    std::string readDirectory_; // the directory bytes read entries point into
    std::string comment_;
    std::uint64_t appendOffset_ = 0;
    std::uint64_t prefixEnd_ = 0; // bytes before the first entry, kept as they are
    FreeSpace free_;
    std::uint64_t savedSize_ = 0;            // file size of the archive on disk
    std::uint64_t savedDirectoryOffset_ = 0; // where its directory begins
    std::string savedTail_;                  // its directory and end records
    std::unique_ptr<ZipEntryWriter> stream_;
    Placement streamPlacement_;
};

} // namespace pakmodule
