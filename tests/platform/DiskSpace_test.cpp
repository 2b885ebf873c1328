/*
 * Tests platform::DiskFreeSpace: an existing folder gives a total above zero with free bytes
 * within it, whatever path spelling is used, while missing folders and an empty path give no
 * value.
 */
#include "platform/DiskSpace.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::DiskFreeSpace;

namespace {

TEST(DiskFreeSpace, ExistingFolderHasASizeAndAFreePartOfIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString current = QDir::currentPath();
    const auto space = DiskFreeSpace(folder.path());
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->totalBytes, 0u);
    EXPECT_LE(space->freeBytes, space->totalBytes);
    // Asking about a folder must leave the current folder as it was.
    EXPECT_EQ(QDir::currentPath(), current);

    // Another spelling of the same folder names the same volume.
    const auto sameVolume = DiskFreeSpace(folder.path() + "/.");
    ASSERT_TRUE(sameVolume.has_value());
    EXPECT_EQ(sameVolume->totalBytes, space->totalBytes);
}

TEST(DiskFreeSpace, UnknownForFoldersThatDoNotExist) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString& path :
         {folder.filePath("missing"), folder.filePath("missing/deeper"), QString()})
        EXPECT_FALSE(DiskFreeSpace(path).has_value()) << path.toStdString();
}

} // namespace
