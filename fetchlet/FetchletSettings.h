#pragma once

#include <string>

namespace fetchlet {

// The information server's base URL (ends with "/"), a setting of the build;
// a test build takes TAVRO_INFO_SERVER_URL from the environment when set.
std::string InformationServerUrl();

// The launch token handed to the launcher as its first argument, a setting of
// the build; a test build takes TAVRO_LAUNCH_TOKEN from the environment when set.
std::string LaunchToken();

} // namespace fetchlet
