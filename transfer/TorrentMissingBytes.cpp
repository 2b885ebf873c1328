/*
 * Sums the bytes each file still lacks; a path that is no regular file counts as empty, an
 * oversized file as zero.
 */
#include "transfer/TorrentMissingBytes.h"

#include <QFileInfo>

#include <algorithm>

qint64 TorrentMissingBytes(const std::vector<TorrentFileEntry>& files) {
    qint64 missing = 0;
    for (const TorrentFileEntry& file : files) {
        const QFileInfo info(file.path);
        const qint64 present = info.isFile() ? info.size() : 0;
        missing += std::max<qint64>(0, file.size - present);
    }
    return missing;
}
