#pragma once

#include <QtGlobal>

// The remaining time a torrent batch shows. It counts down by itself and takes
// a new estimate at most every five seconds (every pass while it shows
// nothing); an estimate within five seconds of the count-down does not
// replace it, so the shown value does not jitter with the rate.
class TorrentRemainDisplay {
public:
    // nowMs: a monotonic clock in milliseconds.
    explicit TorrentRemainDisplay(qint64 nowMs) : m_clockStartMs(nowMs) {}

    // The seconds to show in the pass at nowMs, given this pass's estimate.
    int Update(int estimate, qint64 nowMs);

private:
    int m_shown = 0;
    qint64 m_clockStartMs;
};
