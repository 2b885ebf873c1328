/*
 * Checks lists::ReadVersionList, which reads a version list into two VersionMaps, one for versions
 * and one for the start version. Each map is keyed by a version number packed from four dotted
 * parts and holds a full flag and the archive names with their CRCs. Each case writes the XML,
 * reads it into empty maps and compares the error text with both maps flattened by Describe. A
 * version enters its map only after all its files have parsed, so a failing file leaves that
 * version out, while versions read before it stay.
 */
#include "worker/VersionListReader.h"

#include "worker/VersionNumber.h"

#include "tests/worker/fixtures/lists/TempListFolder.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// "1.2.3.4 full a.zip=0000001a b.zip=00000002; ..." in key order.
QString Describe(const lists::VersionMap& map) {
    QStringList parts;
    for (const auto& [version, entry] : map) {
        // VersionText turns the packed key back into dotted text, so the expected strings can use
        // dotted versions.
        QString text = lists::VersionText(version);
        if (entry.full)
            text += QStringLiteral(" full");
        // names and crcs are parallel lists; the check flags a length mismatch, and the loop stops
        // at the shorter one so it never reads past either.
        EXPECT_EQ(entry.names.size(), entry.crcs.size());
        for (qsizetype i = 0; i < entry.names.size() && i < entry.crcs.size(); ++i)
            text += QStringLiteral(" %1=%2")
                        .arg(entry.names[i])
                        .arg(entry.crcs[i], 8, 16, QLatin1Char('0'));
        parts.append(text);
    }
    return parts.join(QStringLiteral("; "));
}

// versions and startVersions are the Describe output expected for each map, empty when that map
// stays empty.
struct ListCase {
    const char* label;
    const char* xml;
    const char* error; // empty: success
    const char* versions;
    const char* startVersions;
};

// Only the first startversion counts, and it is stored as full whatever its full attribute says.
// For versions, full is read like atoi and any nonzero result sets it, so -1 and " 7x" are full
// while abc and the empty text are not. Of two equal keys the first stays, and 1.2.3.4.5 gives the
// same key as 1.2.3.4. A missing crc or name yields the Attribute errors; a list with neither
// element is an error of its own.
const ListCase kListCases[] = {
    {"start version and versions",
     R"(<?xml version="1.0" encoding="UTF-8"?>
        <versionlist>
          <startversion value="1.0.0.0" full="0">
            <file name="base1.zip" crc="1A"/><file name="base2.zip" crc="0x2"/>
          </startversion>
          <version value="1.0.0.1"><file name="patch1.zip" crc="ffffffff"/></version>
          <version value="1.0.0.2" full="1"><file name="full2.zip" crc="3"/>
            <file name="data/full2b.zip" crc="4"/></version>
        </versionlist>)",
     "", "1.0.0.1 patch1.zip=ffffffff; 1.0.0.2 full full2.zip=00000003 data/full2b.zip=00000004",
     "1.0.0.0 full base1.zip=0000001a base2.zip=00000002"},
    {"start version alone", R"(<versionlist><startversion value="3.1.0.7"/></versionlist>)", "", "",
     "3.1.0.7 full"},
    {"versions alone, ascending whatever the list order",
     R"(<versionlist><version value="2.0.0.0"/><version value="1.65535.0.0"/>
        <version value="1.2.3.4"/></versionlist>)",
     "", "1.2.3.4; 1.65535.0.0; 2.0.0.0", ""},
    {"only the first start version counts",
     R"(<versionlist><startversion value="1.0.0.0"/><startversion value="bad"/></versionlist>)", "",
     "", "1.0.0.0 full"},
    {"the first of two equal versions stays",
     R"(<versionlist><version value="1.2.3.4"><file name="first.zip" crc="1"/></version>
        <version value="1.2.3.4.5" full="1"><file name="second.zip" crc="2"/></version>
        </versionlist>)",
     "", "1.2.3.4 first.zip=00000001", ""},
    {"full read like atoi",
     R"(<versionlist><version value="0.0.0.1"/><version value="0.0.0.2" full="0"/>
        <version value="0.0.0.3" full="2"/><version value="0.0.0.4" full="abc"/>
        <version value="0.0.0.5" full="-1"/><version value="0.0.0.6" full=" 7x"/>
        <version value="0.0.0.7" full=""/></versionlist>)",
     "", "0.0.0.1; 0.0.0.2; 0.0.0.3 full; 0.0.0.4; 0.0.0.5 full; 0.0.0.6 full; 0.0.0.7", ""},
    {"names decoded as UTF-8, unknown parts ignored",
     R"(<versionlist><comment/><version value="1.0.0.0" size="9">
        <file name="패치 1.zip" crc="5" size="3"/><archive name="x" crc="1"/></version>
        <Version value="9.0.0.0"/></versionlist>)",
     "", "1.0.0.0 패치 1.zip=00000005", ""},
    {"neither", R"(<versionlist><note/></versionlist>)", "version is empty.", "", ""},
    {"wrong root", R"(<versions><version value="1.0.0.0"/></versions>)",
     R"(loading "versionlist node" failed.)", "", ""},
    {"start version without value",
     R"(<versionlist><startversion/><version value="1.0.0.0"/></versionlist>)",
     R"(loading "value attribute" failed.)", "", ""},
    {"version without value keeps the versions before it",
     R"(<versionlist><startversion value="1.0.0.0"/><version value="1.0.0.1"/><version/>
        <version value="1.0.0.2"/></versionlist>)",
     R"(loading "value attribute" failed.)", "1.0.0.1", "1.0.0.0 full"},
    {"file without crc",
     R"(<versionlist><version value="1.0.0.0"><file name="a.zip"/></version></versionlist>)",
     "Attribute crc", "", ""},
    {"file without name",
     R"(<versionlist><version value="1.0.0.0"><file crc="1"/></version></versionlist>)",
     "Attribute file", "", ""},
    {"file with a crc that is not hexadecimal",
     R"(<versionlist><startversion value="1.0.0.0"><file name="a.zip" crc="zz"/></startversion>
        </versionlist>)",
     R"(QString::toUInt "zz" failed.)", "", ""},
    {"file with a crc of nine significant digits",
     R"(<versionlist><version value="1.0.0.0"><file name="a.zip" crc="100000000"/></version>
        </versionlist>)",
     R"(QString::toUInt "100000000" failed.)", "", ""},
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << '"' << c.label << '"';
}

