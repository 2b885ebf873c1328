/*
 * Checks lists::ReadUpdateList, which reads an update list into a queue of files to copy and a map
 * of pak archives, each with the files patched into it. An entry's source is the source folder, a
 * slash and the entry name, and its target is the target folder, a slash and the name. kSource's
 * trailing slash therefore shows up as a double slash in the expected text. The Describe helpers
 * flatten both outputs into one string each, so a table row can state them exactly.
 */
#include "worker/UpdateListReader.h"

#include "tests/worker/fixtures/lists/ActionWord.h"
#include "tests/worker/fixtures/lists/TempListFolder.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString kSource = QStringLiteral("/install/launcher/");
const QString kTarget = QStringLiteral("/install");

// "mod 0000001a /install/launcher//a.txt /install/a.txt, ..."
QString Describe(const lists::UpdateFileQueue& files) {
    // Each entry prints as its action word, its crc as eight lowercase hex digits padded with
    // zeros, then its source and target.
    QStringList parts;
    for (const lists::UpdateFileEntry& file : files)
        parts.append(QStringLiteral("%1 %2 %3 %4")
                         .arg(ActionWord(file.action))
                         .arg(file.crc, 8, 16, QLatin1Char('0'))
                         .arg(file.source, file.target));
    return parts.join(QStringLiteral(", "));
}

// "a.pak add [..files..]; b.pak del []" in key order.
QString Describe(const lists::PakPatchMap& paks) {
    QStringList parts;
    // Iterating the map yields paks in key order, each with its action word and its file queue
    // described as above.
    for (const auto& [name, pak] : paks)
        parts.append(
            QStringLiteral("%1 %2 [%3]").arg(name, ActionWord(pak.action), Describe(pak.files)));
    return parts.join(QStringLiteral("; "));
}

// files and paks are the Describe output expected for the two outputs, empty when nothing is
// filled.
struct ListCase {
    const char* label;
    const char* xml;
    const char* error; // empty: success
    const char* files;
    const char* paks;
};

