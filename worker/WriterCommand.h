#pragma once

#include "worker/WriterMessage.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace writer {

// One message of the player to the writer. Only these decode: each type has
// its exact fields, and a frame of any other size is not a command.
struct WriterCommand {
    Message type = Message::Abort;
    std::uint8_t mode = 0;    // Begin: LauncherThread's run mode
    bool firstRun = false;    // Begin: the game's first run on this computer
    bool on = false;          // SpeedDown, the torrent views, the torrent settings,
                              // UpdateLauncherFiles: remove stale downloads
    std::uint32_t answer = 0; // Answer: the button chosen

    // The frame that carries the command.
    std::vector<std::uint8_t> Frame() const;
    // The command in a frame's type and fields; none when the type is not a
    // command's, the fields are not exactly its own, or a value is out of
    // range (a mode above 2, a flag above 1).
    static std::optional<WriterCommand> Decode(Message type, std::span<const std::uint8_t> fields);
};

// The writer's reader of the player's commands: the one place where the
// writer takes anything from the player once it runs. A frame larger than
// any command, or one that is not a command, ends the reading as the
// player's closing does: the writer then aborts what it does and ends.
class WriterCommandReader {
public:
    explicit WriterCommandReader(int fd);

    // The next command; none once the reading has ended (EndReason() says why).
    std::optional<WriterCommand> Next();
    const std::string& EndReason() const { return endReason_; }

private:
    const int fd_;
    bool ended_ = false;
    std::string endReason_;
};

} // namespace writer
