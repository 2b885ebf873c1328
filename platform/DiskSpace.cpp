/*
 * Asks statvfs about the volume that holds a folder and turns its block counts into byte totals.
 */
#include "platform/DiskSpace.h"

#include "platform/PlatformLog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/statvfs.h>

namespace platform {

namespace {

// Saturates rather than wrapping: a product above 2^64 - 1 gives the largest quint64.
quint64 Bytes(quint64 blocks, quint64 blockSize) {
    quint64 bytes = 0;
    if (__builtin_mul_overflow(blocks, blockSize, &bytes))
        return std::numeric_limits<quint64>::max();
    return bytes;
}

} // namespace

std::optional<DiskSpace> DiskFreeSpace(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    struct statvfs info {};
    int result;
    // Retried while a signal interrupts the call.
    do {
        result = ::statvfs(path.constData(), &info);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        qCWarning(lcPlatform) << "no free space known for" << folder << ":" << std::strerror(errno);
        return std::nullopt;
    }
    // f_frsize is the unit of f_blocks and f_bavail; f_bsize stands in only when it is 0. f_bavail
    // leaves out blocks reserved for root.
    const quint64 unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    return DiskSpace{Bytes(info.f_blocks, unit), Bytes(info.f_bavail, unit)};
}

} // namespace platform
