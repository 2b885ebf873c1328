#pragma once

#include "worker/FileUtil.h"
#include "worker/ListRecords.h"
#include "worker/ProgressSegment.h"
#include "worker/WorkerLog.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class ReplyWait;
class WorkerHost;
namespace engine {
class EngineBinding;
}
namespace writer {
class WriterConnection;
struct WriterCommand;
struct ReceivedFrame;
enum class Message : std::uint8_t;
} // namespace writer

// The worker that installs, patches and checks the game. A window owns one,
// starts it in a mode on a folder and stops it when it closes. It talks to the
// window only through its queued signals and, for a question, the window's
// wait record.
class LauncherThread : public QThread {
    Q_OBJECT

public:
    enum Mode { ModePatch = 0, ModeInstall = 1, ModeFileCheck = 2 };

    // Size of the block through which the file steps read and write files.
    static constexpr qsizetype kReadBufferSize = 10 * 1024 * 1024;

    explicit LauncherThread(ReplyWait* wait, QObject* parent = nullptr);
    ~LauncherThread() override;

    // Start a run; a call while a run is going on changes nothing.
    void BeginPatch(const QDir& folder);
    void BeginInstall(const QDir& folder);
    void BeginFileCheck(const QDir& folder);

    // Flags, each read or written under the worker's mutex.
    bool IsAborted() const;
    void AbortAndWait();
    bool IsPaused() const;
    void Pause();
    void Unpause();
    void SetSpeedDown(bool on);
    bool IsSpeedDown() const;
    void SetSaveTorrentSettings(bool on);
    void SetLoadTorrentSettings(bool on);
    bool IsSaveTorrentSettings() const;
    bool IsLoadTorrentSettings() const;
    void SetTorrentInfoView(bool on);
    bool IsTorrentInfoView() const;
    void SetTorrentPeerView(bool on);
    bool IsTorrentPeerView() const;

    // What the worker asks of its program beyond the folder's files (the
    // report sender, the first-run mark, the install folder's record); the
    // default host does it in this process. Set before the first run; the
    // host must outlive the worker.
    void SetHost(WorkerHost* host) { m_host = host; }
    WorkerHost& Host() const;

    // Writer mode: the runs and the removal of the launcher folder are made
    // by the folder writer on the other end of `writer` (a program that cannot
    // write its folder); this worker sends them and gives its events as its
    // own signals. Set before the first run.
    void SetWriter(std::shared_ptr<writer::WriterConnection> writer);
    bool HasWriter() const { return m_writer != nullptr; }
    // The writer of writer mode (null without one): the program passes it on
    // to the mini downloader it starts.
    const std::shared_ptr<writer::WriterConnection>& Writer() const { return m_writer; }

    QDir InstallFolder() const { return m_installFolder; }
    int RunMode() const { return m_mode; }

    // Sleeps in steps of one second while paused and not aborted.
    void WaitWhilePaused();

    // Overall progress: a step's 0-to-1 ratio mapped into the current segment.
    void SetProgressSegment(float low, float high) { m_segment = {low, high}; }
    ProgressSegment CurrentProgressSegment() const { return m_segment; }
    void SetCountProgress(float ratio);
    void SetCountProgressRatio(int count, int max);

    // Ask-and-wait: emit the question and block until the window answers.
    // Answers 0 at once when the worker is aborted.
    quint32 ShowMessageBoxAndWait(quint32 messageId, const QString& path);
    void WarnDiskFreeSpaceAndWait(double needSize);

    // The worker log and the report sender.
    void TraceF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ErrorF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteLog(const QString& text);
    void WriteError(const QString& text);
    void FlushLog();
    void ExecRapsend(const QString& comment);
    const WorkerLog& Log() const { return m_log; }

    // The block through which the file steps read files; worker thread only.
    std::span<char> ReadBuffer() { return {m_readBuffer.get(), kReadBufferSize}; }

    // The publisher's lists. Each reader logs the file it reads; on failure it
    // writes the error line and answers false.
    bool ParseLauncherFileList(const QString& path, quint32* crc);
    bool ParseServerList(const QString& path);
    bool ParseVersionList(const QString& path);
    bool ParseUpdateList(const QString& path, const QString& sourceFolder,
                         const QString& targetFolder, lists::UpdateFileQueue& files,
                         lists::PakPatchMap& paks);
    bool ParseChkFileList(const QString& path, lists::ChkFileQueue& files, lists::ChkPakMap& paks);
    const std::vector<QUrl>& ServerList() const { return m_servers.servers; }
    const QUrl& FileServerUrl() const { return m_servers.fileServer; }
    const lists::VersionMap& VersionMap() const { return m_versionMap; }
    const lists::VersionMap& StartVersionMap() const { return m_startVersionMap; }

    // Single files over HTTP: skipped when already correct, resumed from a
    // resume tail, retried on a reset or time-out. Writes its error line.
    // A target that another program holds keeps its bytes: the player is
    // asked to close that program (message 33, Retry or Abort).
    // With `maxBytes`, a body of more bytes fails and is not stored past it.
    bool DownloadHttpFile(const QUrl& url, const QFileInfo& file, quint32 crc,
                          std::optional<quint32> maxBytes = std::nullopt);
    // The launcher file list "minilauncher.lst" from the information server
    // into `file`, no larger than any reader of it reads.
    bool DownloadLauncherFileList(const QString& infoServer, const QFileInfo& file);
    // Whether the file's CRC-32 equals crc; false when aborted. Raises a
    // StepError when the file cannot be opened or read.
    bool CheckFileCrc(const QString& path, quint32 crc);

