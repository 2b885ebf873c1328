#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The eight bytes a cancelled download leaves at the end of its partial file:
// the expected CRC-32 of the complete file, then the marker 0x0A0B0C0D, both
// 32-bit little-endian. A later download that finds them continues at
// (file size - 8), writing over the tail.
class ResumeTail {
public:
    static constexpr std::uint32_t kMarker = 0x0A0B0C0D;
    static constexpr std::size_t kSize = 8;
    using Bytes = std::array<unsigned char, kSize>;

    ResumeTail() = default;
    // The tail for a file whose complete CRC-32 is `crc` (0 when none is known).
    static ResumeTail ForCrc(std::uint32_t crc);
    // The eight bytes as they stand at the end of a file; nullopt without the marker.
    static std::optional<ResumeTail> FromBytes(const Bytes& bytes);

    std::uint32_t Crc() const;
    const Bytes& GetBytes() const { return bytes_; }

private:
    explicit ResumeTail(const Bytes& bytes) : bytes_(bytes) {}

    Bytes bytes_{};
};
