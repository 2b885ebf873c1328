#pragma once

#include <cstdint>

namespace platform {

// The WinINet last-error code a caller sees for a libcurl failure: a transfer
// result (CURLcode) or a URL parse result (CURLUcode).
std::uint32_t InetErrorFromTransfer(int curlCode);
std::uint32_t InetErrorFromUrl(int curlUrlCode);

} // namespace platform
