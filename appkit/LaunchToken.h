#pragma once

// The launch token: six ASCII characters that the mini downloader passes to
// the launcher as its first argument, and that the launcher and the installer
// compare their first argument with. Plain C++ so that the mini downloader can
// use it without Qt: link the CMake target `tavro_launch_token`.

#include <cstdlib>

namespace tavro {

// The build's token; a test or demo build takes TAVRO_LAUNCH_TOKEN from the
// environment when it is set and not empty.
inline const char* LaunchToken() {
#ifdef TAVRO_LAUNCH_TOKEN_FROM_ENVIRONMENT
    const char* fromEnvironment = std::getenv("TAVRO_LAUNCH_TOKEN");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        return fromEnvironment;
#endif
    return TAVRO_LAUNCH_TOKEN_VALUE;
}

} // namespace tavro
