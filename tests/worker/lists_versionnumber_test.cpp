/*
 * Checks how ParseVersionText reads a version text and how VersionText writes one. A version has
 * four dot-separated decimal parts, each from 0 to 65535, packed into the 16-bit fields of a
 * quint64 with the first part highest. The table shows which texts are refused: fewer than four
 * parts, an empty part, a sign, a space, a letter or a value above 65535. It also shows that
 * anything after a dot that follows the fourth part is ignored. The last test writes numbers as
 * text and parses them back to the same numbers.
 */
#include "worker/VersionNumber.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>

namespace {

// One input text and the parse result it must give; std::nullopt means the text has to be refused.
struct VersionCase {
    const char* text;
    std::optional<quint64> number;
};

// The first row works out as 1<<48 + 2<<32 + 3<<16 + 4, which is 281474976710656 + 8589934592 +
// 196608 + 4 = 281483566841860.
const VersionCase kVersionCases[] = {
    {"1.2.3.4", 281483566841860ull},
    {"0.0.0.0", 0ull},
    {"65535.65535.65535.65535", 0xFFFFFFFFFFFFFFFFull},
    {"0.0.0.65535", 0xFFFFull},
    {"1.0.0.0", 0x0001000000000000ull},
    {"01.002.0003.00004", 0x0001000200030004ull},
    {"1.2.3.4.5", 0x0001000200030004ull},
    {"1.2.3.4.", 0x0001000200030004ull},
    {"1.2.3.4.x.y", 0x0001000200030004ull},
    {"1.2.3", std::nullopt},
    {"1.2", std::nullopt},
    {"1", std::nullopt},
    {"", std::nullopt},
    {"1.2.3.", std::nullopt},
    {"1..3.4", std::nullopt},
    {".1.2.3", std::nullopt},
    {"1.2.3.65536", std::nullopt},
    {"65536.0.0.0", std::nullopt},
    {"1.2.3.99999999999999999999", std::nullopt},
    {"1.2.3.-1", std::nullopt},
    {"1.2.3.+4", std::nullopt},
    {"1.2.3.4a", std::nullopt},
    {"1.2.x.4", std::nullopt},
    {" 1.2.3.4", std::nullopt},
    {"1.2.3.4 ", std::nullopt},
};

// gtest uses this overload to name a failing parameter by its text rather than as a raw byte dump.
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class VersionTextTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionTextTest, ParsesFourPartsFromZeroTo65535) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(lists::ParseVersionText(QString::fromLatin1(c.text)), c.number) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Texts, VersionTextTest, testing::ValuesIn(kVersionCases));

TEST(VersionTextTest, WritesTheFourPartsAndReadsThemBack) {
    const struct {
        quint64 number;
        const char* text;
    } cases[] = {
        {0x0001000200030004ull, "1.2.3.4"},
        {0ull, "0.0.0.0"},
        {0xFFFFFFFFFFFFFFFFull, "65535.65535.65535.65535"},
        {0x000A00000000FFFFull, "10.0.0.65535"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lists::VersionText(c.number), QString::fromLatin1(c.text));
        // Parsing the written text must return the same number, so the two functions agree on part
        // order and field width.
        EXPECT_EQ(lists::ParseVersionText(lists::VersionText(c.number)), c.number);
    }
}

} // namespace
