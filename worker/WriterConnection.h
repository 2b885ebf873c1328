#pragma once

#include "platform/UniqueFd.h"
#include "worker/WriterFrameReader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace writer {

// How the start of the folder writer went.
struct WriterOpening {
    enum Outcome {
        Ready,       // it runs as root in the game folder and waits for commands
        Refused,     // pkexec did not run it (the player dismissed or failed the
                     // authentication, the system refused), or it could not be started
        NotWritable, // root must not or cannot work in the folder: the writer, or
                     // the check before pkexec, refused it
    };
    Outcome outcome = Refused;
    std::string reason; // Refused, NotWritable: why, for the player
};

// The player's end of the folder writer "ovwriter": the windowless program in
// the game folder that alone runs as root, started through pkexec, and the two
// channels to its standard input and output. Qt-free: the mini downloader
// links it too. Sending is safe from any thread; one thread receives.
class WriterConnection {
public:
    static constexpr char kProgramName[] = "ovwriter";

    // Starts "pkexec <game folder>/ovwriter <job>" and waits until the writer
    // is ready or has refused, or pkexec has ended. The game folder is
    // resolved first, the writer's path checked root-only (WhyNotRootOnly)
    // on that resolved path, and exactly that path goes to pkexec: no link
    // the player could re-point meanwhile is ever followed by root. pkexec
    // gets the path and the job alone, and no display of the player's.
    // Null, with `opening` saying why, unless the writer is ready.
    static std::unique_ptr<WriterConnection> Open(const std::string& gameFolder,
                                                  const std::string& job, WriterOpening* opening);
    // A writer that another program of the player's started and handed on
    // with its two channels.
    static std::unique_ptr<WriterConnection> Adopt(platform::UniqueFd fromWriter,
                                                   platform::UniqueFd toWriter);

    WriterConnection(const WriterConnection&) = delete;
    WriterConnection& operator=(const WriterConnection&) = delete;
    // Closes both channels: the writer aborts what it does and ends; a writer
    // this connection started is waited for.
    ~WriterConnection();

    // Sends one frame; false once the writer has gone.
    bool Send(const std::vector<std::uint8_t>& frame);
    // The writer's next frame (at most kMaxEventPayload bytes); anything but
    // a whole frame is the writer's end.
    ReceivedFrame Receive();
    // Closes the writer's input, which makes it abort and end.
    void CloseInput();
    // Closes this program's ends once another program holds them (passed on
    // at its start): the writer goes on serving that one. A writer this
    // connection started is not waited for.
    void PassedOn();

    int ReadFd() const { return fromWriter_.get(); }
    int WriteFd() const { return toWriter_.get(); }

private:
    WriterConnection(pid_t pid, platform::UniqueFd fromWriter, platform::UniqueFd toWriter);
    // Waits for the writer (pkexec) this connection started: its wait status.
    int Reap();

    pid_t pid_ = -1;
    platform::UniqueFd fromWriter_;
    platform::UniqueFd toWriter_;
    std::mutex sendMutex_;
};

} // namespace writer
