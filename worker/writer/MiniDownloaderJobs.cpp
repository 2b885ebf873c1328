/*
 * Runs the mini downloader's two jobs inside the writer, turning the jobs' events into frames for
 * the player through FramesOut. UpdateLauncherFiles alternates between a short poll of the
 * player's input and one step of the update, so an Abort or the player's closing is noticed while
 * the update runs. FetchMiniDownloader runs to its end without reading commands and reports once.
 */
#include "worker/writer/MiniDownloaderJobs.h"

#include "fetchlet/LauncherFilesUpdate.h"
#include "worker/InfoServer.h"
#include "worker/MiniDownloaderFetch.h"
#include "worker/WriterCommand.h"
#include "worker/WriterFrame.h"
#include "worker/writer/WriterEventSender.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <poll.h>

using writer::Message;
using writer::WriterFrame;

namespace {

// How often the update moves on while no command arrives.
constexpr int kPollIntervalMs = 25;

// The update's events, as frames to the player's program.
class FramesOut final : public fetchlet::FilesUpdateObserver {
public:
    explicit FramesOut(WriterEventSender& sender) : m_sender(sender) {}

    void FilesStatus(const std::string& text) override {
        m_sender.SendFrame(WriterFrame(Message::FilesStatus).String(text).Bytes());
    }
    void FilesProgress(float progress) override {
        m_sender.SendFrame(WriterFrame(Message::FilesProgress).F32(progress).Bytes());
    }
    void FilesError(fetchlet::FilesErrorKind kind, const std::string& text) override {
        // Maps the error kind to the message's u8: Download gives 1, any other kind gives 0.
        const std::uint8_t code = kind == fetchlet::FilesErrorKind::Download ? 1 : 0;
        m_sender.SendFrame(WriterFrame(Message::FilesError).U8(code).String(text).Bytes());
    }
    void FilesDone() override { m_sender.SendFrame(WriterFrame(Message::FilesDone).Bytes()); }

private:
    WriterEventSender& m_sender;
};

} // namespace

MiniDownloaderJobs::MiniDownloaderJobs(int inputFd, writer::WriterCommandReader& reader,
                                       std::string folder, WriterEventSender& sender)
    : m_inputFd(inputFd), m_reader(reader), m_folder(std::move(folder)), m_sender(sender) {}

// Returns false, with the reason in `end`, when the input has ended or cannot be watched. It
// returns true when the update finished or was aborted.
bool MiniDownloaderJobs::UpdateLauncherFiles(bool removeStale, std::string& end) {
    FramesOut out(m_sender);
    fetchlet::LauncherFilesUpdate update(m_folder, InformationServerUrl().toStdString(), out);
    if (removeStale)
        update.RemoveStaleDownloads();
    update.Start();
    while (update.Running()) {
        pollfd input{m_inputFd, POLLIN, 0};
        // The timeout bounds the wait, so the update advances about every 25 ms while no command
        // arrives.
        const int ready = ::poll(&input, 1, kPollIntervalMs);
        // An interrupted poll is treated as no input and falls through to the next step.
        if (ready < 0 && errno != EINTR) {
            end = "cannot watch the player's input";
            return false;
        }
        if (ready > 0) {
            // Reads only after poll reports input, so the blocking Next does not stall the update
            // while the player is quiet.
            const std::optional<writer::WriterCommand> command = m_reader.Next();
            if (!command) {
                end = m_reader.EndReason();
                return false; // the update's end removes its download's temporary
            }
            if (command->type == Message::Abort) {
                // The player sees an abort as an application error with the text "aborted"; the
                // update stops when it goes out of scope.
                out.FilesError(fetchlet::FilesErrorKind::Application, "aborted");
                return true;
            }
            // During the update, any other command is logged to standard error and dropped.
            std::fprintf(stderr,
                         "ovwriter: command %d ignored while the launcher's files are "
                         "updated\n",
                         static_cast<int>(command->type));
        }
        update.Poll();
    }
    return true;
}

void MiniDownloaderJobs::FetchMiniDownloader() {
    FramesOut out(m_sender);
    // The folder string is decoded into a QString with Qt's file-name decoding. An empty error
    // string means success and sends FilesDone; anything else is sent as an application error.
    const QString error =
        ::FetchMiniDownloader(QDir(QFile::decodeName(m_folder.c_str())), InformationServerUrl());
    if (error.isEmpty())
        out.FilesDone();
    else
        out.FilesError(fetchlet::FilesErrorKind::Application, error.toUtf8().toStdString());
}
