/*
 * Builds and reads the eight-byte resume tail: the CRC in bytes 0–3 and the marker in bytes 4–7,
 * each stored low byte first by the two helpers.
 */
#include "transfer/ResumeTail.h"

namespace {

void PutLittleEndian(unsigned char* to, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        to[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

std::uint32_t GetLittleEndian(const unsigned char* from) {
    std::uint32_t value = 0;
    // Reads from the highest byte down, so the bytes 0D 0C 0B 0A give 0x0A0B0C0D.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | from[i];
    }
    return value;
}

} // namespace

ResumeTail ResumeTail::ForCrc(std::uint32_t crc) {
    Bytes bytes{};
    PutLittleEndian(bytes.data(), crc);
    PutLittleEndian(bytes.data() + 4, kMarker);
    return ResumeTail(bytes);
}

std::optional<ResumeTail> ResumeTail::FromBytes(const Bytes& bytes) {
    if (GetLittleEndian(bytes.data() + 4) != kMarker) {
        return std::nullopt;
    }
    return ResumeTail(bytes);
}

std::uint32_t ResumeTail::Crc() const {
    return GetLittleEndian(bytes_.data());
}
