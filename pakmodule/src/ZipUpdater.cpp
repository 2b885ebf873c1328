/*
 * Keeps an open zip archive in memory as parallel per-entry vectors plus a key index, and writes
 * new entries straight into the file. Each write goes either into a gap of the free space or at
 * the append offset, which starts where the old directory began. Journal is called before the
 * first write of each update. Commit writes a directory built from the live entries, cuts and
 * syncs the file, then finishes the journal. Rollback restores the saved directory instead, or
 * removes an archive this updater created. After a commit, the saved offsets, the free space and
 * possibly a compaction are renewed.
 */
#include "pakmodule/src/ZipUpdater.h"

#include "pakmodule/src/ArchiveFile.h"
#include "pakmodule/src/ByteOrder.h"
#include "pakmodule/src/CrashPoint.h"
#include "pakmodule/src/FileIo.h"
#include "pakmodule/src/Log.h"
#include "pakmodule/src/PakPath.h"
#include "pakmodule/src/ZipCompactor.h"
#include "pakmodule/src/ZipDirectoryReader.h"
#include "pakmodule/src/ZipDirectoryWriter.h"
#include "pakmodule/src/ZipFormat.h"
#include "pakmodule/src/ZipLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace pakmodule {

namespace {

// InUse and Unreadable both map to Unreadable.
ZipUpdater::OpenError ToOpenError(ArchiveFile::Error error) {
    switch (error) {
    case ArchiveFile::Error::None:
        return ZipUpdater::OpenError::None;
    case ArchiveFile::Error::Missing:
        return ZipUpdater::OpenError::Missing;
    case ArchiveFile::Error::CreateFailed:
        return ZipUpdater::OpenError::CreateFailed;
    case ArchiveFile::Error::InUse: // logged as such where it was met
    case ArchiveFile::Error::Unreadable:
        break;
    }
    return ZipUpdater::OpenError::Unreadable;
}

// Ends a chain in previous_.
constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
// Limit of a placement at the end of the entries, where nothing bounds the entry.
constexpr std::uint64_t kNoLimit = static_cast<std::uint64_t>(-1);

// The bytes before the first entry that are no entries' space: none when
// the file begins with an entry's local header (also one of an entry that
// was replaced or removed since), else everything up to the first entry
// (a stub that some tools put before an archive).
std::uint64_t PrefixEnd(int fd, const ZipDirectory& directory) {
    // Returns 0 when a local header signature opens the file. Otherwise it returns the lowest
    // entry offset, capped by the directory offset. Example: a 512-byte stub before an entry at
    // 512 gives 512; an empty archive with its directory at 0 gives 0.
    unsigned char signature[4];
    if (directory.directoryOffset >= sizeof signature &&
        ReadAt(fd, signature, sizeof signature, 0) &&
        ReadLe32(signature) == zip::kLocalHeaderSignature)
        return 0;
    std::uint64_t end = directory.directoryOffset;
    for (const ZipEntry& entry : directory.entries)
        end = std::min(end, entry.localHeaderOffset);
    return end;
}

} // namespace

std::unique_ptr<ZipUpdater> ZipUpdater::Open(const std::string& path, bool create, Log& log,
                                             OpenError& error) {
    ArchiveFile::Opened opened = ArchiveFile::OpenForUpdate(path, create, log);
    error = ToOpenError(opened.error);
    if (opened.error != ArchiveFile::Error::None)
        return nullptr;
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<ZipUpdater> updater(new ZipUpdater(path, std::move(opened.fd), log));
    // A new archive is taken back when the updater goes without a commit.
    updater->created_ = opened.created;
    // Marking a created file dirty makes the destructor roll it back, removing it, also when Load
    // below fails.
    updater->dirty_ = opened.created;
    if (!updater->Load(error))
        return nullptr;
    return updater;
}

bool ZipUpdater::Load(OpenError& error) {
    ZipDirectoryReader::Result read = ZipDirectoryReader::Read(fd_.Get());
    if (read.error != ZipReadError::None) {
        error = read.error == ZipReadError::NotAnArchive ? OpenError::NotAnArchive
                                                         : OpenError::Unreadable;
        return false;
    }
    ZipDirectory& directory = read.directory;
    ZipLayout::MeasureExtents(fd_.Get(), directory.entries, directory.directoryOffset);
    comment_ = std::move(directory.comment);
    appendOffset_ = directory.directoryOffset;
    savedSize_ = directory.fileSize;
    savedDirectoryOffset_ = directory.directoryOffset;
    // savedTail_ is copied before readDirectory_ takes the bytes by move; the reverse order would
    // leave savedTail_ empty.
    savedTail_ = directory.tail;
    readDirectory_ = std::move(directory.tail);
    prefixEnd_ = PrefixEnd(fd_.Get(), directory);
    // Load also runs again after a compaction, so every per-entry vector and the index start over
    // here.
    entries_.clear();
    removed_.clear();
    fresh_.clear();
    previous_.clear();
    index_.clear();
    entries_.reserve(directory.entries.size() + 64);
    index_.reserve(directory.entries.size() + 64);
    for (ZipEntry& entry : directory.entries)
        Insert(std::move(entry), false);
    RebuildFreeSpace();
    return true;
}

