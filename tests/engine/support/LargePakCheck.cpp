// large_pak_check FOLDER MODULE_FOLDER: a packed file past 4 GiB through the
// engine wrappers, built without the sanitizers and optimized so that the
// 4 GiB pass stays quick. Writes FOLDER/launcher/v.pak with the file
// streamed in 10 MiB pieces (mostly zeros, the first and last byte of every
// piece marked), mounts it, and copies the file into FOLDER/game/base.pak as
// Data/huge.bin. Prints "size S CRC C" as written, then the size and CRC the
// wrappers report; exit code 0 when every step worked.
#include "engine/EngineBinding.h"
#include "engine/PakWrappers.h"

#include <QCoreApplication>
#include <QDir>

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace {

int Fail(const char* step) {
    std::fprintf(stderr, "large_pak_check: %s failed\n", step);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: large_pak_check FOLDER MODULE_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    engine::EngineBinding binding(QString::fromLocal8Bit(argv[2]));
    if (!binding.InitCrySystem())
        return Fail("binding the engine");

    const quint64 size = (quint64{1} << 32) + 4097;
    const QString source = folder.filePath("launcher/huge.bin");
    if (!QDir().mkpath(folder.filePath("launcher")) || !QDir().mkpath(folder.filePath("game")))
        return Fail("making the folders");

    uLong crc = crc32(0L, Z_NULL, 0);
    {
        IArchive* archive = engine::OpenArchive(folder.filePath("launcher/v.pak"), true, false);
        if (archive == nullptr)
            return Fail("opening the source pak");
        const QByteArray name = source.toUtf8();
        if (archive->BeginStreamedFile(name.constData(), size) != ArchiveResult::Ok)
            return Fail("beginning the streamed file");
        QByteArray piece(static_cast<qsizetype>(engine::kPakReadBlock), '\0');
        for (quint64 written = 0; written < size;) {
            const auto count =
                static_cast<qsizetype>(std::min<quint64>(piece.size(), size - written));
            piece[0] = static_cast<char>(written >> 20);
            piece[count - 1] = 'Z';
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.constData()),
                          static_cast<std::size_t>(count));
            if (archive->AppendStreamedPiece(name.constData(), size, piece.constData(),
                                             static_cast<std::uint64_t>(count),
                                             -1) != ArchiveResult::Ok)
                return Fail("appending a piece");
            piece[count - 1] = '\0';
            written += static_cast<quint64>(count);
        }
        if (!engine::CloseArchive(archive))
            return Fail("saving the source pak");
    }
    std::printf("written %llu %u\n", static_cast<unsigned long long>(size),
                static_cast<unsigned>(crc));

    if (!engine::OpenPack(folder.filePath("launcher/v.pak")))
        return Fail("mounting the source pak");
    const PakFileHandle handle = engine::OpenFileInPak(source);
    if (handle == 0)
        return Fail("opening the packed file");
    const quint64 handleSize = engine::GetFileSizeInPak(handle);
    engine::CloseFileInPak(handle);
    quint32 packedCrc = 0;
    if (!engine::ComputeCrcFileInPak(source, packedCrc))
        return Fail("computing the packed file's CRC");
    std::printf("by path %llu\nby handle %llu\ncrc %u\n",
                static_cast<unsigned long long>(engine::GetFileSizeInPakByPath(source)),
                static_cast<unsigned long long>(handleSize), static_cast<unsigned>(packedCrc));

    IArchive* game = engine::OpenArchive(folder.filePath("game/base.pak"), true, false);
    if (game == nullptr)
        return Fail("opening the game pak");
    if (!engine::UpdateFile(game, source, folder.filePath("game/Data/huge.bin"), true))
        return Fail("copying the packed file");
    if (!engine::CloseArchive(game))
        return Fail("saving the game pak");
    if (!engine::ClosePack(folder.filePath("launcher/v.pak")))
        return Fail("unmounting the source pak");
    return 0;
}
