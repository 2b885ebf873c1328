#include "worker/FileLock.h"

#include "platform/FlockAttempt.h"

#include <QDebug>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

namespace filelock {

namespace {

std::atomic<bool> unlockedToldOnce{false};

// Whether a lock attempt that ended as `attempt`, errno `reason`, holds the
// file (or the file system keeps no locks, which is told once).
bool Sorted(platform::FlockAttempt attempt, int reason, const QString& name) {
    switch (attempt) {
    case platform::FlockAttempt::Taken:
        return true;
    case platform::FlockAttempt::HeldElsewhere:
        return false;
    case platform::FlockAttempt::Failed:
        qWarning().noquote() << QStringLiteral("\"%1\" cannot be locked: %2")
                                    .arg(name, QString::fromLocal8Bit(std::strerror(reason)));
        return false;
    case platform::FlockAttempt::Unsupported:
        break;
    }
    if (!unlockedToldOnce.exchange(true))
        qWarning().noquote()
            << QStringLiteral("the file system of \"%1\" keeps no file locks (%2); files there "
                              "are written and checked without them, and nothing keeps two "
                              "programs from writing one at once")
                   .arg(name, QString::fromLocal8Bit(std::strerror(reason)));
    return true;
}

bool TryLock(int fd, const QString& name, int kind) {
    if (fd < 0)
        return false;
    const platform::FlockAttempt attempt = platform::TryFlock(fd, kind);
    return Sorted(attempt, errno, name);
}

// NFS's rule: an exclusive lock is refused (EBADF) on a descriptor that is
// open for reading only.
bool RefusedAsReadOnly(int fd, platform::FlockAttempt attempt, int reason) {
    if (attempt != platform::FlockAttempt::Failed || reason != EBADF)
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

// Whether a program other than the holder of `fd` holds any lock on the file,
// as NFS keeps every flock: a byte-range lock on the whole file, which the
// server names when asked for a write lock there. False, with a warning,
// when it cannot be told.
bool NoOtherLock(int fd, const QString& name) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET; // from the first byte to the end
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
        qWarning().noquote() << QStringLiteral("the locks on \"%1\" cannot be asked for: %2")
                                    .arg(name, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return probe.l_type == F_UNLCK;
}

bool TryLock(QFile& file, int kind) {
    return TryLock(file.handle(), file.fileName(), kind);
}

} // namespace

bool OpenForWriting(QFile& file, QString* reason) {
    // Not truncated by the open: what another writer holds stays whole.
    if (!file.open(QIODevice::ReadWrite)) {
        if (reason != nullptr)
            *reason = QStringLiteral("\"%1\" cannot be written: %2")
                          .arg(file.fileName(), file.errorString());
        return false;
    }
    if (!TryLock(file, LOCK_EX)) {
        file.close();
        if (reason != nullptr)
            *reason = QStringLiteral("\"%1\" is in use by another program").arg(file.fileName());
        return false;
    }
    if (!file.resize(0)) {
        if (reason != nullptr)
            *reason = QStringLiteral("\"%1\" cannot be written: %2")
                          .arg(file.fileName(), file.errorString());
        file.close();
        return false;
    }
    return true;
}

bool ShareForReading(QFile& file) {
    return TryLock(file, LOCK_SH);
}

bool HoldAlone(int fd, const QString& name) {
    if (fd < 0)
        return false;
    const platform::FlockAttempt attempt = platform::TryFlock(fd, LOCK_EX);
    const int reason = errno;
    if (!RefusedAsReadOnly(fd, attempt, reason))
        return Sorted(attempt, reason, name);
    // A file that cannot be opened for writing (read-only, a running
    // program) on NFS: held shared, which keeps writers out from here on, and
    // alone when no other program holds a lock on it, a reader's included.
    return TryLock(fd, name, LOCK_SH) && NoOtherLock(fd, name);
}

} // namespace filelock
