#pragma once

#include "transfer/TorrentBatchObserver.h"
#include "transfer/TorrentSession.h"

#include <QList>
#include <QString>

// Downloads one batch of archives by BitTorrent on the process-wide session:
// the torrents of ".ovt" files, one at a time in list order, each finished
// one seeding on while the batch runs. Polls every 100 ms, reports to its
// observer, carries out the owner's pause, speed limit and settings requests,
// and leaves the session paused however it ends.
class TorrentBatch {
public:
    TorrentBatch(TorrentBatchObserver& observer, TorrentReach reach)
        : m_observer(observer), m_reach(reach) {}

    // Adds the size of every torrent it loads to *runningTotal. True when
    // every torrent finished; false when aborted (without an error line) or
    // when a torrent could not be loaded, added or written (with one).
    bool Run(const QList<QString>& torrentFiles, const QString& saveFolder, qint64* runningTotal);

private:
    TorrentBatchObserver& m_observer;
    const TorrentReach m_reach;
};
