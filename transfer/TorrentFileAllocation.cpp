#include "transfer/TorrentFileAllocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

QString Failure(const QString& path, int error) {
    return QStringLiteral("cannot allocate \"%1\": %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

QString AllocateTorrentFiles(const std::vector<TorrentFileEntry>& files) {
    for (const TorrentFileEntry& file : files) {
        if (file.size <= 0)
            continue;
        if (!QDir().mkpath(QFileInfo(file.path).absolutePath()))
            return Failure(file.path, ENOENT);
        // Neither truncated nor replaced: the back end may be writing to it.
        const Descriptor fd(
            ::open(QFile::encodeName(file.path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        if (fd.Get() < 0)
            return Failure(file.path, errno);
        const int error = ::posix_fallocate(fd.Get(), 0, file.size);
        if (error != 0)
            return Failure(file.path, error);
    }
    return {};
}
