/*
 * Adds two whole-second terms, each cut toward zero through qint64 before adding, and clamps the
 * sum into int's range.
 */
#include "transfer/TorrentEstimate.h"

#include <algorithm>
#include <climits>

namespace {

constexpr double kPatchBytesPerSecond = 6.0 * 1048576.0;

} // namespace

int TorrentEstimateSeconds(qint64 missingBytes, qint64 bytesPerSecond, qint64 runningTotal) {
    double transfer = 0.0;
    // A zero rate adds no transfer time and avoids dividing by zero; e.g. 12 MiB missing at 4
    // MiB/s gives 3, plus 30 MiB fetched at 6 MiB/s gives 5, for 8.
    if (bytesPerSecond != 0)
        transfer = static_cast<double>(static_cast<qint64>(static_cast<double>(missingBytes) /
                                                           static_cast<double>(bytesPerSecond)));
    const double patch = static_cast<double>(
        static_cast<qint64>(static_cast<double>(runningTotal) / kPatchBytesPerSecond));
    return static_cast<int>(
        std::clamp(transfer + patch, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}
