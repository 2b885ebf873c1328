#pragma once

#include <QtGlobal>

// Watches a torrent batch's transfer rate over ten-second spans and tells
// when a span was slow. Spans in which files are being checked do not count.
class TorrentPerformanceWatch {
public:
    // nowMs: a monotonic clock in milliseconds.
    explicit TorrentPerformanceWatch(qint64 nowMs) : m_clockStartMs(nowMs) {}

    // One polling pass with the pass's rate sum in bytes per second; true
    // when this pass closes a span whose rates summed up too little.
    bool Update(bool checking, qint64 rateSum, qint64 nowMs);

private:
    qint64 m_accumulated = 0;
    qint64 m_clockStartMs;
};
