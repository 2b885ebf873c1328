#pragma once

#include "pakmodule/src/FileIo.h"

#include <cstddef>
#include <cstdint>

namespace pakmodule {

// Named places of an archive update where a test build of the module
// (PAKMODULE_CRASH_POINTS) kills its own process with SIGKILL, as a killed
// program or a power cut would stop it. The environment variable
// PAKMODULE_CRASH_AT names the place, optionally with the pass at which to
// stop ("entry@3" stops at the third pass). At a write, the first half of
// the bytes reaches the file before the process dies. PAKMODULE_STOP_AT
// names a place the same way where the process instead stops itself
// (SIGSTOP) after a write is complete, holding what it holds, until it is
// continued: another program can then meet the update halfway. In every
// other build a place costs nothing and a write is a plain WriteAt.
class CrashPoint {
public:
#ifdef PAKMODULE_CRASH_POINTS
    static void Pass(const char* name);
    static bool WriteAt(const char* name, int fd, const void* data, std::size_t count,
                        std::uint64_t offset);
#else
    static void Pass(const char*) {}
    static bool WriteAt(const char*, int fd, const void* data, std::size_t count,
                        std::uint64_t offset) {
        return pakmodule::WriteAt(fd, data, count, offset);
    }
#endif
};

} // namespace pakmodule
