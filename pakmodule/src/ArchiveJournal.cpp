/*
 * Writes, checks and replays the rollback journal kept beside an archive. Begin records the
 * archive's tail, which runs from tailOffset to the end of the file. With it, it records the
 * archive length, the inode and a CRC-32 of up to 64 KiB of guard bytes before the tail. It
 * encodes all of this with a trailing CRC-32, writes it under an exclusive lock, and syncs both
 * the file and its folder. Finish empties the file and then unlinks it, while Discard only unlinks
 * it. Recover runs at a later open: it locks and decodes a leftover journal, checks it against the
 * archive by guard CRC or inode, and writes the tail back with PutBack.
 */
#include "pakmodule/src/ArchiveJournal.h"

#include "pakmodule/src/ByteOrder.h"
#include "pakmodule/src/CrashPoint.h"
#include "pakmodule/src/FileIo.h"
#include "pakmodule/src/FileLock.h"
#include "pakmodule/src/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace pakmodule {

namespace {

// Layout: magic, archive length, tail offset, archive inode, guard size,
// guard CRC-32 (the header), then the tail, then the CRC-32 of all before.
constexpr char kMagic[8] = {'P', 'A', 'K', 'J', 'R', 'N', 'L', '1'};
// The header is 8 magic bytes, three 8-byte numbers and two 4-byte numbers: 8 + 24 + 8 = 40 bytes.
constexpr std::size_t kHeaderSize = 40;
// The trailing CRC-32 covers every byte from the magic to the end of the tail.
constexpr std::size_t kCheckSize = 4;
constexpr std::uint64_t kGuardSize = ArchiveJournal::kGuardSize;
// As large as a directory that the reader accepts, and a little more.
constexpr std::uint64_t kMaxJournalSize = (1ull << 30) + kHeaderSize + kCheckSize;

// The fields follow the header order; tail holds the archive's saved bytes from tailOffset to the
// end.
struct Saved {
    std::uint64_t archiveSize = 0;
    std::uint64_t tailOffset = 0;
    std::uint64_t inode = 0;
    std::uint32_t guardSize = 0;
    std::uint32_t guardCrc = 0;
    std::string tail;
};

// A standard zlib CRC-32 that starts from crc32's initial value; crc32_z takes a size_t length, so
// a large tail is not cut to 32 bits.
std::uint32_t Crc(const void* data, std::size_t size) {
    return static_cast<std::uint32_t>(
        crc32_z(crc32(0L, Z_NULL, 0), static_cast<const Bytef*>(data), size));
}

// Checksums the `size` bytes that end right at tailOffset. Callers keep size at or below
// tailOffset, so the subtraction never wraps, and with size 0 nothing is read.
std::optional<std::uint32_t> GuardCrc(int fd, std::uint64_t tailOffset, std::uint32_t size) {
    std::string guard(size, '\0');
    if (size > 0 && !ReadAt(fd, guard.data(), guard.size(), tailOffset - size))
        return std::nullopt;
    return Crc(guard.data(), guard.size());
}

// A 100-byte tail encodes to 40 + 100 + 4 = 144 bytes.
std::string Encode(const Saved& saved) {
    std::string bytes(kMagic, sizeof kMagic);
    AppendLe64(bytes, saved.archiveSize);
    AppendLe64(bytes, saved.tailOffset);
    AppendLe64(bytes, saved.inode);
    AppendLe32(bytes, saved.guardSize);
    AppendLe32(bytes, saved.guardCrc);
    bytes += saved.tail;
    AppendLe32(bytes, Crc(bytes.data(), bytes.size()));
    return bytes;
}

// Empty for anything but a complete journal.
std::optional<Saved> Decode(const std::string& bytes) {
    // Anything shorter than the header plus checksum (44 bytes) or with other magic is not a
    // journal of this format.
    if (bytes.size() < kHeaderSize + kCheckSize ||
        std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t checked = bytes.size() - kCheckSize;
    // A torn write, such as a journal cut off while it was being written, fails here because the
    // stored checksum no longer matches.
    if (ReadLe32(b + checked) != Crc(b, checked))
        return std::nullopt;
    Saved saved;
    saved.archiveSize = ReadLe64(b + 8);
    saved.tailOffset = ReadLe64(b + 16);
    saved.inode = ReadLe64(b + 24);
    saved.guardSize = ReadLe32(b + 32);
    saved.guardCrc = ReadLe32(b + 36);
    // The tail must be exactly the archive's length past tailOffset, and the guard must not start
    // before the file does. For example, archiveSize 1000 with tailOffset 900 needs a 100-byte
    // tail, which is a 144-byte journal.
    if (saved.tailOffset > saved.archiveSize ||
        saved.archiveSize - saved.tailOffset != checked - kHeaderSize ||
        saved.guardSize > saved.tailOffset)
        return std::nullopt;
    saved.tail = bytes.substr(kHeaderSize, checked - kHeaderSize);
    return saved;
}

// Whether the journal was taken from the archive open as `fd`: the bytes
// before the tail are the same or, for an archive with nothing before its
// directory, the file is the same.
bool TakenFrom(int fd, const Saved& saved) {
    // guardSize is 0 only when Begin saw a tailOffset of 0, so there are no bytes to compare and
    // the inode decides instead.
    if (saved.guardSize > 0)
        return GuardCrc(fd, saved.tailOffset, saved.guardSize) == saved.guardCrc;
    struct stat info {};
    return ::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_ino) == saved.inode;
}

bool ReadWhole(int fd, std::string& bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // An oversized file is reported as empty, so Decode rejects it and Recover removes it as
    // Dropped instead of reading it into memory.
    if (size > kMaxJournalSize) {
        bytes.clear(); // no journal of ours
        return true;
    }
    bytes.resize(static_cast<std::size_t>(size));
    // An empty file yields empty bytes, which Decode rejects.
    return size == 0 || ReadAt(fd, bytes.data(), bytes.size(), 0);
}

// A file that is already gone is not an error, so removing it twice stays quiet.
void Remove(const std::string& path, Log& log) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        log.LogF("the journal \"%s\" could not be removed: %s", path.c_str(), std::strerror(errno));
}

} // namespace

