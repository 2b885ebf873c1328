/*
 * Turns one non-blocking flock attempt into a yes or no for exclusive and shared locks. Hard
 * failures are logged, and a file system that keeps no locks is treated as locked.
 */
#include "pakmodule/src/FileLock.h"

#include "pakmodule/src/Log.h"
#include "platform/FlockAttempt.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/file.h>

namespace pakmodule {

namespace {

// Shared by every call in the process, so the warning about lockless file systems is logged at
// most once.
std::atomic<bool> unlockedToldOnce{false};

bool TryLock(int fd, int kind, const std::string& path, Log& log) {
    const platform::FlockAttempt attempt = platform::TryFlock(fd, kind);
    // errno is saved straight after the attempt, before logging can change it.
    const int reason = errno;
    switch (attempt) {
    case platform::FlockAttempt::Taken:
        return true;
    case platform::FlockAttempt::HeldElsewhere:
        return false;
    case platform::FlockAttempt::Failed:
        log.LogF("%s cannot be locked: %s", path.c_str(), std::strerror(reason));
        return false;
    case platform::FlockAttempt::Unsupported:
        break;
    }
    if (!unlockedToldOnce.exchange(true))
        log.LogF("%s: its file system keeps no file locks (%s); archives there are opened "
                 "without them, and nothing keeps two programs from changing one at once",
                 path.c_str(), std::strerror(reason));
    // Unsupported locking counts as taken, so the archive can still be opened there.
    return true;
}

} // namespace

bool FileLock::TryExclusive(int fd, const std::string& path, Log& log) {
    return TryLock(fd, LOCK_EX, path, log);
}

bool FileLock::TryShared(int fd, const std::string& path, Log& log) {
    return TryLock(fd, LOCK_SH, path, log);
}

} // namespace pakmodule
