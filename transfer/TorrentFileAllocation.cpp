#include "transfer/TorrentFileAllocation.h"

#include "platform/LinkSafeOpen.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>

namespace {

QString Failure(const QString& path, int error) {
    return QStringLiteral("cannot allocate \"%1\": %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// Reserves `size` bytes for the open file at `path`; an empty text when done
// or what went wrong, or why it was left alone.
QString Allocate(const QString& path, int fd, qint64 size) {
    struct stat status {};
    struct statvfs volume {};
    if (::fstat(fd, &status) != 0 || ::fstatvfs(fd, &volume) != 0)
        return Failure(path, errno);
    const qint64 allocated = static_cast<qint64>(status.st_blocks) * 512;
    const qint64 missing = size - allocated;
    if (missing <= 0)
        return {};
    const auto freeBytes =
        static_cast<qint64>(volume.f_bavail) * static_cast<qint64>(volume.f_frsize);
    if (missing > freeBytes - kAllocationReserveBytes)
        return QStringLiteral("not allocating \"%1\": %2 bytes to reserve, %3 free on its volume")
            .arg(path)
            .arg(missing)
            .arg(freeBytes);
    // The system call itself: where the file system cannot reserve, the C
    // library's stand-in would write zeros over blocks the back end may be
    // writing at the same time.
    if (::fallocate(fd, 0, 0, size) != 0)
        return Failure(path, errno);
    return {};
}

} // namespace

QStringList AllocateTorrentFiles(const std::vector<TorrentFileEntry>& files) {
    QStringList problems;
    for (const TorrentFileEntry& file : files) {
        if (file.size <= 0)
            continue;
        std::error_code made;
        std::filesystem::create_directories(
            QFile::encodeName(QFileInfo(file.path).absolutePath()).toStdString(), made);
        if (made) {
            problems << Failure(file.path, made.value());
            continue;
        }
        // Neither truncated nor replaced: the back end may be writing to it.
        const platform::UniqueFd fd(
            ::open(QFile::encodeName(file.path).constData(),
                   O_WRONLY | O_CREAT | platform::NoFollowForRoot() | O_CLOEXEC, 0644));
        if (!fd) {
            problems << Failure(file.path, errno);
            continue;
        }
        const QString problem = Allocate(file.path, fd.get(), file.size);
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}
