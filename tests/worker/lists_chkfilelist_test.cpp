/*
 * Tests ReadChkFileList, which reads an XML check list into a queue of plain files and a map of
 * paks, each pak with its own file queue. It returns an empty string on success and an error text
 * otherwise. The two Describe overloads flatten both results into one line each, so every case is
 * one expected string per container. A table of lists covers accepted and rejected input. Separate
 * tests cover unsafe names in every attribute slot, deleted entries carrying bad names, and lists
 * the XML reader cannot read to their end.
 */
#include "worker/ChkFileListReader.h"

#include "tests/worker/fixtures/lists/ActionWord.h"
#include "tests/worker/fixtures/lists/TempListFolder.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// "add 0000001a Bin32/a.dll from repair1.pak, ..."
QString Describe(const lists::ChkFileQueue& files) {
    // Every entry must have equal source and target names. This is checked here, so each case
    // asserts it without naming it.
    QStringList parts;
    for (const lists::ChkFileEntry& file : files) {
        EXPECT_EQ(file.sourceName, file.targetName);
        // The crc is printed as eight zero-padded lowercase hex digits, so crc="1A" reads back as
        // "0000001a". The two-string arg fills %3 with the target name and %4 with the pak name.
        parts.append(QStringLiteral("%1 %2 %3 from %4")
                         .arg(ActionWord(file.action))
                         .arg(file.crc, 8, 16, QLatin1Char('0'))
                         .arg(file.targetName, file.pakName));
    }
    return parts.join(QStringLiteral(", "));
}

// "a.pak add [..files..]; b.pak mod []" in key order.
QString Describe(const lists::ChkPakMap& paks) {
    QStringList parts;
    // Paks come out in the map's key order. Each pak's files go through the queue overload, so a
    // pak with no files prints as "[]".
    for (const auto& [name, pak] : paks)
        parts.append(
            QStringLiteral("%1 %2 [%3]").arg(name, ActionWord(pak.action), Describe(pak.files)));
    return parts.join(QStringLiteral("; "));
}

// error is the exact text ReadChkFileList must return. files and paks are the Describe lines
// expected afterwards, even when the read fails partway.
struct ListCase {
    const char* label;
    const char* xml;
    const char* error; // empty: success
    const char* files;
    const char* paks;
};

// One error text covers a crc that is missing, empty, not hexadecimal, or too large for 32 bits.
// "100000000" has nine significant digits, one more than eight hex digits hold.
constexpr char kCrcFailed[] = R"(String::toUInt "crc" failed.)";

