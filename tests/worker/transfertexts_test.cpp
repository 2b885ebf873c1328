// Remaining-time and speed texts of the status lines.
#include "worker/TransferTexts.h"

#include <gtest/gtest.h>

namespace {

// At most two units are shown, largest first, and a zero unit is skipped: 3605 is 1 h 0 min 5 s
// and shows hours and seconds, while 7199 drops its 59 s. 100000 s gives the same text as 18000 s,
// and zero or negative input gives an empty text.
TEST(TransferTextsTest, RemainingTime) {
    const std::pair<int, const char*> cases[] = {
        {3725, "1시간 2분"}, {3605, "1시간 5초"}, {125, "2분 5초"},  {45, "45초"},
        {0, ""},             {-5, ""},          {100000, "5시간"}, {3600, "1시간"},
        {60, "1분"},         {3661, "1시간 1분"}, {18000, "5시간"}, {7199, "1시간 59분"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(RemainTimeText(seconds), QString::fromUtf8(text)) << seconds;
}

// Below 1024 the unit is bytes/sec, below 1048576 it is kB/s, then MB/s, each with one decimal.
// 1048575 / 1024 rounds to 1024.0 and stays in kB/s.
TEST(TransferTextsTest, Speed) {
    const std::pair<double, const char*> cases[] = {
        {0, "0.0 bytes/sec"},   {5, "5.0 bytes/sec"},   {1023, "1023.0 bytes/sec"},
        {1024, "1.0 kB/s"},     {2048, "2.0 kB/s"},     {1048575, "1024.0 kB/s"},
        {1048576, "1.0 MB/s"},  {1572864, "1.5 MB/s"},
    };
    for (const auto& [bps, text] : cases)
        EXPECT_EQ(BpsText(bps), QString::fromUtf8(text)) << bps;
}

} // namespace
