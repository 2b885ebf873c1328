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

const Target& Armed() {
    static const Target target = [] {
        Target armed;
        const char* value = std::getenv("PAKMODULE_CRASH_AT");
        if (value == nullptr)
            return armed;
        armed.name = value;
        const std::size_t at = armed.name.find('@');
        if (at != std::string::npos) {
            armed.pass = std::strtoul(armed.name.c_str() + at + 1, nullptr, 10);
            armed.name.resize(at);
        }
        return armed;
    }();
    return target;
}

// True when this pass of `name` is the one to stop at.
bool Reached(const char* name) {
    static std::atomic<unsigned long> passes{0};
    const Target& target = Armed();
    return !target.name.empty() && target.name == name && ++passes == target.pass;
}

[[noreturn]] void Die() {
    ::kill(::getpid(), SIGKILL);
    std::abort(); // not reached
}

} // namespace

void CrashPoint::Pass(const char* name) {
    if (Reached(name))
        Die();
}

bool CrashPoint::WriteAt(const char* name, int fd, const void* data, std::size_t count,
                         std::uint64_t offset) {
    if (!Reached(name))
        return pakmodule::WriteAt(fd, data, count, offset);
    pakmodule::WriteAt(fd, data, count / 2, offset);
    Die();
}

} // namespace pakmodule

#endif
