/*
 * Runs a batch of torrent downloads for the launcher worker and reports on them through the
 * worker. DownloadTorrentList builds an observer bound to the worker and a TorrentBatch with reach
 * kReach, then runs the batch. The batch calls the observer at its start, after each pass and at
 * its end. The observer turns these calls into the worker's signals, progress and log lines, and
 * answers the batch's polls from the worker's abort, pause, speed, settings and view flags. A test
 * build limits the batch to loopback.
 */
#include "worker/LauncherThread.h"

#include "transfer/TorrentBatch.h"
#include "worker/MessageTable.h"
#include "worker/TransferTexts.h"

namespace {

// The test build keeps BitTorrent on this host.
#ifdef TAVRO_TEST_BUILD
constexpr TorrentReach kReach = TorrentReach::LoopbackOnly;
#else
constexpr TorrentReach kReach = TorrentReach::Everywhere;
#endif

// Turns what a torrent batch reports into the worker's signals and log, and
// answers its questions from the worker's flags.
class WorkerTorrentObserver final : public TorrentBatchObserver {
public:
    // The observer keeps only a reference to the worker, so the worker must outlive it;
    // DownloadTorrentList keeps it on the stack for exactly the length of Run.
    explicit WorkerTorrentObserver(LauncherThread& worker) : m_worker(worker) {}

    void BatchStarted() override {
        // Because %1 is empty, the label is a space followed by message text 9; BatchEnded builds
        // its last label the same way.
        emit m_worker.SigMessageLabel(QStringLiteral("%1 %2").arg(QString(), GetMessageText(9)));
        emit m_worker.SigDownloadLabel(GetMessageText(11));
        emit m_worker.SigDownloadProgress(0.0f);
        // Resets the count bar with the download bar, so a new batch starts from zero on both.
        m_worker.SetCountProgress(0.0f);
    }

    void PassDone(const TorrentPass& pass) override {
        // An empty remaining-time text adds no prefix at all; otherwise the prefix becomes text
        // 24, " : ", the time, then " | ".
        QString remaining = RemainTimeText(pass.remainSeconds);
        if (!remaining.isEmpty())
            remaining =
                GetMessageText(24) + QStringLiteral(" : ") + remaining + QStringLiteral(" | ");
        emit m_worker.SigDownloadProgress(pass.ratio);
        emit m_worker.SigCountText(pass.finishedCount, pass.totalCount);
        // The count bar is set from the same finished and total counts that the count text shows,
        // so the two always agree.
        m_worker.SetCountProgressRatio(pass.finishedCount, pass.totalCount);
        emit m_worker.SigMessageLabel(
            QStringLiteral("%1%2 %3 %4")
                .arg(remaining, pass.name, GetMessageText(pass.checking ? 15 : 10), QString()));
        // A rate is emitted only when the pass carries a new one, so the speed label keeps its
        // last value between changes.
        if (pass.newRate)
            emit m_worker.SigBps(*pass.newRate);
    }

    // The order matters: text 12 and full bars are shown first, then the label is replaced by text
    // 13, the download bar drops to 0 and the speed label is cleared, while the count bar stays at
    // 1.
    void BatchEnded() override {
        emit m_worker.SigMessageLabel(GetMessageText(12));
        emit m_worker.SigDownloadProgress(1.0f);
        m_worker.SetCountProgress(1.0f);
        emit m_worker.SigMessageLabel(QStringLiteral("%1 %2").arg(QString(), GetMessageText(13)));
        emit m_worker.SigDownloadProgress(0.0f);
        emit m_worker.SigBps(QString());
    }

    void ShowStatusText(const QString& text) override { emit m_worker.SigTorrentInfo(text); }
    void ShowPeerText(const QString& text) override { emit m_worker.SigTorrentPeer(text); }
    void WriteLogLine(const QString& text) override {
        // Passing the text through "%s" keeps any '%' in a peer or file name from being read as a
        // format directive.
        m_worker.LogF("%s", text.toUtf8().constData());
    }
    void WriteErrorLine(const QString& text) override {
        m_worker.ErrorF("%s", text.toUtf8().constData());
    }
    // Blocks the batch until the worker's wait returns.
    void AskForDiskSpace(double needBytes) override {
        m_worker.WarnDiskFreeSpaceAndWait(needBytes);
    }
    QString SpeedText(double bytesPerSecond) const override { return BpsText(bytesPerSecond); }

    bool IsAborted() const override { return m_worker.IsAborted(); }
    bool IsPaused() const override { return m_worker.IsPaused(); }
    void WaitWhilePaused() override { m_worker.WaitWhilePaused(); }
    bool IsSpeedDown() const override { return m_worker.IsSpeedDown(); }
    bool IsSaveSettingsRequested() const override { return m_worker.IsSaveTorrentSettings(); }
    // The batch clears a request after acting on it, so a single save or load request is handled
    // once.
    void ClearSaveSettingsRequest() override { m_worker.SetSaveTorrentSettings(false); }
    bool IsLoadSettingsRequested() const override { return m_worker.IsLoadTorrentSettings(); }
    void ClearLoadSettingsRequest() override { m_worker.SetLoadTorrentSettings(false); }
    bool WantsStatusText() const override { return m_worker.IsTorrentInfoView(); }
    bool WantsPeerText() const override { return m_worker.IsTorrentPeerView(); }

private:
    LauncherThread& m_worker;
};

} // namespace

// Returns the batch's own result; totalBytes is passed straight to Run.
bool LauncherThread::DownloadTorrentList(const QList<QString>& batch, const QString& folder,
                                         qint64* totalBytes) {
    WorkerTorrentObserver observer(*this);
    TorrentBatch torrents(observer, kReach);
    return torrents.Run(batch, folder, totalBytes);
}
