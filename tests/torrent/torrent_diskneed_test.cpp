// What the disk-space question asks for: the bytes still to be written.
#include "transfer/TorrentMissingBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each case is checked on its own, then all five entries together must give the sum of the single
// answers, and an empty list gives zero.
TEST(TorrentMissingBytesTest, CountsOnlyWhatIsNotOnDiskYet) {
    QTemporaryDir folder;
    // resize() gives each file its length without writing any content; an ASSERT that fails inside
    // this lambda returns only from the lambda, not from the test.
    const auto write = [&](const char* name, qint64 size) {
        QFile file(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    };
    write("complete.zip", 1000);
    write("partial.zip", 400);
    write("longer.zip", 5000);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.zip")));

    // Worked cases: partial.zip has 400 of 1000 bytes, so 600 are missing; longer.zip already has
    // 5000 bytes, and that counts as 0 missing, never as a negative.
    const struct {
        const char* name;
        qint64 size;
        qint64 missing;
    } cases[] = {
        {"absent.zip", 1000, 1000}, {"complete.zip", 1000, 0},  {"partial.zip", 1000, 600},
        {"longer.zip", 1000, 0},    {"folder.zip", 1000, 1000}, // a folder in the way holds none of
                                                                // it
    };
    std::vector<TorrentFileEntry> all;
    qint64 sum = 0;
    for (const auto& c : cases) {
        const TorrentFileEntry entry{folder.filePath(QLatin1String(c.name)), c.size};
        EXPECT_EQ(TorrentMissingBytes({entry}), c.missing) << c.name;
        all.push_back(entry);
        sum += c.missing;
    }
    // The five entries together: 1000 + 0 + 600 + 0 + 1000 = 2600.
    EXPECT_EQ(TorrentMissingBytes(all), sum);
    EXPECT_EQ(TorrentMissingBytes({}), 0);
}

} // namespace
