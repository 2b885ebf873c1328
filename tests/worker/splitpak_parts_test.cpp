// Which files are parts of a split pak, their numbers and order, and which
// part receives a file of a given size.
#include "worker/ArchiveFiles.h"
#include "worker/SplitPak.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Bytes in one mebibyte.
constexpr qint64 MiB = 1048576;

// Keeps the order of the list, so a comparison also checks the listing order.
QStringList Names(const QList<QFileInfo>& files) {
    QStringList names;
    for (const QFileInfo& file : files)
        names << file.fileName();
    return names;
}

class SplitPakParts : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // Creates or truncates the file and sets its size to size bytes; one byte by default.
    void Touch(const QString& name, qint64 size = 1) {
        QFile file(folder_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }

    QFileInfo Pak(const QString& name) const { return QFileInfo(folder_.filePath(name)); }

    QTemporaryDir folder_;
};

// Only Data.pak and Data__N.pak count: N is decimal with no leading zero, the stem must match in
// case, and the extension may not (Data__3.PAK is listed, data__5.pak is not). A folder, a number
// too large, a hidden name and a single underscore are all left out. The order is the name order,
// so Data__10 comes before Data__2.
TEST_F(SplitPakParts, FindFilesListsOnlyNumberedPartsInListingOrder) {
    for (const char* name :
         {"Data.pak", "Data__1.pak", "Data__2.pak", "Database.pak", "Data__10.pak", "Data__3.PAK",
          "Data__old.pak", "Data__01.pak", "Data__4.txt", "data__5.pak", "Data__.pak",
          "Data__6.pak.bak", "Data__99999999999.pak", ".Data__7.pak", "Data_8.pak", "Other__1.pak"})
        Touch(name);
    ASSERT_TRUE(QDir(folder_.path()).mkdir("Data__9.pak"));
    EXPECT_EQ(
        Names(util::FindFiles(Pak("Data.pak"))),
        QStringList({"Data.pak", "Data__1.pak", "Data__10.pak", "Data__2.pak", "Data__3.PAK"}));
    // A part 0 that does not exist is still listed, alone.
    EXPECT_EQ(Names(util::FindFiles(Pak("Missing.pak"))), QStringList({"Missing.pak"}));
}

// Part 0 itself is 0. The highest number accepted is 65535; numbers at 2^32, at 2^64 and beyond
// are rejected rather than wrapped, as are leading zeros, signs and other extensions.
TEST_F(SplitPakParts, PartNumbers) {
    const QFileInfo part0 = Pak("Data.pak");
    struct Case {
        const char* name;
        std::optional<quint32> number;
    };
    const Case cases[] = {
        {"Data.pak", 0u},
        {"Data__1.pak", 1u},
        {"Data__10.pak", 10u},
        {"Data__65535.pak", 65535u},
        {"Data__65536.pak", std::nullopt},
        {"Data__4294967295.pak", std::nullopt},
        {"Data__4294967296.pak", std::nullopt},
        {"Data__18446744073709551617.pak", std::nullopt},
        {"Data__old.pak", std::nullopt},
        {"Data__01.pak", std::nullopt},
        {"Data__1x.pak", std::nullopt},
        {"Data__.pak", std::nullopt},
        {"Data__1.zip", std::nullopt},
        {"Database.pak", std::nullopt},
        {"Data__-1.pak", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(util::PartNumberOf(Pak(c.name), part0), c.number) << c.name;
}

TEST_F(SplitPakParts, PartPathsAndListedSizes) {
    const QFileInfo part0 = Pak("Objects.pak");
    EXPECT_EQ(splitpak::PartPath(part0, 0), folder_.filePath("Objects.pak"));
    EXPECT_EQ(splitpak::PartPath(part0, 4), folder_.filePath("Objects__4.pak"));

    Touch("Objects__1.pak", 1000);
    Touch("Objects__3.pak", 3000);
    // Part 0 is listed even though it is missing, with size 0, ahead of the numbered parts.
    QList<splitpak::PartEntry> parts = splitpak::ListParts(part0, false);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].number, 0u);
    EXPECT_EQ(parts[0].size, 0); // part 0 does not exist yet
    EXPECT_EQ(parts[1].number, 1u);
    EXPECT_EQ(parts[1].size, 1000);
    EXPECT_EQ(parts[2].number, 3u);
    EXPECT_EQ(parts[2].size, 3000);
    // The next number is one past the highest, not the first gap.
    EXPECT_EQ(splitpak::NextPartNumber(parts), 4u); // the gap stays

    // A part at the largest number leaves no number for a next one.
    Touch("Objects__65535.pak", 10);
    Touch("Objects__4294967295.pak", 10); // no part: its number would wrap
    parts = splitpak::ListParts(part0, false);
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts.back().number, 65535u);
    EXPECT_EQ(splitpak::NextPartNumber(parts), std::nullopt);
    // Lowering the last listed number shows that NextPartNumber reads the numbers from the list it
    // is given, not from the disk.
    parts.back().number = 65534;
    EXPECT_EQ(splitpak::NextPartNumber(parts), 65535u);
}

// The first part in list order for which size + file stays strictly below the limit is chosen. The
// result is an index into the list, not a part number, and nullopt when no part has room.
TEST(SplitPakChoice, FirstListedPartWithRoom) {
    using splitpak::kPartSizeLimit;
    struct Case {
        const char* name;
        QList<qint64> sizes; // in listing order
        qint64 file;
        std::optional<qsizetype> chosen;
    };
    const Case cases[] = {
        {"150 MiB + 60 MiB reaches the limit", {150 * MiB}, 60 * MiB, std::nullopt},
        {"... so the next part takes it", {150 * MiB, 10 * MiB}, 60 * MiB, 1},
        {"exactly at the limit is too big", {kPartSizeLimit - 1000}, 1000, std::nullopt},
        {"one byte below fits", {kPartSizeLimit - 1001}, 1000, 0},
        {"an empty file fits below the limit", {kPartSizeLimit - 1}, 0, 0},
        {"a full part is passed over", {kPartSizeLimit, 0}, 1, 1},
        {"300 MiB fits no part", {0, 0}, 300 * MiB, std::nullopt},
        {"the first of several with room", {100 * MiB, 5, 5}, 50 * MiB, 0},
        {"no parts", {}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        QList<splitpak::PartEntry> parts;
        quint32 number = 0;
        for (qint64 size : c.sizes)
            parts.append({QFileInfo(), number++, size});
        EXPECT_EQ(splitpak::ChoosePart(parts, c.file), c.chosen) << c.name;
    }
}

TEST_F(SplitPakParts, ListingOrderDecidesBetweenPartsWithRoom) {
    Touch("Base.pak", 10);
    Touch("Base__2.pak", 10);
    Touch("Base__10.pak", 10);
    const QList<splitpak::PartEntry> parts = splitpak::ListParts(Pak("Base.pak"), false);
    ASSERT_EQ(parts.size(), 3);
    QList<splitpak::PartEntry> partsWithRoom = parts;
    // Only the copy is marked full; the real list keeps its sizes for the index lookup and for
    // NextPartNumber.
    partsWithRoom[0].size = splitpak::kPartSizeLimit; // part 0 is full
    const std::optional<qsizetype> chosen = splitpak::ChoosePart(partsWithRoom, 100);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(parts[*chosen].file.fileName(), "Base__10.pak");
    // 11 is one past the highest number, 10, although Base__2.pak is the last one listed.
    EXPECT_EQ(splitpak::NextPartNumber(parts), 11u);
}

} // namespace
