/*
 * Builds frames in a growing byte vector: 4 length bytes, the type byte, then the fields. Each
 * appending method rewrites the length, so Bytes() holds a complete frame after every call.
 * WriteFrame then sends those bytes, on a socket or any other descriptor.
 */
#include "worker/WriterFrame.h"

#include <bit>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace writer {

WriterFrame::WriterFrame(Message type) {
    // Reserves the length's 4 bytes, then adds the type; the length is 1 at this point.
    bytes_.resize(4);
    bytes_.push_back(static_cast<std::uint8_t>(type));
    UpdateLength();
}

// Lowest byte first: a U32 of 0x01020304 appends 04 03 02 01.
void WriterFrame::Append(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    UpdateLength();
}

void WriterFrame::UpdateLength() {
    // The length excludes its own 4 bytes. For a Begin frame with two u8 fields it is 3: the type
    // and two bytes.
    const std::uint64_t length = bytes_.size() - 4;
    for (int i = 0; i < 4; ++i)
        bytes_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
}

WriterFrame& WriterFrame::U8(std::uint8_t value) {
    Append(value, 1);
    return *this;
}
WriterFrame& WriterFrame::U32(std::uint32_t value) {
    Append(value, 4);
    return *this;
}
WriterFrame& WriterFrame::I32(std::int32_t value) {
    Append(static_cast<std::uint32_t>(value), 4);
    return *this;
}
WriterFrame& WriterFrame::I64(std::int64_t value) {
    Append(static_cast<std::uint64_t>(value), 8);
    return *this;
}
WriterFrame& WriterFrame::F32(float value) {
    Append(std::bit_cast<std::uint32_t>(value), 4);
    return *this;
}
WriterFrame& WriterFrame::F64(double value) {
    Append(std::bit_cast<std::uint64_t>(value), 8);
    return *this;
}
WriterFrame& WriterFrame::String(std::string_view text) {
    // Writes the byte count before the text: "ab" appends 02 00 00 00 61 62.
    Append(text.size(), 4);
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    UpdateLength();
    return *this;
}

bool WriteFrame(int fd, const std::vector<std::uint8_t>& frame) {
    std::size_t done = 0;
    while (done < frame.size()) {
        // MSG_NOSIGNAL turns a lost reader into EPIPE. For a descriptor that is not a socket, the
        // plain write below is used instead.
        ssize_t written = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK)
            written = ::write(fd, frame.data() + done, frame.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A return of 0 is treated as failure, so the loop cannot spin without progress.
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace writer
