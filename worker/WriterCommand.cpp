/*
 * Encodes and decodes the commands of the writer protocol as typed frames. ShapeOf maps each
 * command type to one of four field layouts: no fields, one boolean byte, a mode byte followed by
 * a first-run boolean, or a 32-bit answer. Frame writes those fields, and Decode reads them back
 * while rejecting unknown types, out-of-range bytes and trailing data. WriterCommandReader reads
 * frames from a file descriptor one at a time and stops for good at the first frame that fails or
 * does not decode, keeping the reason.
 */
#include "worker/WriterCommand.h"

#include "worker/WriterFields.h"
#include "worker/WriterFrame.h"
#include "worker/WriterFrameReader.h"

namespace writer {

namespace {

enum class Shape { None, Flag, Begin, Answer };

// The fields each command carries; none for a type that is no command.
std::optional<Shape> ShapeOf(Message type) {
    switch (type) {
    case Message::Pause:
    case Message::Unpause:
    case Message::Abort:
    case Message::RemoveLauncherDir:
    case Message::FetchMiniDownloader:
        return Shape::None;
    case Message::UpdateLauncherFiles:
    case Message::SpeedDown:
    case Message::TorrentInfoView:
    case Message::TorrentPeerView:
    case Message::SaveTorrentSettings:
    case Message::LoadTorrentSettings:
        return Shape::Flag;
    case Message::Begin:
        return Shape::Begin;
    case Message::Answer:
        return Shape::Answer;
    default:
        return std::nullopt;
    }
}

bool ReadBool(WriterFields& fields, bool& value) {
    std::uint8_t raw = 0;
    // Only 0 and 1 are accepted; a byte of 2 or more rejects the command.
    if (!fields.U8(raw) || raw > 1)
        return false;
    value = raw == 1;
    return true;
}

} // namespace

std::vector<std::uint8_t> WriterCommand::Frame() const {
    WriterFrame frame(type);
    // A type that is no command is framed with its type alone and no fields.
    switch (ShapeOf(type).value_or(Shape::None)) {
    case Shape::None:
        break;
    case Shape::Flag:
        frame.U8(on ? 1 : 0);
        break;
    case Shape::Begin:
        // The mode byte comes before the first-run byte, the same order in which Decode reads
        // them.
        frame.U8(mode).U8(firstRun ? 1 : 0);
        break;
    case Shape::Answer:
        frame.U32(answer);
        break;
    }
    return frame.Bytes();
}

std::optional<WriterCommand> WriterCommand::Decode(Message type,
                                                   std::span<const std::uint8_t> bytes) {
    const std::optional<Shape> shape = ShapeOf(type);
    if (!shape)
        return std::nullopt;
    WriterCommand command;
    command.type = type;
    WriterFields fields(bytes);
    bool read = true;
    switch (*shape) {
    case Shape::None:
        break;
    case Shape::Flag:
        read = ReadBool(fields, command.on);
        break;
    case Shape::Begin:
        // A mode above 2 is rejected, and the first-run byte is read only after the mode passed.
        read = fields.U8(command.mode) && command.mode <= 2 && ReadBool(fields, command.firstRun);
        break;
    case Shape::Answer:
        read = fields.U32(command.answer);
        break;
    }
    // Leftover bytes also reject the command; for example, a Pause that carries one field byte
    // fails here.
    if (!read || !fields.AtEnd())
        return std::nullopt;
    return command;
}

WriterCommandReader::WriterCommandReader(int fd) : fd_(fd) {}

std::optional<WriterCommand> WriterCommandReader::Next() {
    if (ended_)
        return std::nullopt;
    // Each call builds a new frame reader on the same descriptor, with payloads capped at
    // kMaxCommandPayload.
    ReceivedFrame frame = WriterFrameReader(fd_, kMaxCommandPayload).Next();
    if (frame.ok()) {
        if (std::optional<WriterCommand> command = WriterCommand::Decode(frame.type, frame.fields))
            return command;
        // A frame that was read correctly but does not decode gets a reason naming its type and
        // field length.
        frame.reason = "a message of type " + std::to_string(static_cast<int>(frame.type)) +
                       " with " + std::to_string(frame.fields.size()) +
                       " bytes of fields is no command";
    }
    // Once ended, every later call returns nothing, and endReason_ keeps the reason of the first
    // failure.
    ended_ = true;
    endReason_ = frame.reason;
    return std::nullopt;
}

} // namespace writer
