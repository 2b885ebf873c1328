/*
 * Compiled only with PAKMODULE_CRASH_POINTS. Each target is read once from the environment and its
 * passes are counted, and the process is killed or stopped at the chosen pass.
 */
#include "pakmodule/src/CrashPoint.h"

#ifdef PAKMODULE_CRASH_POINTS

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace pakmodule {

namespace {

struct Target {
    std::string name;
    unsigned long pass = 1;
};

Target Armed(const char* variable) {
    Target armed;
    const char* value = std::getenv(variable);
    if (value == nullptr)
        return armed;
    armed.name = value;
    // "entry@3" splits into the name "entry" and pass 3; without '@' the pass stays 1.
    const std::size_t at = armed.name.find('@');
    if (at != std::string::npos) {
        armed.pass = std::strtoul(armed.name.c_str() + at + 1, nullptr, 10);
        armed.name.resize(at);
    }
    return armed;
}

bool Reached(const Target& target, std::atomic<unsigned long>& passes, const char* name) {
    // The counter advances only for the matching name, so only that place's passes are counted.
    // Being atomic, it gives each pass its own count across threads.
    return !target.name.empty() && target.name == name && ++passes == target.pass;
}

// True when this pass of `name` is the one to die at.
bool Reached(const char* name) {
    // A function-local static, so the environment is read once, at the first call.
    static const Target target = Armed("PAKMODULE_CRASH_AT");
    static std::atomic<unsigned long> passes{0};
    return Reached(target, passes, name);
}

// True when this pass of `name` is the one to stop at.
bool StopReached(const char* name) {
    static const Target target = Armed("PAKMODULE_STOP_AT");
    static std::atomic<unsigned long> passes{0};
    return Reached(target, passes, name);
}

[[noreturn]] void Die() {
    ::kill(::getpid(), SIGKILL);
    std::abort(); // not reached
}

} // namespace

void CrashPoint::Pass(const char* name) {
    if (Reached(name))
        Die();
    if (StopReached(name))
        ::raise(SIGSTOP);
}

bool CrashPoint::WriteAt(const char* name, int fd, const void* data, std::size_t count,
                         std::uint64_t offset) {
    if (Reached(name)) {
        // Only half of the bytes are written first: a 144-byte journal gets 72 bytes, which leaves
        // a torn file for recovery to meet.
        pakmodule::WriteAt(fd, data, count / 2, offset);
        Die();
    }
    const bool written = pakmodule::WriteAt(fd, data, count, offset);
    // The stop happens after the full write, so the bytes are in the file while the process is
    // held.
    if (StopReached(name))
        ::raise(SIGSTOP);
    return written;
}

} // namespace pakmodule

#endif
