/*
 * Between refreshes the returned count is derived from the last stored one; only a refresh stores
 * a new count and restarts the clock.
 */
#include "transfer/TorrentRemainDisplay.h"

#include <cstdlib>

namespace {

constexpr qint64 kHoldMs = 5000;
constexpr int kCloseEnoughSeconds = 5;

} // namespace

int TorrentRemainDisplay::Update(int estimate, qint64 nowMs) {
    const qint64 elapsedMs = nowMs - m_clockStartMs;
    const int elapsedSeconds = static_cast<int>(elapsedMs / 1000);
    if (elapsedMs <= kHoldMs && m_shown != 0)
        return m_shown - elapsedSeconds;
    // E.g. shown 100, six seconds on, estimate 97: it stays and drops to 94; estimate 80 would
    // replace it.
    if (std::abs(static_cast<qint64>(m_shown) - estimate) <= kCloseEnoughSeconds)
        m_shown -= elapsedSeconds;
    else
        m_shown = estimate;
    m_clockStartMs = nowMs;
    return m_shown;
}
