#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace fetchlet {

// The "crc" attribute of a launcher file list entry: a hexadecimal number of
// at most 32 bits, read like wcstoul with base 16 (leading white space, a sign
// and a "0x" prefix allowed); the whole text must be the number. nullopt when
// it is empty, holds anything else or does not fit 32 bits.
std::optional<std::uint32_t> ParseCrcText(std::string_view text);

} // namespace fetchlet
