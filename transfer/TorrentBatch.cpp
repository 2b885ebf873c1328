#include "transfer/TorrentBatch.h"

#include "transfer/TorrentBatchImpl.h"

bool TorrentBatch::Run(const QList<QString>& torrentFiles, const QString& saveFolder,
                       qint64* runningTotal) {
    TorrentBatchImpl batch(m_observer, m_reach);
    return batch.Run(torrentFiles, saveFolder, runningTotal);
}