std::string ArchiveJournal::PathFor(const std::string& archivePath) {
    return archivePath + ".journal";
}

ArchiveJournal::ArchiveJournal(std::string path, FileDescriptor fd, Log& log)
    : path_(std::move(path)), fd_(std::move(fd)), log_(log) {}

std::unique_ptr<ArchiveJournal> ArchiveJournal::Begin(const std::string& archivePath, int archiveFd,
                                                      std::uint64_t tailOffset,
                                                      const std::string& tail, Log& log) {
    Saved saved;
    // The tail is assumed to run to the end of the file, so the saved length is its offset plus
    // its size.
    saved.archiveSize = tailOffset + tail.size();
    saved.tailOffset = tailOffset;
    // The guard stops at the file start: tailOffset 10 000 gives a 10 000-byte guard, while a
    // tailOffset of 1 MiB gives 65 536 bytes.
    saved.guardSize = static_cast<std::uint32_t>(std::min(kGuardSize, tailOffset));
    saved.tail = tail;
    struct stat info {};
    const std::optional<std::uint32_t> guard = GuardCrc(archiveFd, tailOffset, saved.guardSize);
    if (::fstat(archiveFd, &info) != 0 || !guard) {
        log.LogF("%s: the archive could not be read for its journal", archivePath.c_str());
        return nullptr;
    }
    saved.inode = static_cast<std::uint64_t>(info.st_ino);
    saved.guardCrc = *guard;
    const std::string bytes = Encode(saved);

    const std::string path = PathFor(archivePath);
    // O_EXCL makes creation fail when any file already holds the journal's name, so Begin never
    // writes over an existing journal.
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        log.LogF("the journal \"%s\" could not be created: %s", path.c_str(), std::strerror(errno));
        return nullptr;
    }
    if (!FileLock::TryExclusive(fd.Get(), path, log) || !IsFileAt(fd.Get(), path)) {
        // Taken over at once by a reader that found no archive: not ours.
        log.LogF("the journal \"%s\" was taken over by another open", path.c_str());
        return nullptr;
    }
    // The journal's data and then its folder entry are synced before Begin returns, so a crash
    // after any later write to the archive still finds a complete journal. On failure the file is
    // removed, and a partial one would fail Decode anyway.
    if (!CrashPoint::WriteAt("journal", fd.Get(), bytes.data(), bytes.size(), 0) ||
        ::fdatasync(fd.Get()) != 0 || !SyncFolderOf(path)) {
        log.LogF("the journal \"%s\" could not be written: %s", path.c_str(), std::strerror(errno));
        Remove(path, log);
        return nullptr;
    }
    CrashPoint::Pass("journal-synced");
    // The object keeps the descriptor, and with it the lock, so Recover in another open sees Busy
    // for as long as the update runs.
    return std::unique_ptr<ArchiveJournal>(new ArchiveJournal(path, std::move(fd), log));
}