ZipUpdater::ZipUpdater(std::string path, FileDescriptor fd, Log& log)
    : path_(std::move(path)), fd_(std::move(fd)), log_(log) {}

ZipUpdater::~ZipUpdater() {
    if (dirty_)
        Rollback();
}

// Position i in entries_, removed_, fresh_ and previous_ describes the same entry. Entries without
// a safe name and folders are never indexed, so Find and Remove never reach them, but they stay
// live. A second entry under the same key becomes the index target and chains to the one before
// it.
void ZipUpdater::Insert(ZipEntry entry, bool fresh) {
    entries_.push_back(std::move(entry));
    removed_.push_back(false);
    fresh_.push_back(fresh);
    previous_.push_back(kNoEntry);
    const ZipEntry& stored = entries_.back();
    if (stored.safeName && !stored.isFolder) {
        const auto [slot, added] =
            index_.try_emplace(PakPath::Key(*stored.safeName), entries_.size() - 1);
        if (!added) {
            previous_.back() = slot->second;
            slot->second = entries_.size() - 1;
        }
    }
}

void ZipUpdater::RemoveKey(const std::string& key) {
    const auto found = index_.find(key);
    if (found == index_.end())
        return;
    // Walks from the newest entry back through the chain and marks every duplicate removed. Only
    // fresh entries give their bytes back now; older ones become free space when RebuildFreeSpace
    // runs after a commit.
    for (std::size_t position = found->second; position != kNoEntry;
         position = previous_[position]) {
        if (!removed_[position] && fresh_[position])
            Release(position);
        removed_[position] = true;
    }
    index_.erase(found);
}

// The pointers go stale as soon as entries_ grows.
std::vector<const ZipEntry*> ZipUpdater::LiveEntries() const {
    std::vector<const ZipEntry*> live;
    live.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!removed_[i])
            live.push_back(&entries_[i]);
    return live;
}

// The cursor takes the largest end seen so far, so overlapping or nested entries do not create
// false gaps. Example: prefix 0, entries over 0..100 and 150..300, guard start 400 give gaps
// 100..150 and 300..400.
void ZipUpdater::RebuildFreeSpace() {
    free_.Clear();
    std::vector<const ZipEntry*> live = LiveEntries();
    std::sort(live.begin(), live.end(), [](const ZipEntry* a, const ZipEntry* b) {
        return a->localHeaderOffset < b->localHeaderOffset;
    });
    const std::uint64_t guardStart = ArchiveJournal::GuardStart(savedDirectoryOffset_);
    std::uint64_t cursor = prefixEnd_;
    for (const ZipEntry* entry : live) {
        // Gaps stop at GuardStart of the saved directory offset, so bytes from there up to the
        // directory are never handed out.
        const std::uint64_t gapEnd = std::min(entry->localHeaderOffset, guardStart);
        if (gapEnd > cursor)
            free_.Add(cursor, gapEnd - cursor);
        cursor = std::max(cursor, std::max(entry->extentEnd, entry->localHeaderOffset));
    }
    if (guardStart > cursor)
        free_.Add(cursor, guardStart - cursor);
}

ZipUpdater::Placement ZipUpdater::Place(std::uint64_t worstCase) {
    if (const std::optional<FreeSpace::Gap> gap = free_.TakeBestFit(worstCase))
        return {gap->offset, gap->End(), true};
    // Past the last entry nothing bounds the writer.
    return {appendOffset_, kNoLimit, false};
}

void ZipUpdater::Placed(const Placement& placement, std::uint64_t end) {
    if (placement.inGap)
        free_.Add(end, placement.limit - end);
    else
        appendOffset_ = end;
}

void ZipUpdater::Unplace(const Placement& placement) {
    // An append placement moved nothing yet, so only a gap needs giving back.
    if (placement.inGap)
        free_.Add(placement.offset, placement.limit - placement.offset);
}

