#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace testing_support {

// Whole-file reads and writes for checking downloads.
std::optional<std::string> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// Bytes that differ from download to download content: a fixed pseudo-random sequence.
std::string PatternBytes(std::size_t size, std::uint32_t seed);
std::uint32_t Crc32(const std::string& bytes);

} // namespace testing_support