class VersionListTest : public testing::TestWithParam<ListCase> {
protected:
    TempListFolder m_folder;
};

TEST_P(VersionListTest, FillsVersionAndStartVersionMaps) {
    const ListCase& c = GetParam();
    const QString path = m_folder.Write(QStringLiteral("versionlist.xml"), c.xml);
    lists::VersionMap versions;
    lists::VersionMap startVersions;
    EXPECT_EQ(lists::ReadVersionList(path, versions, startVersions), QString::fromUtf8(c.error))
        << c.label;
    EXPECT_EQ(Describe(versions), QString::fromUtf8(c.versions)) << c.label;
    EXPECT_EQ(Describe(startVersions), QString::fromUtf8(c.startVersions)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Lists, VersionListTest, testing::ValuesIn(kListCases));

TEST(VersionListValueTest, VersionNumberIsTheFourPartsPacked) {
    TempListFolder folder;
    const QString path = folder.Write(QStringLiteral("versionlist.xml"),
                                      R"(<versionlist><version value="1.2.3.4"/></versionlist>)");
    lists::VersionMap versions;
    lists::VersionMap startVersions;
    ASSERT_EQ(lists::ReadVersionList(path, versions, startVersions), QString());
    ASSERT_EQ(versions.size(), 1u);
    // Each part takes 16 bits, with the first part highest: 1·2^48 + 2·2^32 + 3·2^16 + 4 =
    // 281483566841860.
    EXPECT_EQ(versions.begin()->first, 281483566841860ull);
}

TEST(VersionListValueTest, ValueThatIsNotFourPartsUpTo65535Fails) {
    // Fewer than four parts, empty or non-numeric parts, parts above 65535 and negatives all fail.
    // 4294967297 is 2^32 + 1, which would read as 1 if cut to 32 bits, and it must still fail.
    const char* const badValues[] = {"",        "1.2.3",           "1.2",      "1.2.3.65536",
                                     "a.b.c.d", "1.2.3.-1",        "-1.0.0.0", "1..2.3",
                                     "1.2.3.",  "4294967297.0.0.0"};
    TempListFolder folder;
    for (const char* value : badValues) {
        // Each bad value is tried on both elements, and neither map may be filled afterwards.
        for (const char* element : {"startversion", "version"}) {
            const QString path = folder.Write(QStringLiteral("versionlist.xml"),
                                              QByteArray("<versionlist><") + element + " value=\"" +
                                                  value + "\"/></versionlist>");
            lists::VersionMap versions;
            lists::VersionMap startVersions;
            EXPECT_EQ(lists::ReadVersionList(path, versions, startVersions),
                      QStringLiteral("loading \"value attribute\" failed."))
                << element << " " << value;
            EXPECT_TRUE(versions.empty() && startVersions.empty()) << element << " " << value;
        }
    }
}

TEST(VersionListNameTest, UnsafeArchiveNameFails) {
    const char* const unsafeNames[] = {"",        "/tmp/a.zip", "../a.zip", "x/../../a.zip",
                                       "./a.zip", "x//a.zip",   "x\\a.zip", "C:a.zip",
                                       "a.zip/.."};
    TempListFolder folder;
    for (const char* name : unsafeNames) {
        for (const char* element : {"startversion", "version"}) {
            // The safe ok.zip comes first, so empty maps afterwards show the whole version is
            // dropped when a later file's name fails.
            const QString path =
                folder.Write(QStringLiteral("versionlist.xml"),
                             QByteArray("<versionlist><") + element +
                                 " value=\"1.0.0.0\"><file name=\"ok.zip\" "
                                 "crc=\"1\"/><file name=\"" +
                                 name + "\" crc=\"2\"/></" + element + "></versionlist>");
            lists::VersionMap versions;
            lists::VersionMap startVersions;
            EXPECT_EQ(lists::ReadVersionList(path, versions, startVersions),
                      QStringLiteral("loading \"name attribute\" failed."))
                << element << " " << name;
            EXPECT_TRUE(versions.empty() && startVersions.empty()) << element << " " << name;
        }
    }
}

TEST(VersionListLoadTest, UnreadableListNamesTheAbsolutePath) {
    // An unreadable list must return an error; the maps are not checked here.
    ExpectUnreadableListsNamed(
        {{"missing", nullptr},
         {"empty", ""},
         {"not well-formed", "<versionlist><version value=\"1.0.0.0\"></versionlist>"}},
        QStringLiteral("%1.xml"), [](const QString& path, const char*) {
            lists::VersionMap versions;
            lists::VersionMap startVersions;
            return lists::ReadVersionList(path, versions, startVersions);
        });
}

} // namespace
