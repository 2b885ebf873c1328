#include "pakmodule/src/ArchiveFile.h"

#include "pakmodule/src/ArchiveJournal.h"
#include "pakmodule/src/CrashPoint.h"
#include "pakmodule/src/FileIo.h"
#include "pakmodule/src/FileLock.h"
#include "pakmodule/src/Log.h"
#include "pakmodule/src/ZipCompactor.h"
#include "pakmodule/src/ZipDirectoryWriter.h"
#include "platform/LinkSafeOpen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pakmodule {

namespace {

using Opened = ArchiveFile::Opened;
using Error = ArchiveFile::Error;
using Recovery = ArchiveJournal::Recovery;

Opened Failure(Error error) {
    Opened opened;
    opened.error = error;
    return opened;
}

// Moves the staged file to its name unless a file is there already.
bool MoveIntoPlace(const std::string& staged, const std::string& path) {
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace form: the name was free a moment ago.
    if (::access(path.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(staged.c_str(), path.c_str()) == 0;
}

} // namespace

Opened ArchiveFile::OpenForReading(const std::string& path, Log& log) {
    ZipCompactor::RemoveStale(path, log);
    if (::access(ArchiveJournal::PathFor(path).c_str(), F_OK) == 0) {
        const FileDescriptor writable(
            ::open(path.c_str(), O_RDWR | platform::NoFollowForRoot() | O_CLOEXEC));
        if (writable.Valid()) {
            if (!FileLock::TryExclusive(writable.Get(), path, log)) {
                log.LogF("%s: an update of the archive is running", path.c_str());
                return Failure(Error::InUse);
            }
            ArchiveJournal::Recover(path, writable.Get(), log);
        } else if (errno == ENOENT) {
            ArchiveJournal::Recover(path, -1, log);
        } else {
            log.LogF("%s: an update journal lies beside the archive, which cannot be written: %s",
                     path.c_str(), std::strerror(errno));
        }
    }
    Opened opened;
    opened.fd = FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!opened.fd.Valid())
        return Failure(errno == ENOENT ? Error::Missing : Error::Unreadable);
    if (!FileLock::TryShared(opened.fd.Get(), path, log)) {
        log.LogF("%s: an update of the archive is running", path.c_str());
        return Failure(Error::InUse);
    }
    return opened;
}

Opened ArchiveFile::OpenForUpdate(const std::string& path, bool create, Log& log) {
    // A second round only when a file appeared under the name while an
    // empty archive was being made for it, or the file under the name was
    // replaced while this open waited.
    for (int round = 0; round < 2; ++round) {
        FileDescriptor fd(::open(path.c_str(), O_RDWR | platform::NoFollowForRoot() | O_CLOEXEC));
        if (fd.Valid()) {
            if (!FileLock::TryExclusive(fd.Get(), path, log)) {
                log.LogF("%s: the archive is in use by another update or a reader", path.c_str());
                return Failure(Error::InUse);
            }
            // A compaction that ended while this open waited for the lock
            // put a new file under the name: the one open here is no
            // longer the archive.
            if (!IsFileAt(fd.Get(), path))
                continue;
            const Recovery recovery = ArchiveJournal::Recover(path, fd.Get(), log);
            if (recovery == Recovery::Busy)
                return Failure(Error::InUse);
            if (recovery == Recovery::Failed)
                return Failure(Error::Unreadable);
            ZipCompactor::RemoveStale(path, log);
            Opened opened;
            opened.fd = std::move(fd);
            return opened;
        }
        if (errno != ENOENT)
            return Failure(Error::Unreadable);
        if (ArchiveJournal::Recover(path, -1, log) == Recovery::Busy)
            return Failure(Error::InUse); // another updater is making it
        if (!create)
            return Failure(Error::Missing);
        Opened created = CreateEmpty(path, log);
        if (created.fd.Valid() || created.error != Error::None)
            return created;
    }
    return Failure(Error::Unreadable);
}

Opened ArchiveFile::CreateEmpty(const std::string& path, Log& log) {
    // Staged under the journal's name, which an open that finds it left
    // behind removes.
    const std::string staged = ArchiveJournal::PathFor(path);
    FileDescriptor fd(::open(staged.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Valid())
        return Failure(Error::CreateFailed);
    if (!FileLock::TryExclusive(fd.Get(), staged, log) || !IsFileAt(fd.Get(), staged))
        return Failure(Error::InUse); // another updater is making it
    const std::string empty = ZipDirectoryWriter::Build({}, {}, 0, {});
    if (::ftruncate(fd.Get(), 0) != 0 || !WriteAt(fd.Get(), empty.data(), empty.size(), 0) ||
        ::fdatasync(fd.Get()) != 0) {
        log.LogF("%s: the new archive could not be written: %s", path.c_str(),
                 std::strerror(errno));
        ::unlink(staged.c_str());
        return Failure(Error::CreateFailed);
    }
    CrashPoint::Pass("created-staged");
    if (!MoveIntoPlace(staged, path)) {
        const int reason = errno;
        ::unlink(staged.c_str());
        if (reason == EEXIST)
            return {};
        log.LogF("%s: the new archive could not be put in place: %s", path.c_str(),
                 std::strerror(reason));
        return Failure(Error::CreateFailed);
    }
    if (!SyncFolderOf(path)) {
        log.LogF("%s: the new archive could not be synced: %s", path.c_str(), std::strerror(errno));
        ::unlink(path.c_str());
        return Failure(Error::CreateFailed);
    }
    Opened opened;
    opened.fd = std::move(fd);
    opened.created = true;
    return opened;
}

} // namespace pakmodule
