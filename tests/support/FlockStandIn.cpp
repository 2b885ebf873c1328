// A stand-in for the file systems on which flock(2) is not the local one,
// preloaded (LD_PRELOAD) into a test's child process. FLOCK_STANDIN chooses:
//   nfs         an exclusive lock on a descriptor not open for writing fails
//               with EBADF, as the NFS client refuses it (it emulates flock
//               with byte-range locks); everything else is the real flock
//   enolck      every flock fails with ENOLCK, as on an NFS mount without its
//               lock service
//   eopnotsupp  every flock fails with EOPNOTSUPP, as on a file system
//               without locks
// Unset or anything else: the real flock.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

namespace {

using FlockFn = int (*)(int, int);

int RealFlock(int fd, int operation) {
    static const auto real = reinterpret_cast<FlockFn>(::dlsym(RTLD_NEXT, "flock"));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, operation);
}

bool Mode(const char* name) {
    const char* mode = ::getenv("FLOCK_STANDIN");
    return mode != nullptr && std::strcmp(mode, name) == 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int flock(int fd, int operation) {
    if (Mode("enolck")) {
        errno = ENOLCK;
        return -1;
    }
    if (Mode("eopnotsupp")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (Mode("nfs") && (operation & LOCK_EX) != 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0)
            return -1;
        if ((flags & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
    }
    return RealFlock(fd, operation);
}
