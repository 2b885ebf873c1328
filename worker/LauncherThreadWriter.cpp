// The worker's writer mode: in a program that cannot write its game folder,
// the runs are made by the folder writer "ovwriter" (root's only program)
// and this worker stands in for it in the window's process. It sends the
// writer the run and every control, and gives the window the writer's events
// as its own signals, so that the window cannot tell which one runs. What is
// not a write of the game folder (the questions, the run mutex, the report
// sender, the settings) stays here, in the player's process.
#include "worker/LauncherThread.h"

#include "worker/RunMutex.h"
#include "worker/WorkerHost.h"
#include "worker/WriterCommand.h"
#include "worker/WriterConnection.h"
#include "worker/WriterFields.h"

#include <QDeadlineTimer>

#include <poll.h>

using writer::Message;
using writer::WriterCommand;
using writer::WriterFields;

namespace {

QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

WriterCommand Command(Message type, bool on = false) {
    WriterCommand command;
    command.type = type;
    command.on = on;
    return command;
}

} // namespace

void LauncherThread::SetWriter(std::shared_ptr<writer::WriterConnection> writer) {
    m_writer = std::move(writer);
}

void LauncherThread::SendToWriter(const WriterCommand& command) {
    if (m_writer && !m_writer->Send(command.Frame()))
        qWarning("the folder writer has gone: a command was not sent");
}

void LauncherThread::ForwardFlag(Message type, bool on) {
    if (m_writer)
        SendToWriter(Command(type, on));
}

bool LauncherThread::EmitWriterEvent(const writer::ReceivedFrame& frame) {
    WriterFields fields(frame.fields);
    std::string a;
    std::string b;
    std::int32_t count = 0;
    std::int32_t max = 0;
    float rate = 0;
    auto text = [&] { return fields.String(a) && fields.AtEnd(); };
    auto pair = [&] { return fields.I32(count) && fields.I32(max) && fields.AtEnd(); };
    auto ratio = [&] { return fields.F32(rate) && fields.AtEnd(); };
    switch (frame.type) {
    case Message::ExecMiniLauncher:
        if (!fields.AtEnd())
            return false;
        emit SigExecMiniLauncher();
        return true;
    case Message::GameReady:
        if (!fields.AtEnd())
            return false;
        emit SigGameReady();
        return true;
    case Message::Log:
        return text() && (emit SigLog(Text(a)), true);
    case Message::Trace:
        return text() && (emit SigTrace(Text(a)), true);
    case Message::Error:
        return text() && (emit SigError(Text(a)), true);
    case Message::Critical:
        if (!fields.String(a) || !fields.String(b) || !fields.AtEnd())
            return false;
        emit SigCritical(Text(a), Text(b));
        return true;
    case Message::WarningDiskFreeSpace: {
        double need = 0;
        if (!fields.F64(need) || !fields.AtEnd())
            return false;
        WarnDiskFreeSpaceAndWait(need);
        WriterCommand answer = Command(Message::Answer);
        SendToWriter(answer);
        return true;
    }
    case Message::ShowMessageBox: {
        std::uint32_t id = 0;
        if (!fields.U32(id) || !fields.String(a) || !fields.AtEnd())
            return false;
        WriterCommand answer = Command(Message::Answer);
        answer.answer = ShowMessageBoxAndWait(id, Text(a));
        SendToWriter(answer);
        return true;
    }
    case Message::TorrentInfo:
        return text() && (emit SigTorrentInfo(Text(a)), true);
    case Message::TorrentPeer:
        return text() && (emit SigTorrentPeer(Text(a)), true);
    case Message::DownloadProgressRate:
        return ratio() && (emit SigDownloadProgress(rate), true);
    case Message::DownloadProgressCount:
        return pair() && (emit SigDownloadProgress(count, max), true);
    case Message::DownloadLabel:
        return text() && (emit SigDownloadLabel(Text(a)), true);
    case Message::CountText:
        return pair() && (emit SigCountText(count, max), true);
    case Message::CountProgressRate:
        return ratio() && (emit SigCountProgress(rate), true);
    case Message::CountProgressCount:
        return pair() && (emit SigCountProgress(count, max), true);
    case Message::BpsValue: {
        std::int64_t bps = 0;
        if (!fields.I64(bps) || !fields.AtEnd())
            return false;
        emit SigBps(static_cast<qint64>(bps));
        return true;
    }
    case Message::BpsText:
        return text() && (emit SigBps(Text(a)), true);
    case Message::MessageLabel:
        return text() && (emit SigMessageLabel(Text(a)), true);
    case Message::StartReportSender:
        return text() && (Host().StartReportSender(Text(a)), true);
    case Message::RecordInstallFolder:
        return text() && (Host().RecordInstallFolder(Text(a)), true);
    default:
        return false;
    }
}

void LauncherThread::RunThroughWriter() {
    // The run mutex is the player's: the game client started later looks for
    // it in the player's session.
    RunMutex runMutex;
    WriterCommand begin = Command(Message::Begin);
    begin.mode = static_cast<std::uint8_t>(m_mode);
    // The first-run mark is in the player's settings; it is taken here and
    // the writer's run reports it.
    begin.firstRun = m_mode != ModeFileCheck && Host().TakeFirstRunFlag();
    SendToWriter(begin);
    while (true) {
        const writer::ReceivedFrame frame = m_writer->Receive();
        if (frame.ok() && frame.type == Message::RunEnded && frame.fields.empty())
            break;
        if (!frame.ok() || !EmitWriterEvent(frame)) {
            const QString why = frame.ok() ? QStringLiteral("a malformed message of type %1")
                                                 .arg(static_cast<int>(frame.type))
                                           : QString::fromStdString(frame.reason);
            WriteLog(QStringLiteral("[Error] the folder writer has ended: ") + why);
            emit SigError(QStringLiteral("the folder writer has ended: ") + why);
            // Nothing more is taken from it.
            m_writer->CloseInput();
            break;
        }
    }
}

void LauncherThread::RemoveLauncherDirThroughWriter() {
    SendToWriter(Command(Message::RemoveLauncherDir));
    // Its answer comes once the folder is gone; events of an earlier run
    // still on their way are passed over.
    constexpr int kDeadlineMs = 60000;
    QDeadlineTimer deadline(kDeadlineMs);
    while (!deadline.hasExpired()) {
        pollfd ready{m_writer->ReadFd(), POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            break;
        const writer::ReceivedFrame frame = m_writer->Receive();
        if (!frame.ok())
            break;
        if (frame.type == Message::LauncherDirRemoved)
            return;
    }
    qWarning("the folder writer did not tell the launcher folder's removal");
}