// The action words mod, del and ign are compared with case; a missing word or any other word means
// add, and add needs a crc. Files inside a pak with no word are add even in a mod pak. A del entry
// is stored with crc 0 whatever its crc says and may lack a crc. ign files and ign paks are
// skipped before any of their parts are checked. Only direct file and pak children of update, and
// direct file children of pak, are read, matched with case; 0x before a crc is accepted.
const ListCase kListCases[] = {
    {"files and paks",
     R"(<?xml version="1.0" encoding="UTF-8"?>
        <update>
          <file name="Bin32/tavro2main.exe" attr="mod" crc="1A"/>
          <pak name="Levels/map.pak" attr="mod">
            <file name="game/Levels/map/level.dat" crc="2"/>
          </pak>
          <file name="readme.txt" crc="0x3"/>
          <file name="old.dll" attr="del" crc="ffffffff"/>
          <file name="skip.txt" attr="ign" crc="5"/>
          <pak name="Old.pak" attr="del"><file name="game/x" attr="del"/></pak>
        </update>)",
     "",
     "mod 0000001a /install/launcher//Bin32/tavro2main.exe /install/Bin32/tavro2main.exe, "
     "add 00000003 /install/launcher//readme.txt /install/readme.txt, "
     "del 00000000 /install/launcher//old.dll /install/old.dll",
     "Levels/map.pak mod [add 00000002 /install/launcher//game/Levels/map/level.dat "
     "/install/game/Levels/map/level.dat]; "
     "Old.pak del [del 00000000 /install/launcher//game/x /install/game/x]"},
    {"empty list", R"(<update/>)", "", "", ""},
    {"unknown action words are add and need a crc",
     R"(<update><file name="a" attr="Del" crc="1"/><file name="b" attr="remove" crc="2"/>
        <file name="c" attr="" crc="3"/><pak name="p.pak" attr="IGN"/></update>)",
     "",
     "add 00000001 /install/launcher//a /install/a, add 00000002 /install/launcher//b /install/b, "
     "add 00000003 /install/launcher//c /install/c",
     "p.pak add []"},
    {"Del in capitals without crc", R"(<update><file name="a" attr="Del"/></update>)",
     R"(loading "crc attribute" failed.)", "", ""},
    {"del without crc is crc 0, ign without crc leaves nothing",
     R"(<update><file name="a" attr="del"/><file name="b" attr="ign"/></update>)", "",
     "del 00000000 /install/launcher//a /install/a", ""},
    {"ign pak with broken files is skipped whole",
     R"(<update><pak name="p.pak" attr="ign"><file/><file name="x" crc="zz"/></pak></update>)", "",
     "", ""},
    {"two paks with one name",
     R"(<update><pak name="p.pak" attr="mod"><file name="one" crc="1"/></pak>
        <pak name="q.pak"/>
        <pak name="p.pak" attr="del"><file name="two" crc="2"/><file name="three" crc="3"/></pak>
        </update>)",
     "", "",
     "p.pak mod [add 00000001 /install/launcher//one /install/one, "
     "add 00000002 /install/launcher//two /install/two, "
     "add 00000003 /install/launcher//three /install/three]; q.pak add []"},
    {"paks ordered by code units",
     R"(<update><pak name="b.pak"/><pak name="B.pak"/><pak name="a.pak"/><pak name="가.pak"/>
        </update>)",
     "", "", "B.pak add []; a.pak add []; b.pak add []; 가.pak add []"},
    {"files nested deeper and unknown elements are ignored",
     R"(<update><dir><file name="deep" crc="1"/></dir>
        <pak name="p.pak"><dir><file name="deeper" crc="2"/></dir></pak>
        <File name="case" crc="3"/><Pak name="case.pak"/></update>)",
     "", "", "p.pak add []"},
    {"names decoded as UTF-8", R"(<update><file name="설정/옵션.xml" crc="1"/></update>)", "",
     "add 00000001 /install/launcher//설정/옵션.xml /install/설정/옵션.xml", ""},
    {"wrong root", R"(<updates><file name="a" crc="1"/></updates>)",
     R"(loading "update node" failed.)", "", ""},
    {"file without name", R"(<update><file name="a" crc="1"/><file crc="2"/></update>)",
     R"(loading "name attribute" failed.)", "add 00000001 /install/launcher//a /install/a", ""},
    {"pak without name", R"(<update><pak><file name="a" crc="1"/></pak></update>)",
     R"(loading "name node" failed.)", "", ""},
    {"pak file without name", R"(<update><pak name="p.pak"><file crc="1"/></pak></update>)",
     R"(loading "name attribute" failed.)", "", "p.pak add []"},
    {"file without crc", R"(<update><file name="a" attr="mod"/></update>)",
     R"(loading "crc attribute" failed.)", "", ""},
    {"pak file without crc", R"(<update><pak name="p.pak"><file name="a"/></pak></update>)",
     R"(loading "crc attribute" failed.)", "", "p.pak add []"},
    {"crc that is not hexadecimal", R"(<update><file name="a" crc="12g4"/></update>)",
     R"(String::toUInt "12g4" failed.)", "", ""},
    {"crc of nine significant digits",
     R"(<update><pak name="p.pak"><file name="a" crc="1FFFFFFFF"/></pak></update>)",
     R"(String::toUInt "1FFFFFFFF" failed.)", "", "p.pak add []"},
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << '"' << c.label << '"';
}

class UpdateListTest : public testing::TestWithParam<ListCase> {
protected:
    TempListFolder m_folder;
};