// The expected lines show several rules. Entries with attr="del" are dropped. A deleted pak drops
// all it contains, even a file with a broken crc. A second pak of the same name adds its files to
// the first and keeps the first's attr ("ign", not "mod"). Element names are matched with case, so
// Pak and FILE are skipped. On a crc failure the entries read before it stay.
const ListCase kListCases[] = {
    {"files and paks",
     R"(<?xml version="1.0" encoding="UTF-8"?>
        <filechk>
          <file name="Bin32/tavro2main.exe" pakname="repair1.pak" crc="1A"/>
          <pak name="Levels/map.pak" attr="mod">
            <file name="game/Levels/map/level.dat" pakname="repair2.pak" crc="0x2"/>
            <file name="game/Levels/map/old.dat" pakname="repair2.pak" attr="del"/>
            <file name="game/Levels/map/keep.dat" pakname="repair2.pak" attr="ign" crc="3"/>
          </pak>
          <file name="old.dll" pakname="repair1.pak" attr="del"/>
          <file name="readme.txt" pakname="repair1.pak" attr="mod" crc="ffffffff"/>
        </filechk>)",
     "",
     "add 0000001a Bin32/tavro2main.exe from repair1.pak, "
     "mod ffffffff readme.txt from repair1.pak",
     "Levels/map.pak mod [add 00000002 game/Levels/map/level.dat from repair2.pak, "
     "ign 00000003 game/Levels/map/keep.dat from repair2.pak]"},
    {"no entries", R"(<filechk/>)", "", "", ""},
    {"del pak leaves nothing, not even its files",
     R"(<filechk><pak name="old.pak" attr="del"><file name="a" pakname="r.pak" crc="1"/>
        <file name="b" crc="broken"/><pak name="inner.pak"/></pak>
        <file name="c" pakname="r.pak" crc="3"/></filechk>)",
     "", "add 00000003 c from r.pak", ""},
    {"two paks with one name",
     R"(<filechk><pak name="p.pak" attr="ign"><file name="one" pakname="r.pak" crc="1"/></pak>
        <pak name="q.pak"/>
        <pak name="p.pak" attr="mod"><file name="two" pakname="r.pak" crc="2"/></pak></filechk>)",
     "", "", "p.pak ign [add 00000001 one from r.pak, add 00000002 two from r.pak]; q.pak add []"},
    {"root and depth are not checked",
     R"(<anything><dir><file name="deep" pakname="r.pak" crc="1"/></dir>
        <group><pak name="p.pak"><dir><file name="deeper" pakname="r.pak" crc="2"/></dir></pak>
        </group></anything>)",
     "", "add 00000001 deep from r.pak", "p.pak add [add 00000002 deeper from r.pak]"},
    {"paks ordered by code units, names compared with case",
     R"(<filechk><pak name="b.pak"/><pak name="B.pak"/><pak name="a.pak"/>
        <Pak name="x.pak"/><FILE name="x" pakname="r.pak" crc="1"/></filechk>)",
     "", "", "B.pak add []; a.pak add []; b.pak add []"},
    {"unknown action words are add",
     R"(<filechk><file name="a" pakname="r.pak" attr="Del" crc="1"/>
        <file name="b" pakname="r.pak" attr="" crc="2"/></filechk>)",
     "", "add 00000001 a from r.pak, add 00000002 b from r.pak", ""},
    {"names decoded as UTF-8",
     R"(<filechk><file name="설정/옵션.xml" pakname="복구.pak" crc="1"/></filechk>)", "",
     "add 00000001 설정/옵션.xml from 복구.pak", ""},
    {"file without crc",
     R"(<filechk><file name="a" pakname="r.pak" crc="1"/><file name="b" pakname="r.pak"/>
        </filechk>)",
     kCrcFailed, "add 00000001 a from r.pak", ""},
    {"file with a crc that is not hexadecimal",
     R"(<filechk><file name="a" pakname="r.pak" crc="12g4"/></filechk>)", kCrcFailed, "", ""},
    {"file with a crc of nine significant digits",
     R"(<filechk><file name="a" pakname="r.pak" crc="100000000"/></filechk>)", kCrcFailed, "", ""},
    {"ign file without crc", R"(<filechk><file name="a" pakname="r.pak" attr="ign"/></filechk>)",
     kCrcFailed, "", ""},
    {"pak file without crc",
     R"(<filechk><pak name="p.pak"><file name="a" pakname="r.pak" crc=""/></pak></filechk>)",
     kCrcFailed, "", "p.pak add []"},
    // The pak name matters only to a repair that needs it.
    {"files without pakname",
     R"(<filechk><file name="a" crc="1"/><file name="b" pakname="" crc="2"/>
        <pak name="p.pak"><file name="c" crc="3"/></pak></filechk>)",
     "", "add 00000001 a from , add 00000002 b from ", "p.pak add [add 00000003 c from ]"},
    {"file without name", R"(<filechk><file pakname="r.pak" crc="1"/></filechk>)",
     R"(loading "name attribute" failed.)", "", ""},
    {"pak without name",
     R"(<filechk><pak><file name="a" pakname="r.pak" crc="1"/></pak></filechk>)",
     R"(loading "name attribute" failed.)", "", ""},
};

// Makes gtest show a case by its label instead of a byte dump of the struct.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << '"' << c.label << '"';
}

class ChkFileListTest : public testing::TestWithParam<ListCase> {
protected:
    TempListFolder m_folder;
};

