/*
 * Tests how AddSuffix scales a value into decimal kB to PB with an optional suffix, and how
 * ToString fits a number into a fixed width, against tables of inputs and expected text.
 */
#include "transfer/StatusText.h"

#include <gtest/gtest.h>

namespace {

struct SuffixCase {
    float value;
    const char* suffix;
    const char* expected;
};

TEST(StatusText, AddSuffixWritesDecimalUnits) {
    // Zero gives only blanks: six, or eight with "/s". PB is the last unit, so 7e18 shows as
    // 7000PB, and a negative value loses a decimal to its sign.
    const SuffixCase cases[] = {
        {0.0f, nullptr, "      "},      {0.0f, "/s", "        "},
        {999.0f, nullptr, "0.99kB"}, // below 1000 still in kB, cut not rounded
        {1500.0f, nullptr, "1.50kB"},   {123456.0f, nullptr, "123.kB"},
        {999999.0f, nullptr, "999.kB"}, {1000000.0f, nullptr, "1.00MB"},
        {2500000.0f, "/s", "2.50MB/s"}, {-1500.0f, nullptr, "-1.5kB"},
        {3.5e9f, nullptr, "3.50GB"},    {4.25e12f, "/s", "4.25TB/s"},
        {2e15f, nullptr, "2.00PB"},     {7e18f, nullptr, "7000PB"},
    };
    for (const SuffixCase& c : cases) {
        EXPECT_EQ(AddSuffix(c.value, c.suffix), c.expected)
            << c.value << " " << (c.suffix ? c.suffix : "(no suffix)");
    }
}

struct NumberCase {
    float value;
    int width;
    int precision;
    const char* expected;
};

TEST(StatusText, ToStringCutsToTheWidth) {
    // With 123.456 at width 4 only "123." fits, so the width wins over the precision.
    const NumberCase cases[] = {
        {1.5f, 4, 3, "1.50"},
        {123.456f, 4, 3, "123."},
        {1.5f, 8, 2, "    1.50"},
        {-0.25f, 6, 1, "  -0.2"},
        {1e20f, 25, 1, "  10000000200408773"}, // at most 19 characters
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(ToString(c.value, c.width, c.precision), c.expected)
            << c.value << " " << c.width << " " << c.precision;
    }
}

} // namespace
