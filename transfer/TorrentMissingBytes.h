#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

// One file of a torrent: where it goes on disk and how large it ends up.
struct TorrentFileEntry {
    QString path;
    qint64 size = 0;
};

// The bytes still to be written to disk for these files: each file's size
// less what already lies under its path (an archive fetched before counts as
// present; a file larger than expected counts as complete).
qint64 TorrentMissingBytes(const std::vector<TorrentFileEntry>& files);
