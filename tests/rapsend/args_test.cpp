// Command-line parsing of the report sender: the worker's argument string and
// the quirks of the -key="value" format.
#include "rapsend/RapsendArgs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using rapsend::RapsendArgs;

namespace rapsend {
// gtest finds this PrintTo through the namespace of RapsendArgs, so a failed comparison prints
// every field by name instead of raw bytes.
void PrintTo(const RapsendArgs& a, std::ostream* os) {
    *os << "{dir=" << a.dir.toStdString() << " upload=" << a.upload.toStdString()
        << " ver=" << a.ver << " nat=" << a.nat << " userID=" << a.userID << " charID=" << a.charID
        << " comment=" << a.comment << "}";
}
} // namespace rapsend

namespace {

struct ParseCase {
    const char* name;
    const char* text; // UTF-8
    RapsendArgs expected;
};

// The parameters follow the field order dir, upload, ver, nat, userID, charID, comment. Upload
// comes second here even though it is last in the worker's command line.
RapsendArgs Args(const char* dir, const char* upload, const char* ver, const char* nat,
                 const char* userID, const char* charID, const char* comment) {
    return {QString::fromUtf8(dir), QString::fromUtf8(upload), ver, nat, userID, charID, comment};
}

// Only the case name is printed, which keeps failure messages short when the parameter holds a
// long command line.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseArgsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgsTest, FillsTheValues) {
    EXPECT_EQ(rapsend::ParseRapsendArgs(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// The table pins down the parser's rules. Exactly one quote is removed from each side of a value,
// and a lone quote becomes empty. Inside quotes, a hyphen stays text. Outside quotes, a hyphen
// starts a new piece: "-nat=KOR-x -ver=1" gives nat KOR, drops the unknown key x, and gives ver 1.
// A later piece replaces an earlier one, keys are case-sensitive, a key without "=" takes its own
// name as its value, and text before the first key is ignored.
const ParseCase kParseCases[] = {
    {"WorkerCommandLine",
     R"(-dir="C:/Game" -ver="1.0.0.84.ovlauncher" -nat="KOR" -userID="" -charID="" )"
     R"(-comment="[LAUNCHER]" -upload="./ovlauncher.log")",
     Args("C:/Game", "./ovlauncher.log", "1.0.0.84.ovlauncher", "KOR", "", "", "[LAUNCHER]")},
    {"FirstRunWithoutVersion",
     R"(-dir="/srv/game" -ver=".ovlauncher" -nat="KOR" -userID="" -charID="" )"
     R"(-comment="[FIRSTRUN]" -upload="./ovlauncher.log")",
     Args("/srv/game", "./ovlauncher.log", ".ovlauncher", "KOR", "", "", "[FIRSTRUN]")},
    {"NoArguments", "", Args("", "", "", "", "", "", "")},
    {"LastPieceWithoutTrailingBlank", R"(-upload="x.log")", Args("", "x.log", "", "", "", "", "")},
    {"ValuesWithoutQuotes", "-nat=KOR -userID=u1", Args("", "", "", "KOR", "u1", "", "")},
    {"OneBlankStaysOneBlank", "-comment= ", Args("", "", "", "", "", "", " ")},
    {"OneQuoteBecomesEmpty", R"(-comment=")", Args("", "", "", "", "", "", "")},
    {"OnlyOneQuoteRemovedEachSide", R"(-ver=""1"")", Args("", "", "\"1\"", "", "", "", "")},
    {"InnerBlanksKept", R"(-comment="a  b  " )", Args("", "", "", "", "", "", "a  b  ")},
    {"HyphenInsideQuotesStays", R"(-dir="C:/My-Game" -nat="KOR")",
     Args("C:/My-Game", "", "", "KOR", "", "", "")},
    {"HyphenBeforeDigitInsideQuotesStays", R"(-dir="/games/tavro-2" )",
     Args("/games/tavro-2", "", "", "", "", "", "")},
    {"HyphenBeforeUnderscoreInsideQuotesStays", R"(-comment="a-_b")",
     Args("", "", "", "", "", "", "a-_b")},
    {"HyphenBeforeKoreanLetterInsideQuotesStays", "-dir=\"C:/게임-판\"",
     Args("C:/게임-판", "", "", "", "", "", "")},
    {"KeyInsideAQuotedValueIsText", R"(-nat="KOR" -comment="a -nat=X" )",
     Args("", "", "", "KOR", "", "", "a -nat=X")},
    {"HyphenOutsideQuotesCutsAnUnquotedValue", "-nat=KOR-x -ver=1",
     Args("", "", "1", "KOR", "", "", "")},
    {"HyphenBeforeBlankOrPunctuationStays", R"(-comment="a - b -. c--" )",
     Args("", "", "", "", "", "", "a - b -. c--")},
    {"EqualsSignInsideTheValue", R"(-comment="a=b=c")", Args("", "", "", "", "", "", "a=b=c")},
    {"LaterPieceReplacesEarlier", R"(-nat="A" -nat="B")", Args("", "", "", "B", "", "", "")},
    {"KeysAreCaseSensitive", R"(-Dir="x" -userid="y" -NAT="z")", Args("", "", "", "", "", "", "")},
    {"UnknownKeysIgnored", R"(-foo="1" -dir="d")", Args("d", "", "", "", "", "", "")},
    {"KeyWithoutEqualsTakesItsOwnNameAsValue", "-dir", Args("dir", "", "", "", "", "", "")},
    {"TextBeforeTheFirstKeyIgnored", R"(junk=1 -ver="2")", Args("", "", "2", "", "", "", "")},
    {"KoreanValuesKeptAsUtf8", "-comment=\"[LAUNCHER] 오류\" -nat=\"한국\"",
     Args("", "", "", "한국", "", "", "[LAUNCHER] 오류")},
};

// The fourth argument names each instance after its case, so case names must be unique and contain
// only characters gtest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(Rapsend, ParseArgsTest, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JoinCommandLineTest, JoinsArgumentsWithOneBlank) {
    struct Case {
        std::vector<const char*> argv;
        const char* expected;
    };
    // argv[0] is skipped, and the remaining arguments are joined with exactly one blank. So an
    // empty argument leaves a leading blank (" x"), and the quoted value split into "-dir=\"a" and
    // "b\"" rejoins as "a b".
    const Case cases[] = {
        {{"OVRapsend.exe"}, ""},
        {{"OVRapsend.exe", R"(-dir="a b" -nat="K")"}, R"(-dir="a b" -nat="K")"},
        {{"OVRapsend.exe", "-dir=\"a", "b\"", "-nat=K"}, "-dir=\"a b\" -nat=K"},
        {{"OVRapsend.exe", "", "x"}, " x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rapsend::JoinCommandLine(static_cast<int>(c.argv.size()), c.argv.data()),
                  QString::fromUtf8(c.expected));
    }
}

TEST(JoinCommandLineTest, SplitArgumentsParseLikeOne) {
    // The quoted folder arrives split over two arguments at its blank. Joining first lets the
    // parser see the opening and closing quotes as one value again.
    const char* argv[] = {"OVRapsend.exe", "-dir=\"/srv/my", "game\"", "-upload=\"a.log\""};
    const RapsendArgs args = rapsend::ParseRapsendArgs(rapsend::JoinCommandLine(4, argv));
    EXPECT_EQ(args.dir, "/srv/my game");
    EXPECT_EQ(args.upload, "a.log");
}

} // namespace
