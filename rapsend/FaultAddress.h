#pragma once

#include <string>
#include <string_view>

namespace rapsend {

// The fault address of a crash report: the 8 bytes after the first
// "Fault address:  " (fewer when the report ends sooner), else "UNKNOWN".
std::string FindFaultAddress(std::string_view contents);

} // namespace rapsend
