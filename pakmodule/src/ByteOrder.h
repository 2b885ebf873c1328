/*
 * Reads and writes 16-, 32- and 64-bit unsigned numbers as little-endian bytes, least significant
 * byte first, either in raw buffers or appended to strings. The 64-bit forms are built from two
 * 32-bit halves, low half first.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pakmodule {

// Little-endian numbers inside byte buffers, as the zip format stores them.
inline std::uint16_t ReadLe16(const unsigned char* p) {
    // The bytes are promoted to int before the shift, then cast back to 16 bits.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t ReadLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint64_t ReadLe64(const unsigned char* p) {
    // The low four bytes give the low half, so 0x0102030405060708 is read from the bytes 08 07 06
    // 05 04 03 02 01.
    return static_cast<std::uint64_t>(ReadLe32(p)) | static_cast<std::uint64_t>(ReadLe32(p + 4))
                                                         << 32;
}

inline void WriteLe16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void WriteLe32(unsigned char* p, std::uint32_t v) {
    // Each shift moves the next byte down and the cast keeps only the low 8 bits: 0x12345678 is
    // written as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void WriteLe64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Appends little-endian numbers to a byte string.
inline void AppendLe16(std::string& out, std::uint16_t v) {
    unsigned char b[2];
    WriteLe16(b, v);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
}

inline void AppendLe32(std::string& out, std::uint32_t v) {
    unsigned char b[4];
    WriteLe32(b, v);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
}

inline void AppendLe64(std::string& out, std::uint64_t v) {
    unsigned char b[8];
    WriteLe64(b, v);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
}

} // namespace pakmodule
