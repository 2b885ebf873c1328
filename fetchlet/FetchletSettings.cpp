/*
 * Resolves the program's settings: the information server URL is the built value unless a test
 * build finds a non-empty environment variable, and the launch token comes from the app kit.
 */
#include "fetchlet/FetchletSettings.h"

#include "appkit/LaunchToken.h"

#include <cstdlib>

namespace fetchlet {

namespace {

std::string Setting(const char* variable, const char* built, bool fromEnvironment) {
    if (fromEnvironment) {
        // An unset or empty variable falls back to the built value.
        if (const char* value = std::getenv(variable); value && *value)
            return value;
    }
    return built;
}

#ifdef TAVRO_TEST_BUILD
constexpr bool kServerFromEnvironment = true;
#else
constexpr bool kServerFromEnvironment = false;
#endif

} // namespace

std::string InformationServerUrl() {
    return Setting("TAVRO_INFO_SERVER_URL", TAVRO_INFO_SERVER_URL, kServerFromEnvironment);
}

std::string LaunchToken() {
    return tavro::LaunchToken();
}

} // namespace fetchlet
