/*
 * Sums pass rates over spans longer than ten seconds and flags a span slow when that sum divided
 * by 10000 is below 512000.
 */
#include "transfer/TorrentPerformanceWatch.h"

namespace {

constexpr qint64 kSpanMs = 10000;
constexpr qint64 kSlowBelow = 512000;

} // namespace

bool TorrentPerformanceWatch::Update(bool checking, qint64 rateSum, qint64 nowMs) {
    if (checking) {
        m_accumulated = 0;
        m_clockStartMs = nowMs;
        return false;
    }
    if (nowMs - m_clockStartMs > kSpanMs) {
        const bool slow = m_accumulated / kSpanMs < kSlowBelow;
        m_accumulated = 0;
        m_clockStartMs = nowMs;
        return slow;
    }
    // The pass that closes a span does not add its rate.
    m_accumulated += rateSum;
    return false;
}
