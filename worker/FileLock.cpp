#include "worker/FileLock.h"

#include "platform/FlockAttempt.h"

#include <QDebug>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/file.h>

namespace filelock {

namespace {

std::atomic<bool> unlockedToldOnce{false};

bool TryLock(int fd, const QString& name, int kind) {
    if (fd < 0)
        return false;
    const platform::FlockAttempt attempt = platform::TryFlock(fd, kind);
    const int reason = errno;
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
    return TryLock(fd, name, LOCK_EX);
}

} // namespace filelock
