/*
 * Turns the writer's events into frames on one descriptor. Every frame goes through Send, whether
 * it is built here from a message type and its fields or handed in whole through SendFrame. Send
 * holds the mutex, so frames sent from different threads do not interleave on the descriptor.
 * After the first failed write the sender stays silent, and later frames are dropped rather than
 * retried. Follow wires each LauncherThread signal to a lambda that builds its frame, and uses
 * direct connections so the frame is written on the emitting thread as the signal fires.
 */
#include "worker/writer/WriterEventSender.h"

#include "worker/LauncherThread.h"
#include "worker/WriterFrame.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

using writer::Message;
using writer::WriterFrame;

namespace {

// Converts a QString to its UTF-8 bytes as a std::string, the form WriterFrame's String field
// takes here.
std::string Utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

WriterEventSender::WriterEventSender(int fd) : m_fd(fd) {}

// The lock covers both the failed check and the write, so one frame is written whole before the
// next starts.
void WriterEventSender::Send(const std::vector<std::uint8_t>& frame) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Once a write has failed, every later frame is discarded without touching the descriptor.
    if (m_failed)
        return;
    // errno is read right after WriteFrame returns false, before any other call can change it.
    if (!writer::WriteFrame(m_fd, frame)) {
        // The player's program has gone: its closed input ends the writer.
        std::fprintf(stderr, "ovwriter: cannot send to the player's program: %s\n",
                     std::strerror(errno));
        m_failed = true;
    }
}

void WriterEventSender::SendText(Message type, const QString& text) {
    Send(WriterFrame(type).String(Utf8(text)).Bytes());
}

// The two values go out in order: 3 of 10 becomes I32 3, then I32 10.
void WriterEventSender::SendCount(Message type, int count, int max) {
    Send(WriterFrame(type).I32(count).I32(max).Bytes());
}

void WriterEventSender::SendReady() {
    Send(WriterFrame(Message::Ready).Bytes());
}
void WriterEventSender::SendRefused(const QString& reason) {
    SendText(Message::Refused, reason);
}
void WriterEventSender::SendRunEnded() {
    Send(WriterFrame(Message::RunEnded).Bytes());
}
void WriterEventSender::SendStartReportSender(const QString& argument) {
    SendText(Message::StartReportSender, argument);
}
void WriterEventSender::SendRecordInstallFolder(const QString& path) {
    SendText(Message::RecordInstallFolder, path);
}
void WriterEventSender::SendLauncherDirRemoved() {
    Send(WriterFrame(Message::LauncherDirRemoved).Bytes());
}

// Each call adds a full set of connections, so following the same worker twice would send every
// frame twice.
void WriterEventSender::Follow(LauncherThread& worker) {
    constexpr Qt::ConnectionType direct = Qt::DirectConnection;
    // These helpers return a lambda with the message type captured, so one signal shape can map to
    // several message types.
    auto text = [this](Message type) { return [this, type](QString s) { SendText(type, s); }; };
    auto count = [this](Message type) {
        return [this, type](int c, int m) { SendCount(type, c, m); };
    };
    auto rate = [this](Message type) {
        return [this, type](float r) { Send(WriterFrame(type).F32(r).Bytes()); };
    };
    connect(
        &worker, &LauncherThread::SigExecMiniLauncher, this,
        [this] { Send(WriterFrame(Message::ExecMiniLauncher).Bytes()); }, direct);
    connect(
        &worker, &LauncherThread::SigGameReady, this,
        [this] { Send(WriterFrame(Message::GameReady).Bytes()); }, direct);
    connect(&worker, &LauncherThread::SigLog, this, text(Message::Log), direct);
    connect(&worker, &LauncherThread::SigTrace, this, text(Message::Trace), direct);
    connect(&worker, &LauncherThread::SigError, this, text(Message::Error), direct);
    connect(
        &worker, &LauncherThread::SigCritical, this,
        [this](QString title, QString message) {
            // The title's string is written before the message's string.
            Send(WriterFrame(Message::Critical).String(Utf8(title)).String(Utf8(message)).Bytes());
        },
        direct);
    connect(
        &worker, &LauncherThread::SigWarningDiskFreeSpace, this,
        [this](double need) { Send(WriterFrame(Message::WarningDiskFreeSpace).F64(need).Bytes()); },
        direct);
    connect(
        &worker, &LauncherThread::SigShowMessageBox, this,
        [this](quint32 id, QString argument) {
            // The 32-bit id comes before the argument's string.
            Send(WriterFrame(Message::ShowMessageBox).U32(id).String(Utf8(argument)).Bytes());
        },
        direct);
    connect(&worker, &LauncherThread::SigTorrentInfo, this, text(Message::TorrentInfo), direct);
    connect(&worker, &LauncherThread::SigTorrentPeer, this, text(Message::TorrentPeer), direct);
    // qOverload separates the two SigDownloadProgress signals: the float one becomes a rate frame,
    // and the int pair becomes a count frame.
    connect(&worker, qOverload<float>(&LauncherThread::SigDownloadProgress), this,
            rate(Message::DownloadProgressRate), direct);
    connect(&worker, qOverload<int, int>(&LauncherThread::SigDownloadProgress), this,
            count(Message::DownloadProgressCount), direct);
    connect(&worker, &LauncherThread::SigDownloadLabel, this, text(Message::DownloadLabel), direct);
    connect(&worker, &LauncherThread::SigCountText, this, count(Message::CountText), direct);
    connect(&worker, qOverload<float>(&LauncherThread::SigCountProgress), this,
            rate(Message::CountProgressRate), direct);
    connect(&worker, qOverload<int, int>(&LauncherThread::SigCountProgress), this,
            count(Message::CountProgressCount), direct);
    // The number form of SigBps is sent as a 64-bit value, and its text form as a string frame.
    connect(
        &worker, qOverload<qint64>(&LauncherThread::SigBps), this,
        [this](qint64 bps) { Send(WriterFrame(Message::BpsValue).I64(bps).Bytes()); }, direct);
    connect(&worker, qOverload<QString>(&LauncherThread::SigBps), this, text(Message::BpsText),
            direct);
    connect(&worker, &LauncherThread::SigMessageLabel, this, text(Message::MessageLabel), direct);
    // QThread::finished marks the end of each run, whichever way it ended, as RunEnded.
    connect(
        &worker, &QThread::finished, this, [this] { SendRunEnded(); }, direct);
}
