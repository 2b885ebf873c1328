/*
 * Checks how FileVersion packs into 64 bits and how it reads as dotted text. Then checks
 * ReadFileVersion on this test program, which carries a version from the build, and on files and
 * paths that hold none.
 */
#include "platform/FileVersion.h"

#include "platform/ProgramPath.h"

#include "ByteWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::FileVersion;
using platform::ReadFileVersion;

namespace {

TEST(FileVersion, PackedFormAndText) {
    struct Case {
        FileVersion version;
        quint64 packed;
        const char* text;
    };
    const Case cases[] = {
        {{{1, 2, 3, 4}}, 0x0001000200030004ULL, "1.2.3.4"},
        {{{0, 0, 0, 0}}, 0, "0.0.0.0"},
        {{{1, 0, 0, 84}}, 0x0001000000000054ULL, "1.0.0.84"},
        {{{65535, 32768, 258, 65535}}, 0xFFFF80000102FFFFULL, "65535.32768.258.65535"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.version.packed(), c.packed) << c.text;
        EXPECT_EQ(c.version.toText().toStdString(), c.text);
        EXPECT_EQ(FileVersion::FromPacked(c.packed), c.version) << c.text;
    }
}

// This test program is built with the file version 3.65535.0.258.
TEST(ReadFileVersion, ReadsTheVersionOurBuildGaveThisProgram) {
    const auto version = ReadFileVersion(platform::ProgramFilePath());
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->toText(), "3.65535.0.258");
    EXPECT_EQ(version->packed(), 0x0003FFFF00000102ULL);
}

TEST(ReadFileVersion, FilesWithoutVersionGiveNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    WriteFile(folder.filePath("empty"), {});
    WriteFile(folder.filePath("text"), {'M', 'Z', 'a', 'b', 'c'});
    // Only the ELF identification bytes, with nothing after them.
    WriteFile(folder.filePath("elf-ident-only"), {0x7F, 'E', 'L', 'F', 2, 1, 1});
    // The FIFO has no writer, so the test ends only if the reader does not block waiting for one.
    ASSERT_EQ(::mkfifo(folder.filePath("fifo").toLocal8Bit().constData(), 0600), 0);

    // Half of this program: its section headers are gone.
    QFile self(platform::ProgramFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray selfBytes = self.readAll();
    QFile half(folder.filePath("half"));
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write(selfBytes.left(selfBytes.size() / 2));
    half.close();

    // No path here may give a version: a program built without one, a missing path, files too
    // short or not ELF, a FIFO, a truncated program, a folder and an empty path.
    const QString paths[] = {
        QStringLiteral(PLATFORM_PROBE), // built without a version
        folder.filePath("missing"),
        folder.filePath("empty"),
        folder.filePath("text"),
        folder.filePath("elf-ident-only"),
        folder.filePath("fifo"),
        folder.filePath("half"),
        folder.path(),
        QString(),
    };
    for (const QString& path : paths)
        EXPECT_FALSE(ReadFileVersion(path).has_value()) << path.toStdString();
}

} // namespace