bool ArchiveJournal::Finish() {
    // The file is emptied and synced before it is unlinked. A crash between the two leaves an
    // empty file, which Decode rejects, rather than an old tail that would be replayed over the
    // committed archive.
    if (::ftruncate(fd_.Get(), 0) != 0 || ::fdatasync(fd_.Get()) != 0) {
        log_.LogF("the journal \"%s\" could not be closed: %s", path_.c_str(),
                  std::strerror(errno));
        return false;
    }
    CrashPoint::Pass("journal-cleared");
    // Left behind, an empty journal no longer applies and goes at the next open.
    Remove(path_, log_);
    return true;
}

void ArchiveJournal::Discard() {
    // Left behind, the journal would put back the same bytes once more.
    Remove(path_, log_);
}

bool ArchiveJournal::PutBack(int fd, std::uint64_t offset, const std::string& tail) {
    // Truncating to offset plus the tail length also drops anything an update appended past the
    // old end. The sync makes the restored bytes durable before Recover removes the journal.
    return CrashPoint::WriteAt("restore", fd, tail.data(), tail.size(), offset) &&
           ::ftruncate(fd, static_cast<off_t>(offset + tail.size())) == 0 && ::fdatasync(fd) == 0;
}

ArchiveJournal::Recovery ArchiveJournal::Recover(const std::string& archivePath, int archiveFd,
                                                 Log& log) {
    const std::string path = PathFor(archivePath);
    // Open for writing, as the lock that keeps the update's own open out
    // needs on NFS.
    const FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    // ENOENT means there is no journal at all; any other open error keeps the journal and reports
    // Failed.
    if (!fd.Valid()) {
        if (errno == ENOENT)
            return Recovery::Nothing;
        log.LogF("the journal \"%s\" cannot be opened: %s", path.c_str(), std::strerror(errno));
        return Recovery::Failed;
    }
    // A journal that changed hands meanwhile, and one beside an archive that
    // has just appeared, belong to a running update.
    if (!FileLock::TryExclusive(fd.Get(), path, log) || !IsFileAt(fd.Get(), path))
        return Recovery::Busy;
    if (archiveFd < 0 && ::access(archivePath.c_str(), F_OK) == 0)
        return Recovery::Busy;

    std::string bytes;
    if (!ReadWhole(fd.Get(), bytes)) {
        log.LogF("the journal \"%s\" cannot be read: %s", path.c_str(), std::strerror(errno));
        return Recovery::Failed;
    }
    const std::optional<Saved> saved = Decode(bytes);
    // A journal that does not decode was either never finished or already emptied by Finish, so it
    // is removed without touching the archive.
    if (!saved) {
        Remove(path, log);
        log.LogF("%s: an unfinished update journal was removed; the archive was not changed "
                 "by it",
                 archivePath.c_str());
        return Recovery::Dropped;
    }
    // A complete journal whose archive file is gone has nothing to restore into and is only
    // removed.
    if (archiveFd < 0) {
        Remove(path, log);
        log.LogF("%s: the update journal of the missing archive was removed", archivePath.c_str());
        return Recovery::Dropped;
    }
    if (!TakenFrom(archiveFd, *saved)) {
        Remove(path, log);
        log.LogF("%s: the update journal beside it does not belong to the archive; it was "
                 "removed and the archive left as it is",
                 archivePath.c_str());
        return Recovery::Dropped;
    }
    // On failure the journal stays, so a later open tries again.
    if (!PutBack(archiveFd, saved->tailOffset, saved->tail)) {
        log.LogF("%s: an interrupted update could not be undone: %s", archivePath.c_str(),
                 std::strerror(errno));
        return Recovery::Failed;
    }
    // The journal is removed only after PutBack has synced the restored archive.
    Remove(path, log);
    log.LogF("%s: an interrupted update was undone", archivePath.c_str());
    return Recovery::Restored;
}

} // namespace pakmodule
