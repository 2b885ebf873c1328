#pragma once

#include "worker/WriterMessage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writer {

// One frame as read from the other side, or why none came.
struct ReceivedFrame {
    enum Status {
        Frame,     // a whole frame: `type` and `fields`
        End,       // the other side closed between frames
        Truncated, // it closed within a frame
        Oversized, // the length is above the reader's bound (or 0: no type)
        Failed,    // the read failed
    };
    Status status = Failed;
    Message type{};
    std::vector<std::uint8_t> fields;
    std::string reason; // all but Frame: what happened, for the log

    bool ok() const { return status == Frame; }
};

// Reads frames from a descriptor, blocking, one at a time. A length above
// `maxPayload` is refused before anything more is read, so no frame makes
// the reader hold more than that.
class WriterFrameReader {
public:
    WriterFrameReader(int fd, std::uint32_t maxPayload) : fd_(fd), maxPayload_(maxPayload) {}

    ReceivedFrame Next();

private:
    // Reads exactly `size` bytes: the count read before the end or an error.
    std::size_t ReadFully(std::uint8_t* data, std::size_t size, int* error);

    const int fd_;
    const std::uint32_t maxPayload_;
};

} // namespace writer
