#include "platform/EnvironmentProxies.h"

#include <cstdlib>

namespace platform {
namespace {

// The first of the variables that is set and not empty, as libcurl takes it.
std::string FirstSet(std::initializer_list<const char*> names) {
    for (const char* const name : names) {
        if (const char* const value = std::getenv(name); value && *value)
            return value;
    }
    return {};
}

} // namespace

EnvironmentProxies EnvironmentProxies::Read() {
    EnvironmentProxies proxies;
    // Only the lower-case form for plain http: a web server sets HTTP_PROXY
    // from a client's "Proxy:" header for the programs it runs.
    proxies.http_ = FirstSet({"http_proxy"});
    proxies.https_ = FirstSet({"https_proxy", "HTTPS_PROXY"});
    proxies.all_ = FirstSet({"all_proxy", "ALL_PROXY"});
    proxies.noProxy_ = FirstSet({"no_proxy", "NO_PROXY"});
    return proxies;
}

const std::string& EnvironmentProxies::For(std::string_view scheme) const {
    const std::string& own = scheme == "https" ? https_ : http_;
    return own.empty() ? all_ : own;
}

} // namespace platform
