/*
 * Whole-file helpers for the download tests: a read that yields nullopt when the file cannot be
 * opened, a truncating write that throws on failure, bytes drawn from a seed, and zlib's CRC-32.
 */
#include "tests/transfer/FileBytes.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testing_support {

std::optional<std::string> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush makes a failed write show in the stream state; writing to a full device throws
    // here.
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string PatternBytes(std::size_t size, std::uint32_t seed) {
    // std::mt19937 is fully specified by the standard, so a seed gives the same bytes on every
    // platform.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        // Each byte is the low 8 bits of one 32-bit draw.
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

std::uint32_t Crc32(const std::string& bytes) {
    // The CRC starts from 0; the size is cast to zlib's uInt.
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

} // namespace testing_support
