#include "pakmodule/src/ZipCompactor.h"

#include "pakmodule/src/CrashPoint.h"
#include "pakmodule/src/FileIo.h"
#include "pakmodule/src/FileLock.h"
#include "pakmodule/src/Log.h"
#include "pakmodule/src/ZipDirectoryWriter.h"
#include "pakmodule/src/ZipLayout.h"
#include "platform/LinkSafeOpen.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pakmodule {

namespace {

constexpr std::size_t kCopyBlock = 4 * 1024 * 1024;

// Copies [from, from + count) of `in` to `at` of `out`.
bool Copy(int in, std::uint64_t from, std::uint64_t count, int out, std::uint64_t at,
          std::vector<char>& buffer) {
    while (count > 0) {
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
        if (!ReadAt(in, buffer.data(), step, from) ||
            !CrashPoint::WriteAt("compact-copy", out, buffer.data(), step, at))
            return false;
        from += step;
        at += step;
        count -= step;
    }
    return true;
}

// Writes the compacted archive into `out`; false on any failure.
bool WriteCompacted(int in, int out, std::uint64_t prefixEnd,
                    const std::vector<const ZipEntry*>& entries, const std::string& readDirectory,
                    const std::string& comment) {
    std::vector<const ZipEntry*> order = entries;
    std::stable_sort(order.begin(), order.end(), [](const ZipEntry* a, const ZipEntry* b) {
        return a->localHeaderOffset < b->localHeaderOffset;
    });
    std::vector<char> buffer(kCopyBlock);
    std::vector<ZipEntry> moved;
    moved.reserve(order.size());
    // Neighbouring entries go over in one run.
    std::uint64_t runFrom = 0;
    std::uint64_t runLength = prefixEnd;
    std::uint64_t runTo = 0;
    for (const ZipEntry* entry : order) {
        const std::optional<std::uint64_t> length = ZipLayout::EntryLength(in, *entry);
        if (!length)
            return false;
        const std::uint64_t to = runTo + runLength;
        if (entry->localHeaderOffset != runFrom + runLength) {
            if (!Copy(in, runFrom, runLength, out, runTo, buffer))
                return false;
            runFrom = entry->localHeaderOffset;
            runTo = to;
            runLength = 0;
        }
        runLength += *length;
        ZipEntry record;
        record.centralRecord = ZipLayout::RelocatedRecord(
            *entry,
            entry->centralRecord.empty()
                ? readDirectory.substr(static_cast<std::size_t>(entry->recordOffset),
                                       entry->recordSize)
                : entry->centralRecord,
            to);
        moved.push_back(std::move(record));
    }
    if (!Copy(in, runFrom, runLength, out, runTo, buffer))
        return false;
    const std::uint64_t directoryOffset = runTo + runLength;
    std::vector<const ZipEntry*> records;
    records.reserve(moved.size());
    for (const ZipEntry& record : moved)
        records.push_back(&record);
    const std::string directory =
        ZipDirectoryWriter::Build(records, std::string(), directoryOffset, comment);
    return CrashPoint::WriteAt("compact-directory", out, directory.data(), directory.size(),
                               directoryOffset) &&
           ::ftruncate(out, static_cast<off_t>(directoryOffset + directory.size())) == 0 &&
           ::fdatasync(out) == 0;
}

// Where the archive named `path` lies. A player's link in its place (a pak
// kept on another disk) is followed, so that the compacted copy is written
// beside the archive and replaces it there, and the link stays; root, who
// never writes through a link, keeps the name as it is.
std::string ArchiveLocation(const std::string& path) {
    if (platform::NoFollowForRoot() != 0)
        return path;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

} // namespace

std::string ZipCompactor::PathFor(const std::string& archivePath) {
    return archivePath + ".compact";
}

void ZipCompactor::RemoveStale(const std::string& archivePath, Log& log) {
    const std::string path = PathFor(ArchiveLocation(archivePath));
    // Open for writing, as the lock that keeps a running compaction's copy
    // out needs on NFS.
    const FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno != ENOENT)
            log.LogF("the unfinished compacted copy \"%s\" cannot be opened: %s", path.c_str(),
                     std::strerror(errno));
        return;
    }
    if (!FileLock::TryExclusive(fd.Get(), path, log) || !IsFileAt(fd.Get(), path))
        return; // a compaction is writing it
    if (::unlink(path.c_str()) != 0) {
        log.LogF("the unfinished compacted copy \"%s\" could not be removed: %s", path.c_str(),
                 std::strerror(errno));
        return;
    }
    log.LogF("%s: an unfinished compaction was dropped; the archive is left as it was",
             archivePath.c_str());
}

FileDescriptor ZipCompactor::Run(const std::string& path, int fd, std::uint64_t prefixEnd,
                                 const std::vector<const ZipEntry*>& entries,
                                 const std::string& readDirectory, const std::string& comment,
                                 Log& log) {
    const std::string archive = ArchiveLocation(path);
    const std::string staged = PathFor(archive);
    RemoveStale(path, log);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    FileDescriptor out(
        ::open(staged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777));
    if (!out.Valid()) {
        log.LogF("%s: the compacted copy could not be created: %s", path.c_str(),
                 std::strerror(errno));
        return {};
    }
    if (!FileLock::TryExclusive(out.Get(), staged, log) || !IsFileAt(out.Get(), staged)) {
        log.LogF("%s: the compacted copy was taken over by another open", path.c_str());
        return {};
    }
    if (::fchmod(out.Get(), info.st_mode & 07777) != 0 ||
        !WriteCompacted(fd, out.Get(), prefixEnd, entries, readDirectory, comment)) {
        log.LogF("%s: the compacted copy could not be written (%s); the archive is left as it is",
                 path.c_str(), std::strerror(errno));
        ::unlink(staged.c_str());
        return {};
    }
    CrashPoint::Pass("compact-synced");
    // Only the archive held here is replaced: a name that another program
    // removed or gave to another file meanwhile stays as that program left it
    // (the name given, and where its link led).
    if (!IsFileAt(fd, path) || !IsFileAt(fd, archive)) {
        log.LogF("%s: the archive was removed or replaced by another program while it was "
                 "compacted; the compacted copy is dropped",
                 path.c_str());
        ::unlink(staged.c_str());
        return {};
    }
    if (::rename(staged.c_str(), archive.c_str()) != 0) {
        log.LogF("%s: the compacted copy could not replace the archive: %s", path.c_str(),
                 std::strerror(errno));
        ::unlink(staged.c_str());
        return {};
    }
    CrashPoint::Pass("compact-renamed");
    if (!SyncFolderOf(archive))
        log.LogF("%s: the folder of the compacted archive could not be synced: %s", path.c_str(),
                 std::strerror(errno));
    return out;
}

} // namespace pakmodule
