// Helper program for the libcurl loading test. Starts an HTTP session twice and
// resolves a URL, and writes one line per step to standard output:
//   before loaded|absent    libcurl mapped before the first session
//   open <error>            InternetOpenA's last error, 0 on success (twice)
//   after loaded|absent     libcurl mapped after the sessions
//   url <error>             ResolveHttpUrl's result for a valid URL
#include "platform/Inet.h"
#include "platform/InetUrl.h"

#include <cstdio>
#include <cstring>
#include <link.h>
#include <string>

namespace {

bool CurlMapped() {
    bool found = false;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libcurl.so")) {
                *static_cast<bool*>(data) = true;
            }
            return 0;
        },
        &found);
    return found;
}

void PrintMapped(const char* when) {
    std::printf("%s %s\n", when, CurlMapped() ? "loaded" : "absent");
}

void OpenSession() {
    const platform::InetHandlePtr session(
        platform::InternetOpenA("probe", platform::INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    std::printf("open %u\n", session ? 0u : platform::InetGetLastError());
}

} // namespace

int main() {
    PrintMapped("before");
    OpenSession();
    OpenSession();
    PrintMapped("after");
    std::string absolute;
    std::printf("url %u\n", platform::ResolveHttpUrl("http://127.0.0.1/a.bin", "", absolute));
    return 0;
}