// Each case gets fresh containers. Both descriptions are compared even when an error is expected,
// so what a failed read leaves behind is checked too.
TEST_P(ChkFileListTest, FillsFileQueueAndPakMap) {
    const ListCase& c = GetParam();
    const QString path = m_folder.Write(QStringLiteral("filechk.xml"), c.xml);
    lists::ChkFileQueue files;
    lists::ChkPakMap paks;
    EXPECT_EQ(lists::ReadChkFileList(path, files, paks), QString::fromUtf8(c.error)) << c.label;
    EXPECT_EQ(Describe(files), QString::fromUtf8(c.files)) << c.label;
    EXPECT_EQ(Describe(paks), QString::fromUtf8(c.paks)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Lists, ChkFileListTest, testing::ValuesIn(kListCases));

// Names that are empty, absolute, step up or to the current folder, hold a doubled slash or
// backslash, or start with a drive letter. Each is put into all five name slots, and the error
// must name the right attribute.
TEST(ChkFileListNameTest, UnsafeNameFailsWhereverItStands) {
    const char* const unsafeNames[] = {"",     "/etc/passwd", "../x", "game/../../x", "./x",
                                       "a//b", "a\\b",        "C:x",  "game/.."};
    const struct {
        const char* where;
        const char* before;
        const char* after;
        const char* error;
    } places[] = {
        {"plain file name", R"(<filechk><file pakname="r.pak" crc="1" name=")", R"("/></filechk>)",
         R"(loading "name attribute" failed.)"},
        {"plain file pakname", R"(<filechk><file name="a" crc="1" pakname=")", R"("/></filechk>)",
         R"(loading "pakname attribute" failed.)"},
        {"pak file name", R"(<filechk><pak name="p.pak"><file pakname="r.pak" crc="1" name=")",
         R"("/></pak></filechk>)", R"(loading "name attribute" failed.)"},
        {"pak file pakname", R"(<filechk><pak name="p.pak"><file name="a" crc="1" pakname=")",
         R"("/></pak></filechk>)", R"(loading "pakname attribute" failed.)"},
        {"pak name", R"(<filechk><pak name=")",
         R"("><file name="a" pakname="r.pak" crc="1"/></pak></filechk>)",
         R"(loading "name attribute" failed.)"},
    };
    TempListFolder folder;
    for (const char* name : unsafeNames) {
        for (const auto& place : places) {
            // An empty pakname is accepted on its own, as the "files without pakname" case shows,
            // so only the name slots test the empty string.
            if (*name == '\0' && QByteArray(place.where).endsWith("pakname"))
                continue; // an empty pak name is no path at all

            const QString path = folder.Write(QStringLiteral("filechk.xml"),
                                              QByteArray(place.before) + name + place.after);
            lists::ChkFileQueue files;
            lists::ChkPakMap paks;
            EXPECT_EQ(lists::ReadChkFileList(path, files, paks), QString::fromUtf8(place.error))
                << place.where << " " << name;
            EXPECT_TRUE(files.empty()) << place.where << " " << name;
            // A pak may already be in the map when its file's name fails, but no file entry may
            // remain in it or in the plain queue.
            for (const auto& [pakName, pak] : paks)
                EXPECT_TRUE(pak.files.empty()) << place.where << " " << name;
        }
    }
}

// Deleted entries are dropped before their names are checked. So "../x", "/etc/p.pak" and "C:r"
// cause no error here, and p.pak stays with no files.
TEST(ChkFileListNameTest, DeletedEntriesAreNotTaken) {
    TempListFolder folder;
    const QString path = folder.Write(QStringLiteral("filechk.xml"),
                                      R"(<filechk><file attr="del" name="../x"/>
                                         <pak attr="del" name="/etc/p.pak"/>
                                         <pak name="p.pak"><file attr="del" pakname="C:r"/></pak>
                                         </filechk>)");
    lists::ChkFileQueue files;
    lists::ChkPakMap paks;
    EXPECT_EQ(lists::ReadChkFileList(path, files, paks), QString());
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(Describe(paks), QStringLiteral("p.pak add []"));
}

// A list that the stream reader cannot read to its end is not a list at all:
// the entries before the fault must not pass for the whole.
TEST(ChkFileListLoadTest, UnreadableListNamesTheAbsolutePath) {
    // nullptr writes no file at all, and "" writes an empty one. Each list is read into throwaway
    // containers, and only the returned error text goes back to the helper.
    ExpectUnreadableListsNamed(
        {{"missing", nullptr},
         {"empty", ""},
         {"cut off in a pak",
          R"(<filechk><file name="a" pakname="r.pak" crc="1"/><pak name="p.pak">
            <file name="b" pakname="r.pak" crc="2"/>)"},
         {"cut off inside a tag", R"(<filechk><file name="a" pakname="r.pak" crc="1"/><fi)"},
         {"mismatched end tag",
          R"(<filechk><file name="a" pakname="r.pak" crc="1"/></pak></filechk>)"},
         {"mismatched end tag in a pak",
          R"(<filechk><pak name="p.pak"><file name="a" pakname="r.pak" crc="1"></pak></filechk>)"},
         {"two roots", R"(<filechk><file name="a" pakname="r.pak" crc="1"/></filechk><filechk/>)"},
         {"text only", "not xml"}},
        QStringLiteral("%1.xml"), [](const QString& path, const char*) {
            lists::ChkFileQueue files;
            lists::ChkPakMap paks;
            return lists::ReadChkFileList(path, files, paks);
        });
}

} // namespace
