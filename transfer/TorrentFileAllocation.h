#pragma once

#include "transfer/TorrentMissingBytes.h"

#include <QStringList>

#include <vector>

// Reserves the whole size of every file of a torrent on disk, creating the
// files and their folders as needed. The disk back end writes pieces where
// they fall and would leave holes; this gives the archives their full
// allocation. What a file holds already stays as it is.
//
// A file whose missing part does not fit in the volume's free space (less
// kAllocationReserveBytes left for everything else) is left as it is: its
// download will tell when the disk is full, and nothing is taken that the
// download itself would not take. Returns what could not be reserved, one
// line each.
QStringList AllocateTorrentFiles(const std::vector<TorrentFileEntry>& files);

inline constexpr qint64 kAllocationReserveBytes = qint64{64} << 20;
