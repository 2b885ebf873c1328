/*
 * Checks lists::ReadLauncherFileList. The reader reads a launcher file list from disk and returns
 * the CRC of the first direct file entry, under an update root, whose name is exactly tavro2.exe.
 * Each test writes XML through TempListFolder and calls the reader with crc preset to kUntouched.
 * It then compares the returned error text, where an empty string means success. On every failure
 * crc must still hold kUntouched, so the reader writes it only once the match has fully parsed.
 * Entries before the match are checked for a name, a safe name and a valid crc, while entries
 * after it are never looked at.
 */
#include "worker/LauncherFileListReader.h"

#include "platform/LauncherFileListBound.h"

#include "tests/worker/fixtures/lists/TempListFolder.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Sentinel preset into crc before each call; finding it unchanged afterwards shows the reader left
// the output alone on failure.
constexpr quint32 kUntouched = 0xDEADBEEF;

// One table row: the XML written to the list file, the exact error the reader must return, and the
// crc expected when that error is empty.
struct ListCase {
    const char* label;
    const char* xml;
    const char* error; // empty: success
    quint32 crc;       // the CRC read on success
};

// The first row shows that broken entries after the match are never parsed; the error rows show
// that a bad entry before the match stops the read. Bin32/tavro2.exe does not match, so only the
// whole name counts, and it is compared with case. Valid hex may still be 0, as in the second row,
// which is why success and failure are told apart by the error and not by crc.
const ListCase kListCases[] = {
    {"match first, later entries broken",
     R"(<update><file name="tavro2.exe" crc="1a2b3c4d"/><file/><file name="x"/></update>)", "",
     0x1A2B3C4D},
    {"match after other entries",
     R"(<update><file name="ovlauncher.exe" crc="11"/>
        <file name="Bin32/tavro2.exe" crc="22"/><file name="tavro2.exe" crc="0"/></update>)",
     "", 0},
    {"first match wins",
     R"(<update><file name="tavro2.exe" crc="1"/><file name="tavro2.exe" crc="2"/></update>)", "",
     1},
    {"unknown elements and attributes ignored",
     R"(<?xml version="1.0" encoding="UTF-8"?><update version="3"><note/>
        <file name="tavro2.exe" crc="ABCDEF01" size="12"/></update>)",
     "", 0xABCDEF01},
    {"name differs in case", R"(<update><file name="Tavro2.exe" crc="1"/></update>)",
     "launcher is empty.", 0},
    {"no entries", R"(<update/>)", "launcher is empty.", 0},
    {"entry nested deeper is not a file entry",
     R"(<update><dir><file name="tavro2.exe" crc="1"/></dir></update>)", "launcher is empty.", 0},
    {"element names compared with case", R"(<update><File name="tavro2.exe" crc="1"/></update>)",
     "launcher is empty.", 0},
    {"wrong root", R"(<Update><file name="tavro2.exe" crc="1"/></Update>)",
     R"(loading "update node" failed.)", 0},
    {"entry before match without name",
     R"(<update><file crc="1"/><file name="tavro2.exe" crc="1"/></update>)",
     R"(loading "name attribute" failed.)", 0},
    {"entry before match without crc",
     R"(<update><file name="ovlauncher.exe"/><file name="tavro2.exe" crc="1"/></update>)",
     "Attribute crc", 0},
    {"entry before match with a crc that is not hexadecimal",
     R"(<update><file name="ovlauncher.exe" crc="12g4"/><file name="tavro2.exe" crc="1"/></update>)",
     R"(QString::toUInt "12g4" failed.)", 0},
    {"matching entry with a crc of nine significant digits",
     R"(<update><file name="tavro2.exe" crc="1FFFFFFFF"/></update>)",
     R"(QString::toUInt "1FFFFFFFF" failed.)", 0},
    {"matching entry without crc", R"(<update><file name="tavro2.exe"/></update>)", "Attribute crc",
     0},
};

// Lets gtest name a failing parameter by its label instead of dumping the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << '"' << c.label << '"';
}

// gtest builds a fresh fixture for each parameter, so every case writes into its own
// TempListFolder.
class LauncherFileListTest : public testing::TestWithParam<ListCase> {
protected:
    TempListFolder m_folder;
};

TEST_P(LauncherFileListTest, ReadsTheMiniDownloaderCrc) {
    const ListCase& c = GetParam();
    const QString path = m_folder.Write(QStringLiteral("minilauncher.lst"), c.xml);
    quint32 crc = kUntouched;
    EXPECT_EQ(lists::ReadLauncherFileList(path, crc), QString::fromUtf8(c.error)) << c.label;
    // With an error expected, crc must still be kUntouched; otherwise it must equal the table's
    // value.
    EXPECT_EQ(crc, *c.error ? kUntouched : c.crc) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Lists, LauncherFileListTest, testing::ValuesIn(kListCases));

// A crc attribute text and the value it must parse to, or nullopt when the reader must reject it.
struct CrcCase {
    const char* text;
    std::optional<quint32> crc;
};

