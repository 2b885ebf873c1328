#pragma once

#include <string>
#include <string_view>

namespace publisher {

// Decodes %XX escapes; a malformed escape is kept as it is.
std::string DecodePercent(std::string_view text);

} // namespace publisher
