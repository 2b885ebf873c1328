/*
 * Finds the fault address in a crash report's text by searching for a marker; the text found is
 * returned unchecked.
 */
#include "rapsend/FaultAddress.h"

namespace rapsend {

std::string FindFaultAddress(std::string_view contents) {
    constexpr std::string_view marker = "Fault address:  ";
    constexpr std::size_t addressLength = 8;
    const std::size_t at = contents.find(marker);
    if (at == std::string_view::npos)
        return "UNKNOWN";
    return std::string(contents.substr(at + marker.size(), addressLength));
}

} // namespace rapsend
