/*
 * Decodes a frame's fields in the layout WriterFrame writes: little-endian integers of fixed
 * width, and strings as a u32 count followed by their bytes. Each read consumes from the front of
 * rest_. A shortfall sets ok_ to false, which makes every later read fail as well.
 */
#include "worker/WriterFields.h"

#include <bit>

namespace writer {

// Assembles the bytes lowest first. For example, 01 02 with size 2 gives 0x0201, which is 513.
// Once ok_ is false, nothing more is consumed.
bool WriterFields::Take(std::uint64_t& value, std::size_t size) {
    if (!ok_ || rest_.size() < size)
        return ok_ = false;
    value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint64_t>(rest_[i]) << (8 * i);
    rest_ = rest_.subspan(size);
    return true;
}

bool WriterFields::U8(std::uint8_t& value) {
    std::uint64_t raw = 0;
    if (!Take(raw, 1))
        return false;
    value = static_cast<std::uint8_t>(raw);
    return true;
}

bool WriterFields::U32(std::uint32_t& value) {
    std::uint64_t raw = 0;
    if (!Take(raw, 4))
        return false;
    value = static_cast<std::uint32_t>(raw);
    return true;
}

// Reinterprets the u32 bits, so FF FF FF FF decodes as -1.
bool WriterFields::I32(std::int32_t& value) {
    std::uint32_t raw = 0;
    if (!U32(raw))
        return false;
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool WriterFields::I64(std::int64_t& value) {
    std::uint64_t raw = 0;
    if (!Take(raw, 8))
        return false;
    value = static_cast<std::int64_t>(raw);
    return true;
}

bool WriterFields::F32(float& value) {
    std::uint32_t raw = 0;
    if (!U32(raw))
        return false;
    value = std::bit_cast<float>(raw);
    return true;
}

bool WriterFields::F64(double& value) {
    std::uint64_t raw = 0;
    if (!Take(raw, 8))
        return false;
    value = std::bit_cast<double>(raw);
    return true;
}

bool WriterFields::String(std::string& text) {
    std::uint32_t size = 0;
    if (!U32(size))
        return false;
    // A declared size above the bytes left fails before anything is copied, so a large count
    // allocates nothing.
    if (rest_.size() < size)
        return ok_ = false;
    text.assign(rest_.begin(), rest_.begin() + size);
    rest_ = rest_.subspan(size);
    return true;
}

} // namespace writer
