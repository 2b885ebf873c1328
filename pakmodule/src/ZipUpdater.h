#pragma once

#include "pakmodule/src/ArchiveJournal.h"
#include "pakmodule/src/FileDescriptor.h"
#include "pakmodule/src/ZipEntry.h"
#include "pakmodule/src/ZipEntryWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pakmodule {

// Changes a zip archive in place. New entries are written where the central
// directory began, over the old directory; entries that are replaced or
// removed keep their bytes in the file as unused space. Commit writes the
// new directory after the last entry and cuts the file there. Before the
// first byte of the file is overwritten, the old directory goes into the
// archive's journal (ArchiveJournal); whenever a commit fails, and at the
// next open after a process that stopped halfway, the original directory is
// put back, so the file holds the archive as it was when opened (or as last
// committed).
class ZipUpdater {
public:
    enum class OpenError { None, Missing, Unreadable, NotAnArchive, CreateFailed };

    // Opens `path` (a normalised full path) for changes; a missing file is
    // created (as an empty archive) when `create` is set. The file is locked
    // against a second updater while open.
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

private:
    ZipUpdater(std::string path, FileDescriptor fd, Log& log);
    // Writes the journal unless this update has one: before the first byte
    // of an update reaches the file.
    bool Journal();
    void Insert(ZipEntry entry);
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
    // Key -> the newest entry stored under it; earlier entries of the same
    // key (duplicates in the archive) are chained through previous_.
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::size_t> previous_;
    std::string readDirectory_; // the directory bytes read entries point into
    std::string comment_;
    std::uint64_t appendOffset_ = 0;
    std::uint64_t savedSize_ = 0;            // file size of the archive on disk
    std::uint64_t savedDirectoryOffset_ = 0; // where its directory begins
    std::string savedTail_;                  // its directory and end records
    std::unique_ptr<ZipEntryWriter> stream_;
};

} // namespace pakmodule