void ZipUpdater::Release(std::size_t position) {
    const ZipEntry& entry = entries_[position];
    const std::uint64_t start = entry.localHeaderOffset;
    // Space inside the old data area, or not at the very end, becomes a free gap.
    if (entry.extentEnd != appendOffset_ || start < savedDirectoryOffset_) {
        free_.Add(start, entry.extentEnd - start);
        return;
    }
    // The last entry written goes: the end moves back, over free space
    // that this update left right before it.
    appendOffset_ = start;
    // Gaps ending at the new end are swallowed one after another while they lie at or after the
    // old directory offset. The first gap below it is put back and ends the walk. Example: saved
    // directory at 5000, entries 5000..5300 and 5300..5600, the first already released. Releasing
    // the second moves the end to 5300, then to 5000.
    while (const std::optional<FreeSpace::Gap> gap = free_.TakeEndingAt(appendOffset_)) {
        if (gap->offset < savedDirectoryOffset_) {
            free_.Add(gap->offset, gap->length);
            break;
        }
        appendOffset_ = gap->offset;
    }
}

void ZipUpdater::DropStream() {
    if (!stream_)
        return;
    stream_.reset();
    // Gives back the placement of an unfinished entry; its written bytes are simply left unnamed.
    Unplace(streamPlacement_);
}

const ZipEntry* ZipUpdater::Find(const std::string& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second];
}

bool ZipUpdater::Remove(const std::string& key) {
    if (index_.find(key) == index_.end())
        return false;
    RemoveKey(key);
    dirty_ = true;
    return true;
}

std::string ZipUpdater::StoredName(const std::string& name) const {
    // A replaced file keeps the spelling it had in the archive.
    const ZipEntry* existing = Find(PakPath::Key(name));
    return existing ? *existing->safeName : name;
}

bool ZipUpdater::Add(const std::string& name, const void* data, std::uint64_t size, int method,
                     int level) {
    // A stream still open is abandoned here.
    DropStream();
    dirty_ = true;
    // The journal must exist before the first byte of the update reaches the file.
    if (!Journal())
        return false;
    const std::string stored = StoredName(name);
    // Into the best fitting gap; should the entry not fit after all, at the end.
    for (bool atEnd : {false, true}) {
        const Placement placement =
            Place(atEnd ? kNoLimit : ZipEntryWriter::WorstCaseLength(stored, size, method));
        std::unique_ptr<ZipEntryWriter> writer = ZipEntryWriter::Begin(
            fd_.Get(), placement.offset, placement.limit, stored, size, method, level);
        std::uint64_t end = 0;
        std::optional<ZipEntry> entry;
        if (writer && writer->Write(data, size))
            entry = writer->Finish(end);
        if (entry) {
            Placed(placement, end);
            // The old entries go only after the new one is complete, so a failed write leaves the
            // key's entry in place. Removing before Insert keeps the new entry from being marked
            // removed with them.
            RemoveKey(PakPath::Key(name));
            Insert(std::move(*entry), true);
            return true;
        }
        Unplace(placement);
        if (!writer || !writer->Overflowed() || !placement.inGap)
            return false;
    }
    return false;
}

bool ZipUpdater::BeginStream(const std::string& name, std::uint64_t size, int method, int level) {
    DropStream();
    dirty_ = true;
    if (!Journal())
        return false;
    const std::string stored = StoredName(name);
    const Placement placement = Place(ZipEntryWriter::WorstCaseLength(stored, size, method));
    stream_ = ZipEntryWriter::Begin(fd_.Get(), placement.offset, placement.limit, stored, size,
                                    method, level);
    if (!stream_) {
        Unplace(placement);
        return false;
    }
    streamPlacement_ = placement;
    // A zero-byte entry gets no Write call from the caller, so it is finished here at once.
    return size > 0 || AppendStream(nullptr, 0);
}

bool ZipUpdater::AppendStream(const void* data, std::uint64_t count) {
    if (!stream_)
        return false;
    // On any write failure, including overflow, the stream is dropped and its placement given
    // back. A streamed entry, unlike Add, does not retry at the end.
    if (!stream_->Write(data, count)) {
        DropStream();
        return false;
    }
    if (stream_->Received() < stream_->Size())
        return true;
    std::uint64_t end = 0;
    std::optional<ZipEntry> entry = stream_->Finish(end);
    if (!entry) {
        DropStream();
        return false;
    }
    stream_.reset();
    Placed(streamPlacement_, end);
    // The key comes from the name stored in the entry, which StoredName may have taken from the
    // existing entry.
    RemoveKey(PakPath::Key(*entry->safeName));
    Insert(std::move(*entry), true);
    return true;
}

