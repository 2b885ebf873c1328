#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace writer {

// Reads the fields of one received frame in order. Each read answers false,
// and every later one too, when the bytes left are too few; a message decodes
// only when its reads succeed and AtEnd() holds: its fields used exactly its
// bytes.
class WriterFields {
public:
    explicit WriterFields(std::span<const std::uint8_t> fields) : rest_(fields) {}

    bool U8(std::uint8_t& value);
    bool U32(std::uint32_t& value);
    bool I32(std::int32_t& value);
    bool I64(std::int64_t& value);
    bool F32(float& value);
    bool F64(double& value);
    bool String(std::string& text);

    bool AtEnd() const { return ok_ && rest_.empty(); }

private:
    bool Take(std::uint64_t& value, std::size_t size);

    std::span<const std::uint8_t> rest_;
    bool ok_ = true;
};

} // namespace writer
