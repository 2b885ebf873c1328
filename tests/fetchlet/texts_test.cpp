/*
 * Tests the texts shown during a download. These cover the remaining time, the speed, the status
 * line that joins them to a file name, the part of a path after its last separator, the
 * percentage, and parsing a CRC written as hexadecimal text.
 */
#include "fetchlet/CrcText.h"
#include "fetchlet/StatusTexts.h"

#include <gtest/gtest.h>

#include <optional>

namespace fetchlet {
namespace {

// At most two units are written, largest first, and a zero unit is skipped. 0 seconds gives an
// empty text, and hours are not wrapped into days.
TEST(StatusTexts, RemainingTime) {
    const struct {
        std::uint32_t seconds;
        const char* text;
    } cases[] = {
        {0, ""},
        {1, "1s"},
        {59, "59s"},
        {60, "1m"},
        {65, "1m 5s"},
        {3600, "1h"},
        {3605, "1h 5s"},
        {3660, "1h 1m"},
        {3725, "1h 2m"}, // seconds are left out once hours and minutes are written
        {86399, "23h 59m"},
        {360000, "100h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemainTimeText(c.seconds), c.text) << c.seconds;
}

// Below 1024 the number is written as is. At 1024 and above it is divided by 1024 and marked K,
// and at 1048576 and above by 1048576 and marked M, always with two decimals. So 1048575 stays in
// K as 1024.00K, and the largest 32-bit value gives 4096.00M.
TEST(StatusTexts, Speed) {
    const struct {
        std::uint32_t bps;
        const char* text;
    } cases[] = {
        {0, "0.00"},           {1023, "1023.00"},  {1024, "1.00K"},    {1536, "1.50K"},
        {1048575, "1024.00K"}, {1048576, "1.00M"}, {3145728, "3.00M"}, {4294967295u, "4096.00M"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeedText(c.bps), c.text) << c.bps;
}

TEST(StatusTexts, StatusLine) {
    EXPECT_EQ(DownloadStatusLine("ovlauncher.exe", 65, 1536), "ovlauncher.exe [1m 5s | 1.50K]");
    // With 0 seconds left the time part and its separator are left out, leaving only the speed in
    // the brackets.
    EXPECT_EQ(DownloadStatusLine("ovlauncher.exe", 0, 1023), "ovlauncher.exe [1023.00]");
    EXPECT_EQ(FileNamePart("/game/bin/launcher.dll"), "launcher.dll");
    // Both slash and backslash end a folder part, and a path ending in a separator gives an empty
    // name.
    EXPECT_EQ(FileNamePart("C:\\game\\x.exe"), "x.exe");
    EXPECT_EQ(FileNamePart("plain"), "plain");
    EXPECT_EQ(FileNamePart("folder/"), "");
}

TEST(StatusTexts, Percent) {
    EXPECT_EQ(PercentText(0), "0%");
    EXPECT_EQ(PercentText(0.5f), "50%");
    EXPECT_EQ(PercentText(0.99f), "99%");
    EXPECT_EQ(PercentText(1), "100%");
    // The fraction is not clamped: 1.5 prints as 150%.
    EXPECT_EQ(PercentText(1.5f), "150%");
}

// Accepted: leading spaces, one sign, an optional 0x prefix and any number of leading zeros, as
// long as the value fits in 32 bits. Refused: empty or blank text, a lone prefix, trailing
// characters (even a space), a value past 32 bits, a doubled sign and a sign after the prefix.
TEST(CrcText, AcceptedAndRefusedForms) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"0", 0u},
        {"1A2b", 0x1A2Bu},
        {"0x1A2b", 0x1A2Bu},
        {"0X1a2B", 0x1A2Bu},
        {"  ff", 0xFFu},
        {"+10", 0x10u},
        {"-1", 0xFFFFFFFFu}, // as wcstoul: negated in unsigned arithmetic
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"00000000FFFFFFFF", 0xFFFFFFFFu},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0x", std::nullopt},
        {"12345678Z", std::nullopt},
        {"100000000", std::nullopt},
        {"ff ", std::nullopt},
        {"g", std::nullopt},
        {"--1", std::nullopt},
        {"0x-1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCrcText(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
} // namespace fetchlet
