/*
 * Reads commands one at a time and handles each on the serving thread. Run commands start or steer
 * the LauncherThread, and Answer hands a reply to the worker through the shared ReplyWait. The two
 * mini-downloader commands run to their end inside the loop, in MiniDownloaderJobs, which shares
 * the reader and the input descriptor. Serving stops when the reader yields no command, when a
 * launcher files update fills in the end reason, or on a type this loop does not handle. A run
 * still going on is then aborted and waited for before Serve returns.
 */
#include "worker/writer/WriterServer.h"

#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"
#include "worker/WriterCommand.h"
#include "worker/WriterFrame.h"
#include "worker/writer/MiniDownloaderJobs.h"
#include "worker/writer/WriterEventSender.h"
#include "worker/writer/WriterHost.h"

#include <QFile>

using writer::Message;
using writer::WriterCommand;

WriterServer::WriterServer(int inputFd, const QDir& folder, LauncherThread& worker, ReplyWait& wait,
                           WriterHost& host, WriterEventSender& sender)
    : m_inputFd(inputFd), m_folder(folder), m_worker(worker), m_wait(wait), m_host(host),
      m_sender(sender) {}

std::string WriterServer::Serve() {
    writer::WriterCommandReader reader(m_inputFd);
    // The folder's path is handed over as bytes in the file system's encoding.
    MiniDownloaderJobs jobs(m_inputFd, reader,
                            QFile::encodeName(m_folder.absolutePath()).toStdString(), m_sender);
    std::string end;
    // An empty reason means keep serving, and any reason set inside the switch ends the loop at
    // this check.
    while (end.empty()) {
        const std::optional<WriterCommand> command = reader.Next();
        // No command means the input has ended, and the reader says why.
        if (!command) {
            end = reader.EndReason();
            break;
        }
        switch (command->type) {
        case Message::Begin:
            // A Begin while a run is going on changes nothing, as in the window.
            if (m_worker.isRunning())
                break;
            m_host.SetFirstRun(command->firstRun);
            // Any mode other than install or file check starts a patch run.
            if (command->mode == LauncherThread::ModeInstall)
                m_worker.BeginInstall(m_folder);
            else if (command->mode == LauncherThread::ModeFileCheck)
                m_worker.BeginFileCheck(m_folder);
            else
                m_worker.BeginPatch(m_folder);
            break;
        case Message::Answer:
            m_wait.WakeWorker(command->answer);
            break;
        case Message::Pause:
            m_worker.Pause();
            break;
        case Message::Unpause:
            m_worker.Unpause();
            break;
        case Message::SpeedDown:
            m_worker.SetSpeedDown(command->on);
            break;
        case Message::TorrentInfoView:
            m_worker.SetTorrentInfoView(command->on);
            break;
        case Message::TorrentPeerView:
            m_worker.SetTorrentPeerView(command->on);
            break;
        case Message::SaveTorrentSettings:
            m_worker.SetSaveTorrentSettings(command->on);
            break;
        case Message::LoadTorrentSettings:
            m_worker.SetLoadTorrentSettings(command->on);
            break;
        case Message::Abort:
            // Blocks the serving until the worker has stopped, so no command is read meanwhile.
            m_worker.AbortAndWait();
            break;
        case Message::RemoveLauncherDir:
            if (!m_worker.isRunning())
                m_worker.RemoveLauncherDir();
            // The reply goes out whether or not the removal ran, so each RemoveLauncherDir gets
            // exactly one answer.
            m_sender.SendLauncherDirRemoved();
            break;
        case Message::UpdateLauncherFiles:
        case Message::FetchMiniDownloader:
            // The mini downloader's jobs write what a run writes: never
            // beside one.
            if (m_worker.isRunning()) {
                // The refusal is a FilesError frame: a U8 of 0, then the reason as text.
                m_sender.SendFrame(writer::WriterFrame(Message::FilesError)
                                       .U8(0)
                                       .String("a run of the worker is going on")
                                       .Bytes());
                break;
            }
            if (command->type == Message::FetchMiniDownloader)
                jobs.FetchMiniDownloader();
            else
                jobs.UpdateLauncherFiles(command->on, end);
            break;
        default:
            // For example, type 42 gives "a command this writer does not serve (type 42)".
            end = "a command this writer does not serve (type " +
                  std::to_string(static_cast<int>(command->type)) + ")";
            break;
        }
    }
    // Aborting here keeps the worker from writing on after the serving is over.
    if (m_worker.isRunning())
        m_worker.AbortAndWait();
    return end;
}
