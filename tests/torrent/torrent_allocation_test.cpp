// Archives get their whole size reserved on disk before their pieces arrive,
// keeping what they hold; an archive larger than the volume's free space is
// left alone instead of filling the disk. A folder that cannot be made is
// said so with the reason the system gave.
#include "transfer/TorrentFileAllocation.h"

#include "tests/transfer/PrivateTmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

using testing_support::PrivateTmpfs;

// Counts the bytes the file really occupies: st_blocks is always in 512-byte units, whatever the
// file system's block size, so a sparse file shows fewer bytes than its size; -1 when stat fails.
qint64 AllocatedBytes(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return static_cast<qint64>(status.st_blocks) * 512;
}

// Space an unprivileged writer may still use: f_bavail free blocks times the fragment size
// f_frsize, for example 1000 blocks of 4096 bytes give 4096000; -1 when statvfs fails.
qint64 FreeBytes(const QString& path) {
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0)
        return -1;
    return static_cast<qint64>(volume.f_bavail) * static_cast<qint64>(volume.f_frsize);
}

TEST(TorrentAllocation, EachArchiveIsReservedInFullInItsFolderKeepingWhatItHolds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString started = dir.filePath("launcher/v1.0.0.1_base.pak");
    const QString fresh = dir.filePath("launcher/sub/v1.0.0.1_movies.pak");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("launcher")));
    {
        QFile file(started);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("archive head");
    }
    // 3 MiB, that is 3145728 bytes, for both archives.
    const qint64 size = qint64{3} << 20;

    // The zero-sized entry has nothing to reserve, so it must produce neither a file nor a problem
    // line.
    const QStringList problems =
        AllocateTorrentFiles({{started, size}, {fresh, size}, {dir.filePath("empty"), 0}});

    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    for (const QString& path : {started, fresh}) {
        EXPECT_EQ(QFileInfo(path).size(), size) << path.toStdString();
        // A file only extended to its size would pass the size check but fail this one, since its
        // unwritten range takes no blocks.
        EXPECT_GE(AllocatedBytes(path), size) << path.toStdString() << " has holes";
    }
    QFile file(started);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The 12 bytes written before allocation must still head the file.
    EXPECT_EQ(file.read(12), QByteArray("archive head"));
    EXPECT_FALSE(QFile::exists(dir.filePath("empty"))) << "nothing to reserve, nothing made";
}

TEST(TorrentAllocation, AnArchiveLargerThanTheFreeSpaceIsLeftAloneAndSaidSo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("v1.0.0.1_huge.pak");
    const qint64 freeBefore = FreeBytes(dir.path());
    ASSERT_GT(freeBefore, 0);
    // Far beyond it: a size just beyond would depend on what other programs
    // write meanwhile.
    const qint64 size = freeBefore + (qint64{1} << 40);

    const QStringList problems = AllocateTorrentFiles({{path, size}});

    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.front().startsWith("not allocating \"" + path + "\""))
        << problems.front().toStdString();
    // Under 1 MiB allocated shows nothing was reserved; a file that was never made gives -1 and
    // also passes.
    EXPECT_LT(AllocatedBytes(path), qint64{1} << 20) << "the disk was filled";
}

TEST(TorrentAllocation, AFolderThatCannotBeMadeIsSaidSoWithItsReason) {
    const struct {
        const char* what;
        bool readOnlyDisk;
        const char* reason;
    } cases[] = {
        {"a file where a folder goes", false, "Not a directory"},
        {"on a read-only disk", true, "Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString disk = dir.filePath("disk");
        ASSERT_TRUE(QDir().mkpath(disk));
        std::optional<PrivateTmpfs> readOnly;
        if (c.readOnlyDisk) {
            // A 1 MiB read-only disk over the folder, so making launcher fails there; where it
            // cannot be set up, the case is skipped with the reason.
            readOnly.emplace(disk.toStdString(), 1 << 20, true);
            if (!readOnly->Problem().empty())
                GTEST_SKIP() << readOnly->Problem();
        } else {
            // Opening for writing leaves an empty regular file named launcher, so launcher/sub
            // cannot be made under it.
            QFile file(disk + "/launcher");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const QString path = disk + "/launcher/sub/v1.0.0.1_base.pak";

        const QStringList problems = AllocateTorrentFiles({{path, qint64{1} << 20}});

        ASSERT_EQ(problems.size(), 1);
        // The reason is the system's own error text, appended after the quoted path.
        EXPECT_EQ(problems.front().toStdString(),
                  ("cannot allocate \"" + path + "\": " + c.reason).toStdString());
    }
}

} // namespace
