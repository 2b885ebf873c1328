#pragma once

// The environment of a child process whose flock is that of another file
// system (FlockStandIn.cpp): preloaded before the sanitizers' runtime, which
// is told to accept that.

#include <cstdlib>
#include <string>
#include <vector>

namespace flockstandin {

// NAME=value lines, to replace the inherited ones; `mode` is one of the
// FLOCK_STANDIN modes ("nfs", "enolck", "eopnotsupp").
inline std::vector<std::string> Environment(const std::string& mode) {
    const char* inherited = std::getenv("ASAN_OPTIONS");
    std::string asanOptions =
        inherited != nullptr && *inherited != '\0' ? std::string(inherited) + ":" : std::string();
    asanOptions += "verify_asan_link_order=0";
    return {std::string("LD_PRELOAD=") + FLOCK_STANDIN_LIBRARY, "FLOCK_STANDIN=" + mode,
            "ASAN_OPTIONS=" + asanOptions};
}

} // namespace flockstandin
