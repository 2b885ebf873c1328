#pragma once

#include <QtGlobal>

// Seconds until a batch's archives are in and applied: the bytes still missing
// at the current rate (nothing while no bytes come in) plus the bytes the run
// has fetched so far at 6 MiB/s, the pace at which the patching is reckoned.
int TorrentEstimateSeconds(qint64 missingBytes, qint64 bytesPerSecond, qint64 runningTotal);