std::string ZipUpdater::StreamName() const {
    return stream_ ? stream_->Name() : std::string();
}

std::uint64_t ZipUpdater::StreamSize() const {
    return stream_ ? stream_->Size() : 0;
}

std::uint64_t ZipUpdater::BytesInUse() const {
    const std::vector<const ZipEntry*> live = LiveEntries();
    std::uint64_t bytes = prefixEnd_;
    for (const ZipEntry* entry : live)
        bytes += entry->extentEnd - std::min(entry->extentEnd, entry->localHeaderOffset);
    // The directory is built in full just to learn its size.
    return bytes + ZipDirectoryWriter::Build(live, readDirectory_, appendOffset_, comment_).size();
}

void ZipUpdater::CompactIfSparse(std::uint64_t fileSize, std::uint64_t directorySize) {
    const std::vector<const ZipEntry*> live = LiveEntries();
    std::uint64_t inUse = prefixEnd_ + directorySize;
    for (const ZipEntry* entry : live)
        inUse += entry->extentEnd - std::min(entry->extentEnd, entry->localHeaderOffset);
    // Compacts only when the unused bytes exceed half of those in use. Example: with 1000 bytes in
    // use, a 1500-byte file stays as it is and a 1600-byte file is compacted.
    if (fileSize <= inUse || (fileSize - inUse) * 2 <= inUse)
        return;
    FileDescriptor compacted =
        ZipCompactor::Run(path_, fd_.Get(), prefixEnd_, live, readDirectory_, comment_, log_);
    if (!compacted.Valid())
        return;
    fd_ = std::move(compacted);
    OpenError error = OpenError::None;
    // A failed reload is only logged; the updater keeps whatever state Load left.
    if (!Load(error))
        log_.LogF("%s: the compacted archive could not be read back", path_.c_str());
}

bool ZipUpdater::Journal() {
    // Created at most once per update; Commit and Rollback reset it.
    if (!journal_)
        journal_ = ArchiveJournal::Begin(path_, fd_.Get(), savedDirectoryOffset_, savedTail_, log_);
    return journal_ != nullptr;
}

bool ZipUpdater::Commit() {
    DropStream();
    if (!dirty_)
        return true;
    const std::vector<const ZipEntry*> live = LiveEntries();
    const std::string directory =
        ZipDirectoryWriter::Build(live, readDirectory_, appendOffset_, comment_);
    const std::uint64_t end = appendOffset_ + directory.size();
    // The directory is written, the file cut after it and the data synced before the journal is
    // finished. If any step fails, the journal still applies and Rollback restores the saved
    // directory.
    if (!Journal() ||
        !CrashPoint::WriteAt("directory", fd_.Get(), directory.data(), directory.size(),
                             appendOffset_) ||
        ::ftruncate(fd_.Get(), static_cast<off_t>(end)) != 0 || ::fdatasync(fd_.Get()) != 0) {
        Rollback();
        return false;
    }
    CrashPoint::Pass("directory-synced");
    // The commit is done once the journal no longer applies.
    if (!journal_->Finish()) {
        Rollback();
        return false;
    }
    journal_.reset();
    created_ = false;
    dirty_ = false;
    savedSize_ = end;
    savedDirectoryOffset_ = appendOffset_;
    savedTail_ = directory;
    // The new directory names every entry of this update now.
    std::fill(fresh_.begin(), fresh_.end(), false);
    // Rebuilding from the new directory turns the space of entries removed or replaced in this
    // update into free gaps.
    RebuildFreeSpace();
    CompactIfSparse(end, directory.size());
    return true;
}

bool ZipUpdater::Rollback() {
    DropStream();
    dirty_ = false;
    if (created_) {
        created_ = false;
        // Gone for good before its journal goes, which would put it back empty.
        const bool removed = ::unlink(path_.c_str()) == 0 && SyncFolderOf(path_);
        if (!removed)
            log_.LogF("%s: the new archive could not be removed: %s", path_.c_str(),
                      std::strerror(errno));
        if (removed && journal_)
            journal_->Discard();
        journal_.reset();
        return removed;
    }
    if (!journal_)
        return true; // nothing was written
    // PutBack writes the saved directory and end records back at their old offset. If that fails,
    // the journal is kept so the next open can do it.
    if (!ArchiveJournal::PutBack(fd_.Get(), savedDirectoryOffset_, savedTail_)) {
        log_.LogF("%s: the archive could not be put back (%s); its journal stays for the next "
                  "open",
                  path_.c_str(), std::strerror(errno));
        journal_.reset();
        return false;
    }
    journal_->Discard();
    journal_.reset();
    return true;
}

} // namespace pakmodule