// The reader fills both outputs as it goes and stops at the first error. A failing top-level file
// keeps the files before it. A pak enters the map before its files are read, so a failing pak file
// leaves that pak present with no files.
TEST_P(UpdateListTest, FillsFileQueueAndPakMap) {
    const ListCase& c = GetParam();
    const QString path = m_folder.Write(QStringLiteral("update.xml"), c.xml);
    lists::UpdateFileQueue files;
    lists::PakPatchMap paks;
    EXPECT_EQ(lists::ReadUpdateList(path, kSource, kTarget, files, paks),
              QString::fromUtf8(c.error))
        << c.label;
    EXPECT_EQ(Describe(files), QString::fromUtf8(c.files)) << c.label;
    EXPECT_EQ(Describe(paks), QString::fromUtf8(c.paks)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Lists, UpdateListTest, testing::ValuesIn(kListCases));

// Every unsafe name is tried in every place an entry name is read, including del files that need
// no crc and del paks with no files. Each place fails with its own message, and no file is taken.
TEST(UpdateListNameTest, UnsafeNameFailsWhereverItStands) {
    const char* const unsafeNames[] = {"",        "/etc/passwd", "../x", "game/../../x", "./x",
                                       "game//x", "a\\b",        "C:x",  "game/.."};
    const struct {
        const char* where;
        const char* before;
        const char* after;
        const char* error;
    } places[] = {
        {"plain file", R"(<update><file name=")", R"(" crc="1"/></update>)",
         R"(loading "name attribute" failed.)"},
        {"del file", R"(<update><file attr="del" name=")", R"("/></update>)",
         R"(loading "name attribute" failed.)"},
        {"pak file", R"(<update><pak name="p.pak"><file name=")", R"(" crc="1"/></pak></update>)",
         R"(loading "name attribute" failed.)"},
        {"pak", R"(<update><pak name=")", R"("><file name="a" crc="1"/></pak></update>)",
         R"(loading "name node" failed.)"},
        {"del pak", R"(<update><pak attr="del" name=")", R"("/></update>)",
         R"(loading "name node" failed.)"},
    };
    TempListFolder folder;
    for (const char* name : unsafeNames) {
        for (const auto& place : places) {
            const QString path = folder.Write(QStringLiteral("update.xml"),
                                              QByteArray(place.before) + name + place.after);
            lists::UpdateFileQueue files;
            lists::PakPatchMap paks;
            EXPECT_EQ(lists::ReadUpdateList(path, kSource, kTarget, files, paks),
                      QString::fromUtf8(place.error))
                << place.where << " " << name;
            EXPECT_TRUE(files.empty()) << place.where << " " << name;
            // A pak may already be in the map when its file fails, so only its file list must be
            // empty.
            for (const auto& [pakName, pak] : paks)
                EXPECT_TRUE(pak.files.empty()) << place.where << " " << name;
        }
    }
}

// ign entries are skipped before their names are checked, so unsafe names there neither fail the
// read nor reach the outputs.
TEST(UpdateListNameTest, IgnoredEntriesAreNotTaken) {
    TempListFolder folder;
    const QString path = folder.Write(QStringLiteral("update.xml"),
                                      R"(<update><file attr="ign" name="../x"/>
                                         <pak attr="ign" name="/etc/p.pak"/></update>)");
    lists::UpdateFileQueue files;
    lists::PakPatchMap paks;
    EXPECT_EQ(lists::ReadUpdateList(path, kSource, kTarget, files, paks), QString());
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(paks.empty());
}

TEST(UpdateListLoadTest, UnreadableListNamesTheAbsolutePath) {
    // Only the error matters here; the lambda ignores the label and leaves both outputs unchecked.
    ExpectUnreadableListsNamed(
        {{"missing", nullptr},
         {"empty", ""},
         {"not well-formed", "<update><file name=\"a\" crc=\"1\"></update>"}},
        QStringLiteral("%1.xml"), [](const QString& path, const char*) {
            lists::UpdateFileQueue files;
            lists::PakPatchMap paks;
            return lists::ReadUpdateList(path, kSource, kTarget, files, paks);
        });
}

} // namespace
