// A packed file past 4 GiB: sizes, CRC and copies keep all 64 bits, and
// the copy streams in pieces. The data is mostly zeros so that it packs small.
#include "engine/EngineBinding.h"
#include "engine/PakWrappers.h"
#include "tests/pakmodule/ZipReference.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

using namespace ziptest;

// Streams a file of more than 4 GiB into an archive, checks its size and CRC through the pak
// reader, copies it into a second archive and lets Python read the copy to its end.
TEST(LargePackedFile, SizeCrcAndCopyPastFourGiB) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    engine::EngineBinding binding(PAK_MODULE_FOLDER);
    ASSERT_TRUE(binding.InitCrySystem());

    // 2^32 + 4097 = 4294971393 bytes, more than 32 bits can hold; the last piece is whatever
    // remains below one block.
    const quint64 size = (quint64{1} << 32) + 4097;
    const QString source = folder.filePath("launcher/huge.bin");
    ASSERT_TRUE(QDir().mkpath(folder.filePath("launcher")));
    ASSERT_TRUE(QDir().mkpath(folder.filePath("game")));

    // Write the source pak through the archive interface in 10 MiB pieces,
    // marking the first and last byte of every piece.
    uLong crc = crc32(0L, Z_NULL, 0);
    {
        // The create flag makes the archive, since launcher/v.pak does not exist yet.
        IArchive* archive = engine::OpenArchive(folder.filePath("launcher/v.pak"), true, false);
        ASSERT_NE(archive, nullptr);
        const QByteArray name = source.toUtf8();
        // The whole size is announced before any piece, and every later piece repeats it.
        ASSERT_EQ(archive->BeginStreamedFile(name.constData(), size), ArchiveResult::Ok);
        QByteArray piece(static_cast<qsizetype>(engine::kPakReadBlock), '\0');
        for (quint64 written = 0; written < size;) {
            const auto count =
                static_cast<qsizetype>(std::min<quint64>(piece.size(), size - written));
            // The first byte carries the piece's start in MiB, truncated to a char: a piece
            // starting at 20 MiB gets 20, so pieces written out of place would change the CRC.
            piece[0] = static_cast<char>(written >> 20);
            piece[count - 1] = 'Z';
            // The CRC runs over exactly the bytes appended, in the same order, so it equals the
            // CRC of the whole packed file.
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.constData()),
                          static_cast<std::size_t>(count));
            ASSERT_EQ(archive->AppendStreamedPiece(name.constData(), size, piece.constData(),
                                                   static_cast<std::uint64_t>(count), -1),
                      ArchiveResult::Ok);
            // Restores the zero so the buffer carries only the current piece's marks when it is
            // reused.
            piece[count - 1] = '\0';
            written += static_cast<quint64>(count);
        }
        ASSERT_TRUE(engine::CloseArchive(archive));
    }

    // Mounting the pak makes the source path, inside the launcher folder, resolve to the packed
    // file.
    ASSERT_TRUE(engine::OpenPack(folder.filePath("launcher/v.pak")));
    // The size is checked both by path and through an open handle, and both must keep the full 64
    // bits.
    EXPECT_EQ(engine::GetFileSizeInPakByPath(source), size);
    const PakFileHandle handle = engine::OpenFileInPak(source);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(engine::GetFileSizeInPak(handle), size);
    engine::CloseFileInPak(handle);
    quint32 packedCrc = 0;
    // The CRC comes from reading the whole packed file through the module, not from the archive's
    // stored value alone.
    ASSERT_TRUE(engine::ComputeCrcFileInPak(source, packedCrc));
    EXPECT_EQ(packedCrc, static_cast<quint32>(crc));

    IArchive* game = engine::OpenArchive(folder.filePath("game/base.pak"), true, false);
    ASSERT_NE(game, nullptr);
    // Copies from the mounted pack into the game archive, where the member is named Data/huge.bin
    // relative to the archive's folder.
    ASSERT_TRUE(engine::UpdateFile(game, source, folder.filePath("game/Data/huge.bin"), true));
    ASSERT_TRUE(engine::CloseArchive(game));
    // The pack is unmounted only after the target archive was saved and closed.
    EXPECT_TRUE(engine::ClosePack(folder.filePath("launcher/v.pak")));

    // Python's zipfile reads the copy to its end, checking the CRC on the way.
    const ProcessResult python = RunPython("import sys, zipfile\n"
                                           "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                                           "    info = z.getinfo('Data/huge.bin')\n"
                                           "    with z.open(info) as f:\n"
                                           "        while f.read(1 << 20): pass\n"
                                           "    print(info.file_size, info.CRC)\n",
                                           {folder.filePath("game/base.pak")});
    // Python prints the size and the CRC as decimal text, so the expected line is built the same
    // way.
    EXPECT_EQ(python.out.trimmed(),
              QByteArray::number(size) + " " + QByteArray::number(static_cast<quint32>(crc)))
        << python.err.toStdString();
}

} // namespace
