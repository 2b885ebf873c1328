/*
 * Exports the module's entry table under an unmangled C name so it can be found by symbol; each
 * batch call builds its own TorrentBatchImpl.
 */
#include "transfer/TorrentModuleEntry.h"

#include "transfer/TorrentBatchImpl.h"

namespace {

bool RunBatch(TorrentBatchObserver& observer, TorrentReach reach,
              const QList<QString>& torrentFiles, const QString& saveFolder, qint64* runningTotal) {
    TorrentBatchImpl batch(observer, reach);
    return batch.Run(torrentFiles, saveFolder, runningTotal);
}

constexpr TorrentModuleEntry kEntry{&RunBatch, &ReleaseTorrentSession};

} // namespace

extern "C" const TorrentModuleEntry* tavro_torrent_module() {
    return &kEntry;
}
