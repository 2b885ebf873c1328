#pragma once

#include <string>
#include <string_view>

namespace platform {

// The proxy variables of the environment (http_proxy, https_proxy, all_proxy,
// no_proxy and their upper-case forms where libcurl reads those), read once.
// libcurl would read them again for every connection, on the thread that
// downloads; glibc's getenv is not safe there while another thread of the
// program changes the environment (the web engine does as it starts). A
// request of the "preconfigured" kind hands libcurl these values instead.
class EnvironmentProxies {
public:
    // Reads the variables now, on the calling thread.
    static EnvironmentProxies Read();

    // The proxy for a URL of `scheme` ("http" or "https"), as libcurl picks it
    // from the environment; empty for a direct connection.
    const std::string& For(std::string_view scheme) const;
    // The hosts reached without the proxy, in libcurl's form.
    const std::string& NoProxy() const { return noProxy_; }

private:
    std::string http_;
    std::string https_;
    std::string all_;
    std::string noProxy_;
};

} // namespace platform
