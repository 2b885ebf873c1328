#include "worker/FileLock.h"

#include <sys/file.h>

namespace filelock {

namespace {

bool TryLock(QFile& file, int kind) {
    const int fd = file.handle();
    return fd >= 0 && ::flock(fd, kind | LOCK_NB) == 0;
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

} // namespace filelock
