/*
 * Mounts a size-limited tmpfs on a folder inside a mount namespace private to the calling thread,
 * and undoes it on destruction. The constructor saves the thread's namespace and working folder,
 * unshares, makes every mount private, then mounts; the first failing step records its reason in
 * problem_ and stops. The destructor unmounts, then returns to the saved namespace and folder,
 * only printing failures.
 */
#include "tests/transfer/PrivateTmpfs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testing_support {

namespace {

std::string Failed(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

PrivateTmpfs::PrivateTmpfs(const std::string& folder, std::size_t bytes, bool readOnly)
    : folder_(folder) {
    if (::geteuid() != 0) {
        problem_ = "mounting a tmpfs needs root";
        return;
    }
    // Saved so the destructor can setns back; the per-thread path matches unshare acting on this
    // thread alone.
    previousNamespace_.reset(::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC));
    if (!previousNamespace_) {
        problem_ = Failed("open /proc/thread-self/ns/mnt");
        return;
    }
    currentFolder_.reset(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!currentFolder_) {
        problem_ = Failed("open the current folder");
        // Reset so the destructor does not try to return to a namespace the thread never left.
        previousNamespace_.reset();
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0) {
        problem_ = Failed("unshare(CLONE_NEWNS)");
        previousNamespace_.reset();
        return;
    }
    // Nothing mounted here reaches the namespace we came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        problem_ = Failed("making / private");
        return;
    }
    // For 65536 bytes this gives "size=65536,mode=0755".
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    const unsigned long flags =
        MS_NOSUID | MS_NODEV | (readOnly ? static_cast<unsigned long>(MS_RDONLY) : 0UL);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", flags, options.c_str()) != 0) {
        problem_ = Failed(("mounting a tmpfs on " + folder_).c_str());
        return;
    }
    mounted_ = true;
}

PrivateTmpfs::~PrivateTmpfs() {
    // MNT_DETACH unmounts lazily, so files still open on the tmpfs do not block it.
    if (mounted_ && ::umount2(folder_.c_str(), MNT_DETACH) != 0)
        std::fprintf(stderr, "unmounting %s failed: %s\n", folder_.c_str(), std::strerror(errno));
    if (!previousNamespace_)
        return;
    if (::setns(previousNamespace_.get(), CLONE_NEWNS) != 0)
        std::fprintf(stderr, "going back to the first mount namespace failed: %s\n",
                     std::strerror(errno));
    else if (::fchdir(currentFolder_.get()) != 0)
        std::fprintf(stderr, "going back to the current folder failed: %s\n", std::strerror(errno));
}

} // namespace testing_support
