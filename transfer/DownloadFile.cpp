#include "transfer/DownloadFile.h"

#include "platform/InetLog.h"
#include "platform/LinkSafeOpen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<DownloadFile> DownloadFile::Open(const std::string& path, Mode mode, int& error) {
    // As root, a link in the target's place is refused, never written through.
    int flags = O_WRONLY | platform::NoFollowForRoot() | O_CLOEXEC;
    if (mode == Mode::Empty) {
        flags |= O_CREAT | O_TRUNC;
    } else if (mode == Mode::Keep) {
        flags |= O_CREAT;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    return DownloadFile(fd);
}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

DownloadFile& DownloadFile::operator=(DownloadFile&& other) noexcept {
    if (this != &other) {
        DownloadFile old(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

DownloadFile::~DownloadFile() {
    int error = 0;
    if (fd_ >= 0 && !Close(error)) {
        qCWarning(platform::lcInet, "closing a downloaded file failed: %s", std::strerror(error));
    }
}

bool DownloadFile::Size(std::uint64_t& size, int& error) const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        error = errno;
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool DownloadFile::Seek(std::uint64_t position, int& error) {
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
        error = errno;
        return false;
    }
    return true;
}

bool DownloadFile::Write(const void* data, std::size_t size, int& error) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool DownloadFile::Resize(std::uint64_t size, int& error) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool DownloadFile::Close(int& error) {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}
