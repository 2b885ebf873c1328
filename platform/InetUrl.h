#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Percent-encodes the bytes libcurl refuses raw in a URL: blanks, control
// bytes and bytes of 0x80 and above. Everything else is kept as given.
std::string EncodeUrlBytes(std::string_view url);

// Makes an absolute http or https URL of `url`, resolved against `base` when
// `base` is not empty (a redirect's Location). Returns ERROR_SUCCESS and the URL
// in `absolute`, or the WinINet error: 12005 for a malformed URL (and when
// libcurl cannot be loaded), 12006 for a scheme other than http and https.
std::uint32_t ResolveHttpUrl(std::string_view url, const std::string& base, std::string& absolute);

} // namespace platform
