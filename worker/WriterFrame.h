#pragma once

#include "worker/WriterMessage.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace writer {

// Builds one frame: the length, the message type and the fields appended in
// order, all little-endian; a string goes as its u32 byte count and its bytes.
class WriterFrame {
public:
    explicit WriterFrame(Message type);

    WriterFrame& U8(std::uint8_t value);
    WriterFrame& U32(std::uint32_t value);
    WriterFrame& I32(std::int32_t value);
    WriterFrame& I64(std::int64_t value);
    WriterFrame& F32(float value);
    WriterFrame& F64(double value);
    WriterFrame& String(std::string_view text);

    // The whole frame, ready to write.
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    void Append(std::uint64_t value, int size);
    void UpdateLength();

    std::vector<std::uint8_t> bytes_;
};

// Writes all of `frame` to `fd`, going on after a signal; false (with errno)
// when the other end has gone or the write failed. A socket that has lost
// its reader gives an error, never SIGPIPE.
bool WriteFrame(int fd, const std::vector<std::uint8_t>& frame);

} // namespace writer
