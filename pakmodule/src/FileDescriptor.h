/*
 * Holds one POSIX descriptor and closes it on destruction or reassignment. A move hands it over
 * and leaves the source at -1, and copies are deleted.
 */
#pragma once

#include <unistd.h>
#include <utility>

namespace pakmodule {

// Owns one open file descriptor.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        // A self-move is skipped, so a descriptor never closes the value it is about to keep.
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Close(); }

    int Get() const { return fd_; }
    // Any negative value, such as -1 from a failed open, is invalid; nothing here touches errno,
    // so the caller can still read it.
    bool Valid() const { return fd_ >= 0; }

private:
    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
};

} // namespace pakmodule
