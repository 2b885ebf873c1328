/*
 * Checks lists::IsSafeListName against a table of list entry names, each marked as safe or not.
 */
#include "worker/ListName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct NameCase {
    const char* name; // UTF-8
    bool safe;
};

// A name is accepted only as a relative path of non-empty parts joined by forward slashes, with no
// part exactly . or ..; dots inside a part, non-ASCII letters and spaces are fine. Backslashes, a
// leading or trailing slash, doubled slashes and any colon are refused.
const NameCase kNameCases[] = {
    {"tavro2.exe", true},
    {"Bin32/tavro2main.exe", true},
    {"game/Levels/map01/level.pak", true},
    {"..data/file..name.txt", true},
    {".hidden/.config", true},
    {"게임/설정.xml", true},
    {"a b/c d.txt", true},
    {"", false},
    {"/etc/passwd", false},
    {"/", false},
    {"..", false},
    {".", false},
    {"../outside.txt", false},
    {"Bin32/../../outside.txt", false},
    {"Bin32/..", false},
    {"./tavro2.exe", false},
    {"Bin32/./tavro2main.exe", false},
    {"Bin32//tavro2main.exe", false},
    {"Bin32/", false},
    {"..\\outside.txt", false},
    {"Bin32\\tavro2main.exe", false},
    {"C:/Windows/system32.dll", false},
    {"C:evil.dll", false},
    {"file.txt:stream", false},
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class ListNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ListNameTest, AcceptsOnlyRelativePathsThatStayInside) {
    const NameCase& c = GetParam();
    // Table names are UTF-8, so they are decoded before the QString check.
    EXPECT_EQ(lists::IsSafeListName(QString::fromUtf8(c.name)), c.safe) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, ListNameTest, testing::ValuesIn(kNameCases));

} // namespace
