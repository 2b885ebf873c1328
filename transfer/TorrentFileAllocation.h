#pragma once

#include "transfer/TorrentMissingBytes.h"

#include <QString>

#include <vector>

// Reserves the whole size of every file of a torrent on disk, creating the
// files and their folders as needed. The disk back end writes pieces where
// they fall and would leave holes; this gives the archives their full
// allocation. What a file holds already stays as it is. Returns the first
// failure as text, or an empty text.
QString AllocateTorrentFiles(const std::vector<TorrentFileEntry>& files);
