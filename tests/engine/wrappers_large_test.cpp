// A packed file past 4 GiB: sizes, CRC and copies keep all 64 bits, and
// the copy streams in pieces. The 4 GiB pass runs in a helper built without
// the sanitizers (support/LargePakCheck.cpp), so that it stays quick in a
// sanitizer build; Python's zipfile then reads the copy it made.
#include "tests/pakmodule/ZipReference.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace ziptest;

TEST(LargePackedFile, SizeCrcAndCopyPastFourGiB) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ProcessResult check =
        RunProgram(LARGE_PAK_CHECK, {folder.path(), QStringLiteral(LARGE_PAK_MODULE_FOLDER)});
    ASSERT_EQ(check.exitCode, 0) << check.err.toStdString();
    const QList<QByteArray> lines = check.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << check.out.toStdString();
    const QList<QByteArray> written = lines[0].split(' '); // "written SIZE CRC"
    ASSERT_EQ(written.size(), 3);
    const QByteArray size = written[1];
    const QByteArray crc = written[2];
    EXPECT_EQ(size, QByteArray::number((quint64{1} << 32) + 4097));
    EXPECT_EQ(lines[1], "by path " + size);
    EXPECT_EQ(lines[2], "by handle " + size);
    EXPECT_EQ(lines[3], "crc " + crc);

    // Python's zipfile reads the copy to its end, checking the CRC on the way.
    const ProcessResult python = RunPython("import sys, zipfile\n"
                                           "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                                           "    info = z.getinfo('Data/huge.bin')\n"
                                           "    with z.open(info) as f:\n"
                                           "        while f.read(1 << 24): pass\n"
                                           "    print(info.file_size, info.CRC)\n",
                                           {folder.filePath("game/base.pak")});
    EXPECT_EQ(python.out.trimmed(), size + " " + crc) << python.err.toStdString();
}

} // namespace
