#pragma once

#include "transfer/TorrentBatchObserver.h"
#include "transfer/TorrentPerformanceWatch.h"
#include "transfer/TorrentRemainDisplay.h"
#include "transfer/TorrentSession.h"
#include "transfer/TorrentSettings.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// One run of a torrent batch (see TorrentBatch) on the session it holds.
class TorrentBatchImpl {
public:
    TorrentBatchImpl(TorrentBatchObserver& observer, TorrentReach reach);

    bool Run(const QList<QString>& torrentFiles, const QString& saveFolder, qint64* runningTotal);

private:
    struct Active {
        QString path;
        lt::torrent_handle handle;
        // Its files have their full size on disk.
        bool allocated = false;
    };
    struct Waiting {
        QString path;
        std::shared_ptr<lt::add_torrent_params> params;
    };
    // What one pass saw of the active torrents.
    struct PassSums {
        float progress = 0.0f;
        qint64 rate = 0;
        qint64 missing = 0;
        bool checking = false;
        QString name;
        QString statusText;
        QString peerText;
    };

    void PrepareSession();
    void Load(const QList<QString>& torrentFiles, const QString& saveFolder, qint64* runningTotal);
    void CheckDiskSpace(const QString& saveFolder);
    // Polls until every torrent finished (true) or the batch is aborted (false).
    bool Poll(qint64 runningTotal);
    PassSums LookAtActive();
    void AfterPass(const PassSums& sums);
    void ApplySpeedLimit();
    void CarryOutSettingsRequest();
    void DrainAlerts();
    void End();
    // Pauses the session and writes the error line.
    void Fail(const QString& text);

    lt::torrent_handle Add(const lt::add_torrent_params& params);
    std::optional<QString> ErrorOf(const Active& torrent, const lt::torrent_status& status);
    void LogSettingsFileReport(const QString& problem, const QStringList& skipped);
    lt::session& Session();

    TorrentBatchObserver& m_observer;
    const TorrentReach m_reach;
    // Held for the whole run: a release meanwhile does not end the session.
    std::shared_ptr<TorrentSession> m_session;
    TorrentSettings m_settings;

    std::vector<Active> m_active;
    std::deque<Waiting> m_waiting;
    int m_totalCount = 0;
    int m_finishedCount = 0;
    qint64 m_missingOnDisk = 0;

    QElapsedTimer m_clock;
    std::optional<TorrentRemainDisplay> m_remain;
    std::optional<TorrentPerformanceWatch> m_performance;
    bool m_lastSpeedDown = false;
    qint64 m_lastRate = -1;
    // The last file error of each torrent: libtorrent's text of it names the
    // file, the operation and the reason.
    struct FileError {
        lt::error_code error;
        QString text;
    };
    std::map<lt::torrent_handle, FileError> m_lastFileErrors;
};
