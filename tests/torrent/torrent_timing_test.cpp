// The remaining-time estimate, the rules by which it is shown, and the
// performance watch of a torrent batch.
#include "transfer/TorrentEstimate.h"
#include "transfer/TorrentPerformanceWatch.h"
#include "transfer/TorrentRemainDisplay.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

constexpr qint64 kMiB = 1048576;

TEST(TorrentEstimateTest, MissingBytesAtTheRatePlusTheRunAtSixMebibytesPerSecond) {
    const struct {
        qint64 missing, rate, runningTotal;
        int seconds;
    } cases[] = {
        {0, 0, 0, 0},
        {100 * kMiB, 0, 60 * kMiB, 10},                 // no rate: the patching part alone
        {100 * kMiB, 10 * kMiB, 0, 10},                 // the transfer part alone
        {100 * kMiB, 10 * kMiB, 60 * kMiB, 20},         // both
        {100 * kMiB - 1, 10 * kMiB, 0, 9},              // truncated, not rounded
        {100 * kMiB - 1, 10 * kMiB, 12 * kMiB - 1, 10}, // each part truncated on its own
        {qint64(1) << 50, 1, 0, INT_MAX},               // beyond an int: capped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TorrentEstimateSeconds(c.missing, c.rate, c.runningTotal), c.seconds)
            << c.missing << " at " << c.rate << " with " << c.runningTotal;
    }
}

struct DisplayStep {
    qint64 nowMs;
    int estimate;
    int shown;
};

struct DisplayCase {
    const char* what;
    std::vector<DisplayStep> steps;
};

TEST(TorrentRemainDisplayTest, CountsDownAndTakesANewEstimateAtMostEveryFiveSeconds) {
    const DisplayCase cases[] = {
        {"nothing shown yet: every pass takes the estimate",
         {{100, 0, 0}, {200, 0, 0}, {300, 90, 90}}},
        {"within five seconds the count-down runs on whatever the estimate",
         {{0, 100, 100}, {1000, 300, 99}, {2500, 10, 98}, {5000, 100, 95}}},
        {"after five seconds a distant estimate replaces the count-down",
         {{0, 100, 100}, {5100, 200, 200}, {6100, 200, 199}}},
        {"after five seconds a close estimate leaves the count-down",
         {{0, 100, 100}, {5100, 97, 95}, {6100, 50, 94}, {10200, 91, 90}}},
        {"five seconds off is still close", {{0, 100, 100}, {5100, 105, 95}, {10200, 90, 90}}},
        {"six seconds off is not", {{0, 100, 100}, {5100, 106, 106}}},
    };
    for (const DisplayCase& c : cases) {
        TorrentRemainDisplay display(0);
        for (const DisplayStep& step : c.steps) {
            EXPECT_EQ(display.Update(step.estimate, step.nowMs), step.shown)
                << c.what << " at " << step.nowMs << " ms";
        }
    }
}

struct WatchStep {
    qint64 nowMs;
    bool checking;
    qint64 rate;
    bool slow;
};

TEST(TorrentPerformanceWatchTest, JudgesEachTenSecondSpanByItsSummedRates) {
    // The span's passes must sum to at least 512000 * 10000.
    const qint64 enough = 512000LL * 10000;
    const struct {
        const char* what;
        std::vector<WatchStep> steps;
    } cases[] = {
        {"a slow span is told when it closes",
         {{100, false, 1000, false}, {10000, false, 1000, false}, {10001, false, 0, true}}},
        {"a fast span is not", {{100, false, enough, false}, {10001, false, 0, false}}},
        {"a span just short of enough is slow",
         {{100, false, enough - 10000, false}, {10001, false, 0, true}}},
        {"a closing pass starts a new span",
         {{100, false, enough, false},
          {10001, false, 0, false},
          {15000, false, 1, false},
          {20002, false, 0, true}}},
        {"checking starts the span again",
         {{100, false, 1, false},
          {9000, true, 0, false},
          {18000, false, 0, false},
          {19001, false, 0, true}}},
    };
    for (const auto& c : cases) {
        TorrentPerformanceWatch watch(0);
        for (const WatchStep& step : c.steps) {
            EXPECT_EQ(watch.Update(step.checking, step.rate, step.nowMs), step.slow)
                << c.what << " at " << step.nowMs << " ms";
        }
    }
}

} // namespace
