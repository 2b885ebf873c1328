/*
 * Reads one length-prefixed frame at a time from a blocking descriptor. Next reads the 4-byte
 * length, checks it against the reader's bound, then reads exactly that many bytes. ReadFully
 * reports how far it got, and that count sorts the outcome: a clean end between frames, a
 * truncation within one, or a failed read.
 */
#include "worker/WriterFrameReader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace writer {

// Stops at end of file (read returns 0) or a real error, and returns the bytes read so far. *error
// stays 0 unless read failed.
std::size_t WriterFrameReader::ReadFully(std::uint8_t* data, std::size_t size, int* error) {
    std::size_t done = 0;
    *error = 0;
    while (done < size) {
        const ssize_t got = ::read(fd_, data + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            *error = errno;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

ReceivedFrame WriterFrameReader::Next() {
    ReceivedFrame frame;
    auto fail = [&frame](ReceivedFrame::Status status, std::string reason) {
        frame.status = status;
        frame.reason = std::move(reason);
        return frame;
    };
    // The other side's end, or a failed read: a close is clean only before
    // the first byte of a frame.
    auto ended = [&](int error, bool cleanClose, const char* what) {
        // A read error takes precedence over how many bytes had arrived.
        if (error != 0)
            return fail(ReceivedFrame::Failed,
                        std::string("cannot read ") + what + ": " + std::strerror(error));
        if (cleanClose)
            return fail(ReceivedFrame::End, "the other side closed");
        return fail(ReceivedFrame::Truncated, std::string("the other side closed within ") + what);
    };

    std::uint8_t header[4];
    int error = 0;
    std::size_t got = ReadFully(header, sizeof header, &error);
    if (got != sizeof header)
        return ended(error, got == 0, "a frame length");
    // Little-endian: the bytes 05 00 00 00 give 5.
    const std::uint32_t length =
        static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
        static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
    // A length of 0 has no type byte. A length above the bound is refused before any buffer is
    // allocated.
    if (length == 0 || length > maxPayload_)
        return fail(ReceivedFrame::Oversized, "a frame of " + std::to_string(length) +
                                                  " bytes (at most " + std::to_string(maxPayload_) +
                                                  ")");
    std::vector<std::uint8_t> payload(length);
    got = ReadFully(payload.data(), length, &error);
    // Any short payload counts as truncated, even a short read that came before an error.
    if (got != length)
        return ended(error, false, "a frame");
    frame.status = ReceivedFrame::Frame;
    // The type byte is cast without checking, so callers must check it against the messages they
    // expect.
    frame.type = static_cast<Message>(payload[0]);
    frame.fields.assign(payload.begin() + 1, payload.end());
    return frame;
}

} // namespace writer
