// A stand-in for the file systems on which flock(2) is not the local one,
// preloaded (LD_PRELOAD) into a test's child process. FLOCK_STANDIN chooses:
//   nfs         flock is kept as a byte-range lock on the whole file (an
//               open file description lock), as the NFS client emulates it:
//               an exclusive lock on a descriptor not open for writing (and
//               a shared one on a descriptor not open for reading) fails
//               with EBADF, and every holder's lock is seen by fcntl's
//               F_GETLK and F_OFD_GETLK, as the server answers them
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

// flock as a lock of the whole file held by the open file description,
// which goes, as a flock does, when its last descriptor is closed.
int ByteRangeFlock(int fd, int operation) {
    struct flock lock {};
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, however long the file grows
    if ((operation & LOCK_UN) != 0)
        lock.l_type = F_UNLCK;
    else if ((operation & LOCK_EX) != 0)
        lock.l_type = F_WRLCK;
    else if ((operation & LOCK_SH) != 0)
        lock.l_type = F_RDLCK;
    else {
        errno = EINVAL;
        return -1;
    }
    const int command = (operation & LOCK_NB) != 0 ? F_OFD_SETLK : F_OFD_SETLKW;
    if (::fcntl(fd, command, &lock) == 0)
        return 0;
    if (errno == EACCES || errno == EAGAIN)
        errno = EWOULDBLOCK; // as flock says that another holder has it
    return -1;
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
    if (Mode("nfs"))
        return ByteRangeFlock(fd, operation);
    return RealFlock(fd, operation);
}
