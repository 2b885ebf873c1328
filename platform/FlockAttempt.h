#pragma once

#include <cerrno>
#include <sys/file.h>

namespace platform {

// How a lock asked for without waiting went.
enum class FlockAttempt {
    Taken,         // this descriptor holds it
    HeldElsewhere, // another open file holds a lock that excludes it
    Unsupported,   // the file system keeps no locks (ENOLCK, EOPNOTSUPP)
    Failed,        // any other error, in errno
};

// flock(fd, kind | LOCK_NB), sorted. Callers treat Unsupported as unlocked,
// as on a Windows share without share modes, and tell it once.
inline FlockAttempt TryFlock(int fd, int kind) {
    if (::flock(fd, kind | LOCK_NB) == 0)
        return FlockAttempt::Taken;
    if (errno == EWOULDBLOCK)
        return FlockAttempt::HeldElsewhere;
    if (errno == ENOLCK || errno == EOPNOTSUPP)
        return FlockAttempt::Unsupported;
    return FlockAttempt::Failed;
}

} // namespace platform
