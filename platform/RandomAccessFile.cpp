/*
 * Holds a regular file's descriptor together with the size it had when opened, and reads exact
 * byte ranges with pread. Because pread takes its own offset, reads share no file position.
 */
#include "platform/RandomAccessFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

std::optional<RandomAccessFile> RandomAccessFile::Open(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a named pipe cannot hold us up before we see it.
    UniqueFd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return std::nullopt;
    struct stat info {};
    // Folders, pipes and devices are refused. The size recorded here bounds every later read.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return RandomAccessFile(std::move(fd), static_cast<quint64>(info.st_size));
}

std::optional<std::vector<unsigned char>> RandomAccessFile::read(quint64 offset,
                                                                 quint64 count) const {
    // Written so that nothing overflows. With size 100, offset 90 and count 20, the check 20 > 100
    // - 90 refuses the read.
    if (offset > size_ || count > size_ - offset)
        return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<size_t>(count));
    quint64 done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_.get(), bytes.data() + done, count - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes means the file ended early, for example because it shrank after opening, and
        // then the whole read fails.
        if (got <= 0)
            return std::nullopt;
        done += static_cast<quint64>(got);
    }
    return bytes;
}

} // namespace platform
