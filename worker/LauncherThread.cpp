/*
 * Runs the worker's install, patch and file-check modes on its own thread. Begin records a folder
 * and a mode and starts the thread, and run dispatches to that mode's main routine, or hands the
 * whole run to a folder writer when one is set. Control flags live under one mutex and, in writer
 * mode, are also sent to the writer as commands. Questions to the window go through the shared
 * wait record, which AbortAndWait wakes so that a blocked run can end. The engine binding is made
 * lazily; the destructor releases it, flushes the log and releases the torrent session only after
 * the thread has finished.
 */
#include "worker/LauncherThread.h"

#include "engine/EngineBinding.h"
#include "platform/Inet.h"
#include "platform/ProgramPath.h"
#include "transfer/TorrentModule.h"
#include "worker/OwnFiles.h"
#include "worker/ReplyWait.h"
#include "worker/WorkerHost.h"
#include "worker/WriterCommand.h"
#include "worker/WriterConnection.h"

#include <QMutexLocker>

LauncherThread::LauncherThread(ReplyWait* wait, QObject* parent)
    : QThread(parent), m_wait(wait), m_log(own_files::Path(QStringLiteral("ovlauncher.log"))),
      m_readBuffer(std::make_unique_for_overwrite<char[]>(kReadBufferSize)) {
    // A log that cannot be emptied is reported through WriteLog, and the worker is still built.
    if (!m_log.Truncate())
        WriteLog(QStringLiteral("%1 파일 열기가 실패하였습니다.\n").arg(m_log.FileName()));
}

LauncherThread::~LauncherThread() {
    // A run still going on is stopped (and a question it waits on released)
    // before anything it uses goes away.
    if (isRunning())
        AbortAndWait();
    // Calling wait() again also covers a run that ended on its own; the engine, the log and the
    // torrent session are released only after this point, when no run can use them.
    wait();
    ReleaseCrySystem();
    FlushLog();
    TorrentModule::ReleaseSession();
}

WorkerHost& LauncherThread::Host() const {
    // One in-process host, built on first use and shared by every worker that has no host of its
    // own.
    static WorkerHost inProcess;
    return m_host ? *m_host : inProcess;
}

void LauncherThread::Begin(const QDir& folder, Mode mode) {
    // The folder and mode change only while no run is going on, and they are set before start(),
    // so the run never sees them change.
    if (isRunning())
        return;
    m_installFolder = folder;
    m_mode = mode;
    // The run downloads on threads of its own; libcurl starts here, on the
    // window's thread, which is the one that changes the environment (the
    // web engine does as it starts). A failure shows at the first download.
    static_cast<void>(platform::InetStartUp());
    start(QThread::InheritPriority);
}

void LauncherThread::BeginPatch(const QDir& folder) {
    Begin(folder, ModePatch);
}
void LauncherThread::BeginInstall(const QDir& folder) {
    Begin(folder, ModeInstall);
}
void LauncherThread::BeginFileCheck(const QDir& folder) {
    Begin(folder, ModeFileCheck);
}

void LauncherThread::run() {
    // With a writer, the mode switch is skipped, because the writer makes the run.
    if (m_writer) {
        RunThroughWriter();
        return;
    }
    switch (m_mode) {
    case ModePatch:
        PatchMain(true);
        break;
    case ModeInstall:
        InstallMain();
        break;
    case ModeFileCheck:
        FileCheckMain();
        break;
    default:
        break;
    }
}

// Each flag is passed as a reference to its member, so every read and write of any flag goes
// through m_mutex.
bool LauncherThread::ReadFlag(const bool& flag) const {
    QMutexLocker locker(&m_mutex);
    return flag;
}

void LauncherThread::WriteFlag(bool& flag, bool value) {
    QMutexLocker locker(&m_mutex);
    flag = value;
}

bool LauncherThread::IsAborted() const {
    return ReadFlag(m_abort);
}

void LauncherThread::AbortAndWait() {
    // The flag is set before anything is woken, so the check in WaitForWindow or the run's next
    // IsAborted sees it.
    WriteFlag(m_abort, true);
    // The writer's run ends as this one would; its end ends the run here.
    if (m_writer)
        SendToWriter(writer::WriterCommand{writer::Message::Abort});
    // Releases a worker that is blocked on a question; then wait() blocks the caller until run
    // returns.
    if (m_wait)
        m_wait->WakeWorker(0);
    wait();
}

