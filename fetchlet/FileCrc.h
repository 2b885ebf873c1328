#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fetchlet {

// The CRC-32 (zlib's) of a whole file, read through one 10 MiB buffer.
// nullopt with the error text in `error` when it cannot be opened or read.
std::optional<std::uint32_t> FileCrc32(const std::string& path, std::string& error);

} // namespace fetchlet
