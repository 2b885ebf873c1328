/*
 * Under an effective uid of root, sets umask 022 so new files and folders get no group or other
 * write bits.
 */
#include "platform/RootStart.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void PrepareRootStart() {
    if (::geteuid() == 0)
        ::umask(022);
}

} // namespace platform
