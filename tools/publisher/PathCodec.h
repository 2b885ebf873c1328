#pragma once

#include <string>
#include <string_view>

namespace publisher {

// Decodes %XX escapes; a malformed escape is kept as it is.
std::string DecodePercent(std::string_view text);

// Escapes every byte of a URL path but letters, digits, "-._~" and "/".
std::string EncodePercent(std::string_view path);

} // namespace publisher