    // File steps. CopyFile and DeleteFileRetry raise a StepError on failure;
    // ExtractUpdateList writes its own error line.
    using FileRemover = std::function<util::RemoveResult(const QString&)>;
    void SetFileRemover(FileRemover remover) { m_fileRemover = std::move(remover); }
    bool CopyFile(const QString& from, const QString& to);
    bool DeleteFileRetry(const QString& path);
    bool DeleteDir(const QString& path);
    void RemoveLauncherDir();
    bool ExtractUpdateList(const QString& pak, const QString& out);
    bool DoPostPatch(const QString& installPath);
    bool CheckBin32Files(const QString& installPath);

    // Pak patching and the file check. Both leave the entries not yet done in
    // the queue and the map. RunPatch writes no error line (its caller answers
    // a failure with the file check); RunFileCheck writes its own.
    bool RunPatch(const QStringList& archives, const QString& gameFolder,
                  lists::UpdateFileQueue& files, lists::PakPatchMap& paks, qint64* totalBytes,
                  bool full);
    bool RunFileCheck(const QString& baseFolder, const QString& gameFolder,
                      lists::ChkFileQueue& files, lists::ChkPakMap& paks);

    // The run modes: the patch sequence, the installation (the patch sequence
    // with the install folder recorded) and the file check.
    void PatchMain(bool emitReady);
    void InstallMain();
    void FileCheckMain();
    // The engine module "pak.dll" is bound from this folder (the program's own
    // folder unless set), once per worker by its first patch run.
    void SetEngineModuleFolder(const QString& folder) { m_engineFolder = folder; }
    bool InitCrySystem();
    void ReleaseCrySystem();
    // Puts the downloaded "tavro2.exe_" in place of the mini downloader;
    // false, with nothing changed, when aborted meanwhile; raises a StepError
    // when it cannot, and for crc 0, which no copy can be checked against.
    bool ReplaceMiniDownloader(const QString& download, const QString& mini, quint32 crc);

    // The installed version: the checkpoint of an interrupted step, else the
    // version of the game client at `clientPath`, else 0.
    quint64 InstalledVersion(const QString& clientPath);

    // The version checkpoint "resume.dat" of the install folder.
    bool ReadResumeFile(const QDir& installFolder, quint64* version);
    bool WriteResumeFile(const QDir& installFolder, quint64 version);
    void RemoveResumeFile(const QDir& installFolder);

    // BitTorrent: downloads one batch of ".ovt" torrents into `folder`, one
    // torrent at a time, and adds their sizes to *totalBytes. False when
    // aborted, or after writing its error line.
    bool DownloadTorrentList(const QList<QString>& batch, const QString& folder,
                             qint64* totalBytes);

signals:
    void SigExecMiniLauncher();
    void SigGameReady();
    void SigLog(QString msg);
    void SigTrace(QString msg);
    void SigError(QString msg);
    void SigCritical(QString title, QString msg);
    void SigWarningDiskFreeSpace(double needsize);
    void SigShowMessageBox(quint32 idx, QString arg1);
    void SigTorrentInfo(QString info);
    void SigTorrentPeer(QString info);
    void SigDownloadProgress(float rate);
    void SigDownloadProgress(int count, int max);
    void SigDownloadLabel(QString label);
    void SigCountText(int count, int max);
    void SigCountProgress(float rate);
    void SigCountProgress(int count, int max);
    void SigBps(qint64 bytePerSec);
    void SigBps(QString bps);
    void SigMessageLabel(QString msg);

protected:
    void run() override;

private:
    void Begin(const QDir& folder, Mode mode);
    bool ReadFlag(const bool& flag) const;
    void WriteFlag(bool& flag, bool value);
    template <typename Emit> quint32 WaitForWindow(Emit emitQuestion);
    // Asks the player to close the program that holds `path` (message 33):
    // returns for Retry, raises the StepError of a file in use otherwise.
    void AskRetryWhileInUse(const QString& path);
    void RunThroughWriter();
    void RemoveLauncherDirThroughWriter();
    void SendToWriter(const writer::WriterCommand& command);
    void ForwardFlag(writer::Message type, bool on);
    // Emits one event of the writer; false when it is malformed.
    bool EmitWriterEvent(const writer::ReceivedFrame& frame);

    ReplyWait* const m_wait;
    WorkerHost* m_host = nullptr;
    std::shared_ptr<writer::WriterConnection> m_writer;
    QDir m_installFolder;
    int m_mode = ModePatch;

    mutable QMutex m_mutex;
    bool m_abort = false;
    bool m_pause = false;
    bool m_speedDown = false;
    bool m_torrentInfoView = false;
    bool m_torrentPeerView = false;
    bool m_saveTorrentSettings = false;
    bool m_loadTorrentSettings = false;

    lists::ServerList m_servers;
    lists::VersionMap m_versionMap;
    lists::VersionMap m_startVersionMap;

    WorkerLog m_log;
    ProgressSegment m_segment;
    std::unique_ptr<char[]> m_readBuffer;
    FileRemover m_fileRemover = util::RemoveFileForce;
    QString m_engineFolder;
    std::unique_ptr<engine::EngineBinding> m_engine;
};
