/*
 * Wraps the POSIX calls the archive code needs. Positioned reads and writes loop until every byte
 * has moved. A check tells whether a name still leads to an open file, and a folder flush makes
 * renames and removals last.
 */
#include "pakmodule/src/FileIo.h"

#include "pakmodule/src/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pakmodule {

bool ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        // pread leaves the descriptor's file position as it was; on EINTR the same request is
        // simply issued again.
        const ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return is end of file, so a read running past the end fails instead of looping:
        // asking 100 bytes at offset 950 of a 1000-byte file reads 50, then gets 0 and returns
        // false.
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
        // A write that moves zero bytes is taken as failure so the loop cannot spin.
        if (n <= 0)
            return false;
        in += n;
        count -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool IsFileAt(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    // Device and inode together identify a file, so a different file put behind the name differs
    // in at least one of them.
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "a.pak" gives ".", "/a.pak" gives "/", and "/data/a.pak" gives "/data".
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.Valid() && ::fsync(fd.Get()) == 0;
}

} // namespace pakmodule
