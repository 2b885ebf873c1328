/*
 * Wraps the file descriptor of a download target. Open creates or opens the file without
 * truncating it. HoldAlone then takes an exclusive flock on regular files, and only after that
 * does Mode::Empty cut the file to zero. The object owns the descriptor: moves hand it over and
 * leave -1 behind, and the destructor closes whatever is still open and logs a failed close. The
 * other methods each wrap one system call and report errno through their error argument.
 */
#include "transfer/DownloadFile.h"

#include "platform/FlockAttempt.h"
#include "platform/InetLog.h"
#include "platform/LinkSafeOpen.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<DownloadFile> DownloadFile::Open(const std::string& path, Mode mode, int& error) {
    // As root, a link in the target's place is refused, never written through.
    // Never emptied by the open itself: only once the lock is held.
    int flags = O_WRONLY | platform::NoFollowForRoot() | O_CLOEXEC;
    // Existing leaves out O_CREAT, so a missing file fails the open with ENOENT.
    if (mode != Mode::Existing) {
        flags |= O_CREAT;
    }
    // The object takes even -1, so the early return below destroys an object that holds nothing to
    // close.
    DownloadFile file(::open(path.c_str(), flags, 0666));
    if (file.fd_ < 0) {
        error = errno;
        return std::nullopt;
    }
    bool regular = false;
    if (!file.HoldAlone(path, regular, error)) {
        return std::nullopt;
    }
    // A device or pipe has no length to cut (as O_TRUNC leaves it alone).
    if (mode == Mode::Empty && regular && !file.Resize(0, error)) {
        return std::nullopt;
    }
    return file;
}

bool DownloadFile::HoldAlone(const std::string& path, bool& regular, int& error) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        error = errno;
        return false;
    }
    regular = S_ISREG(info.st_mode);
    // A device or pipe keeps no bytes that another program could lose.
    if (!regular) {
        return true;
    }
    // The descriptor is open for writing, as NFS needs for an exclusive lock.
    const platform::FlockAttempt attempt = platform::TryFlock(fd_, LOCK_EX);
    // errno is saved before the logging calls below can change it.
    const int reason = errno;
    switch (attempt) {
    case platform::FlockAttempt::Taken:
        return true;
    case platform::FlockAttempt::HeldElsewhere:
        error = EWOULDBLOCK;
        qCWarning(platform::lcInet, "%s is in use by another program", path.c_str());
        return false;
    case platform::FlockAttempt::Failed:
        error = reason;
        qCWarning(platform::lcInet, "%s cannot be locked: %s", path.c_str(), std::strerror(reason));
        return false;
    // Unsupported falls through to the one-time warning and still counts as held.
    case platform::FlockAttempt::Unsupported:
        break;
    }
    // exchange makes exactly one caller see false, so the warning appears once per process even
    // when several threads open files at once.
    static std::atomic<bool> toldUnlocked{false};
    if (!toldUnlocked.exchange(true)) {
        qCWarning(platform::lcInet,
                  "the file system of %s keeps no file locks (%s); downloads there are written "
                  "without them, and nothing keeps another program from writing the file at once",
                  path.c_str(), std::strerror(reason));
    }
    return true;
}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

DownloadFile& DownloadFile::operator=(DownloadFile&& other) noexcept {
    if (this != &other) {
        // The old descriptor moves into a temporary, and the temporary's destructor closes it at
        // the end of this block.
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
        // A write of zero bytes would repeat forever, so it is reported as a full disk.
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
    // fd_ is cleared before close is called, so a failed close is never attempted again by the
    // destructor.
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}