// Leading zeros are allowed past eight digits, so the limit is the value fitting in 32 bits, not
// the digit count; 100000000 is the first value that does not fit. A 0x or 0X prefix is accepted,
// but a bare prefix, surrounding whitespace, signs and dots are not.
const CrcCase kCrcCases[] = {
    {"FFFFFFFF", 0xFFFFFFFFu},
    {"ffffffff", 0xFFFFFFFFu},
    {"0", 0u},
    {"000000001", 1u},
    {"0000000000ABCDEF", 0xABCDEFu},
    {"0x1A2b", 0x1A2Bu},
    {"0XFFFFFFFF", 0xFFFFFFFFu},
    {"100000000", std::nullopt},
    {"1FFFFFFFF", std::nullopt},
    {"", std::nullopt},
    {"0x", std::nullopt},
    {" 12", std::nullopt},
    {"12 ", std::nullopt},
    {"-1", std::nullopt},
    {"+1", std::nullopt},
    {"0x-1", std::nullopt},
    {"1.0", std::nullopt},
    {"xyz", std::nullopt},
};

TEST(LauncherFileListCrcTest, CrcIsHexadecimalOfAtMost32Bits) {
    TempListFolder folder;
    for (const CrcCase& c : kCrcCases) {
        // The same file name is rewritten on each pass, so every case replaces the previous one's
        // contents.
        const QString path = folder.Write(QStringLiteral("minilauncher.lst"),
                                          QByteArray(R"(<update><file name="tavro2.exe" crc=")") +
                                              c.text + R"("/></update>)");
        quint32 crc = kUntouched;
        const QString error = lists::ReadLauncherFileList(path, crc);
        if (c.crc) {
            EXPECT_EQ(error, QString()) << c.text;
            EXPECT_EQ(crc, *c.crc) << c.text;
        } else {
            // The rejected text is quoted back verbatim inside the error message.
            EXPECT_EQ(error, QStringLiteral("QString::toUInt \"%1\" failed.").arg(c.text))
                << c.text;
            EXPECT_EQ(crc, kUntouched) << c.text;
        }
    }
}

// A list is read up to the bound that every reader of it keeps, and refused
// past it, whatever it holds.
TEST(LauncherFileListSizeTest, ListPastTheBoundIsRefused) {
    TempListFolder folder;
    const QByteArray head = R"(<update><file name="tavro2.exe" crc="1a2b3c4d"/>)";
    const QByteArray tail = "</update>";
    // Builds a list of exactly size bytes by padding between head and tail with spaces. head is 48
    // bytes and tail 9, so a list of N bytes gets N − 57 spaces. The list stays well-formed with
    // the match at the front, so only its size can cause a refusal.
    const auto listOf = [&](std::size_t size) {
        return head + QByteArray(static_cast<qsizetype>(size) - head.size() - tail.size(), ' ') +
               tail;
    };
    const QString path = folder.Write(QStringLiteral("minilauncher.lst"),
                                      listOf(platform::kMaxLauncherFileListBytes));
    quint32 crc = kUntouched;
    EXPECT_EQ(lists::ReadLauncherFileList(path, crc), QString());
    EXPECT_EQ(crc, 0x1A2B3C4Du);

    // Writes the same name again, so the path returned by the first Write still names this file.
    folder.Write(QStringLiteral("minilauncher.lst"),
                 listOf(platform::kMaxLauncherFileListBytes + 1));
    crc = kUntouched;
    // One byte over the bound is refused with an error naming the path and 1048576 bytes, the
    // figure this test expects the bound to equal.
    EXPECT_EQ(lists::ReadLauncherFileList(path, crc),
              QStringLiteral("\"%1\" is larger than 1048576 bytes.").arg(path));
    EXPECT_EQ(crc, kUntouched);
}

TEST(LauncherFileListNameTest, UnsafeNameBeforeTheMatchFails) {
    // Each name sits on the entry ahead of the match; without that entry the read would succeed
    // with crc 2.
    const char* const unsafeNames[] = {"",          "/etc/passwd",   "../tavro2.exe",
                                       "a/../../b", "./tavro2.exe",  "a//b",
                                       "a\\b",      "C:/tavro2.exe", ".."};
    TempListFolder folder;
    for (const char* name : unsafeNames) {
        const QString path =
            folder.Write(QStringLiteral("minilauncher.lst"),
                         QByteArray(R"(<update><file name=")") + name +
                             R"(" crc="1"/><file name="tavro2.exe" crc="2"/></update>)");
        quint32 crc = kUntouched;
        EXPECT_EQ(lists::ReadLauncherFileList(path, crc),
                  QStringLiteral("loading \"name attribute\" failed."))
            << name;
        EXPECT_EQ(crc, kUntouched) << name;
    }
}

TEST(LauncherFileListLoadTest, UnreadableListNamesTheAbsolutePath) {
    // Each case gives a label and file contents, with nullptr for the missing file. The lambda
    // reads the list, checks that crc was left alone and hands the error to the helper. The name
    // pattern holds non-ASCII characters and a space.
    ExpectUnreadableListsNamed(
        {{"missing file", nullptr},
         {"empty file", ""},
         {"not well-formed", "<update><file name=\"tavro2.exe\" crc=\"1\"></update>"},
         {"cut off", "<update><file name=\"tavro2.exe\" crc=\"1\"/>"}},
        QStringLiteral("목록 %1.lst"), [](const QString& path, const char* label) {
            quint32 crc = kUntouched;
            const QString error = lists::ReadLauncherFileList(path, crc);
            EXPECT_EQ(crc, kUntouched) << label;
            return error;
        });
}

} // namespace
