#pragma once

// A file made immutable (the file system's FS_IMMUTABLE_FL) for the life of
// the object: not even root may remove, rename or change it then, which
// makes a real refusal for a step of root's folder repair. Root's tests only;
// some file systems have no such flag (Why() says so).

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testing_support {

class ImmutableFile {
public:
    explicit ImmutableFile(std::string path) : path_(std::move(path)) { set_ = Change(true); }
    ~ImmutableFile() {
        if (set_)
            Change(false);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool IsSet() const { return set_; }
    std::string Why() const { return path_ + ": " + std::strerror(error_); }

private:
    bool Change(bool immutable) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            return false;
        }
        int flags = 0;
        bool changed = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (changed) {
            flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            changed = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        error_ = errno;
        ::close(fd);
        return changed;
    }

    const std::string path_;
    bool set_ = false;
    int error_ = 0;
};

} // namespace testing_support
