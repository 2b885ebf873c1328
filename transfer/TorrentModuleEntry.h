#pragma once

#include "transfer/TorrentBatchObserver.h"
#include "transfer/TorrentSession.h"

#include <QList>
#include <QString>

// What the BitTorrent module "ovtorrent.so" offers the program (see
// TorrentModule), looked up by name when the module is loaded.
struct TorrentModuleEntry {
    // A torrent batch on the process-wide session (TorrentBatch::Run).
    bool (*runBatch)(TorrentBatchObserver& observer, TorrentReach reach,
                     const QList<QString>& torrentFiles, const QString& saveFolder,
                     qint64* runningTotal);
    // ReleaseTorrentSession.
    void (*releaseSession)();
};

inline constexpr char kTorrentModuleEntryName[] = "tavro_torrent_module";

extern "C" const TorrentModuleEntry* tavro_torrent_module();