bool LauncherThread::IsPaused() const {
    return ReadFlag(m_pause);
}
void LauncherThread::Pause() {
    WriteFlag(m_pause, true);
    if (m_writer)
        SendToWriter(writer::WriterCommand{writer::Message::Pause});
}
void LauncherThread::Unpause() {
    WriteFlag(m_pause, false);
    if (m_writer)
        SendToWriter(writer::WriterCommand{writer::Message::Unpause});
}
void LauncherThread::SetSpeedDown(bool on) {
    WriteFlag(m_speedDown, on);
    ForwardFlag(writer::Message::SpeedDown, on);
}
bool LauncherThread::IsSpeedDown() const {
    return ReadFlag(m_speedDown);
}
void LauncherThread::SetSaveTorrentSettings(bool on) {
    WriteFlag(m_saveTorrentSettings, on);
    ForwardFlag(writer::Message::SaveTorrentSettings, on);
}
void LauncherThread::SetLoadTorrentSettings(bool on) {
    WriteFlag(m_loadTorrentSettings, on);
    ForwardFlag(writer::Message::LoadTorrentSettings, on);
}
bool LauncherThread::IsSaveTorrentSettings() const {
    return ReadFlag(m_saveTorrentSettings);
}
bool LauncherThread::IsLoadTorrentSettings() const {
    return ReadFlag(m_loadTorrentSettings);
}
void LauncherThread::SetTorrentInfoView(bool on) {
    WriteFlag(m_torrentInfoView, on);
    ForwardFlag(writer::Message::TorrentInfoView, on);
}
bool LauncherThread::IsTorrentInfoView() const {
    return ReadFlag(m_torrentInfoView);
}
void LauncherThread::SetTorrentPeerView(bool on) {
    WriteFlag(m_torrentPeerView, on);
    ForwardFlag(writer::Message::TorrentPeerView, on);
}
bool LauncherThread::IsTorrentPeerView() const {
    return ReadFlag(m_torrentPeerView);
}

void LauncherThread::WaitWhilePaused() {
    // Polled once a second, so an unpause or an abort takes effect within about a second.
    while (IsPaused() && !IsAborted())
        QThread::msleep(1000);
}

void LauncherThread::SetCountProgress(float ratio) {
    emit SigCountProgress(m_segment.Map(ratio));
}

void LauncherThread::SetCountProgressRatio(int count, int max) {
    // The division is done in double, and max 0 gives 0 instead of a division by zero. Example: 3
    // of 4 gives 0.75, which is then mapped into the current segment.
    SetCountProgress(max == 0 ? 0.0f : static_cast<float>(static_cast<double>(count) / max));
}

template <typename Emit> quint32 LauncherThread::WaitForWindow(Emit emitQuestion) {
    // Without a wait record there is no one to ask, so the answer is 0 at once.
    if (!m_wait)
        return 0;
    // The abort flag is tested under the record's lock before the record is
    // armed, so a stop given at any time either keeps the worker from waiting
    // or wakes it.
    QWriteLocker locker(&m_wait->m_lock);
    if (IsAborted())
        return 0;
    m_wait->m_waiting = true;
    // Cleared before asking, so no earlier answer can be returned.
    m_wait->m_answer = 0;
    // The lock is not held while the question is emitted, so the thread that answers can take it.
    locker.unlock();

    emitQuestion();

    locker.relock();
    // The loop tests m_waiting again after each wake, so a spurious wake-up does not end the wait;
    // wait() releases the lock while blocked.
    while (m_wait->m_waiting)
        m_wait->m_condition.wait(&m_wait->m_lock);
    // The answer is read while the lock is still held.
    return m_wait->m_answer;
}

quint32 LauncherThread::ShowMessageBoxAndWait(quint32 messageId, const QString& path) {
    // The lambda captures by reference; it runs before WaitForWindow returns, while messageId and
    // path still exist.
    return WaitForWindow([&] { emit SigShowMessageBox(messageId, path); });
}

void LauncherThread::WarnDiskFreeSpaceAndWait(double needSize) {
    // The answer is dropped; the call only blocks until the window has answered the warning.
    WaitForWindow([&] { emit SigWarningDiskFreeSpace(needSize); });
}

bool LauncherThread::InitCrySystem() {
    // The binding is made once, from the folder set at that time; a later SetEngineModuleFolder
    // does not change an existing binding.
    if (!m_engine) {
        const QString folder =
            m_engineFolder.isEmpty() ? platform::ProgramFolder() : m_engineFolder;
        m_engine = std::make_unique<engine::EngineBinding>(folder);
    }
    return m_engine->InitCrySystem();
}

void LauncherThread::ReleaseCrySystem() {
    // Does nothing when no binding was ever made.
    if (m_engine)
        m_engine->ReleaseCrySystem();
}
