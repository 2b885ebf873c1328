#include "pakmodule/src/FileIo.h"

#include <cerrno>
#include <unistd.h>

namespace pakmodule {

bool ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        count -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool WriteAt(int fd, const void* data, std::size_t count, std::uint64_t offset) {
    const auto* in = static_cast<const unsigned char*>(data);
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, in, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        in += n;
        count -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace pakmodule
