// Adding packed files to a split pak through the module: the first part
// with room receives the file, else a new part numbered above the largest.
#include "engine/EngineBinding.h"
#include "engine/PakWrappers.h"
#include "tests/pakmodule/ZipReference.h"
#include "worker/SplitPak.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace ziptest;
using splitpak::kPartSizeLimit;

class SplitPakAdd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(binding_.InitCrySystem());
        WritePythonZip(Path("launcher/repair.pak"), {{"game/Objects/a.cgf", TextBytes(1000, 1)},
                                                     {"game/Objects/b.cgf", TextBytes(2000, 2)},
                                                     {"game/Objects/c.cgf", TextBytes(3000, 3)}});
        ASSERT_TRUE(engine::OpenPack(Path("launcher/repair.pak")));
        ASSERT_TRUE(QDir().mkpath(Path("game")));
    }
    void TearDown() override { engine::ClosePack(Path("launcher/repair.pak")); }

    QString Path(const QString& name) const { return folder_.filePath(name); }
    QString Source(const char* name) const {
        return Path(QString("launcher/game/Objects/") + name);
    }
    QString Target(const char* name) const { return Path(QString("game/Objects/") + name); }

    QTemporaryDir folder_;
    engine::EngineBinding binding_{PAK_MODULE_FOLDER};
};

TEST_F(SplitPakAdd, FileCheckFormOpensAPartPerAddition) {
    WritePythonZip(Path("game/Objects.pak"), {{"Objects/old.cgf", "old"}});
    WritePythonZip(Path("game/Objects__3.pak"), {{"Objects/three.cgf", "3"}});
    const QFileInfo part0(Path("game/Objects.pak"));
    QList<splitpak::PartEntry> parts = splitpak::ListParts(part0, true);
    ASSERT_EQ(parts.size(), 2);

    const qint64 listedSize = parts[0].size;
    EXPECT_EQ(listedSize, QFileInfo(Path("game/Objects.pak")).size());
    ASSERT_TRUE(splitpak::AddFile(parts, part0, Source("a.cgf"), Target("a.cgf")));
    EXPECT_EQ(parts[0].size, listedSize + 1000); // grows by the unpacked size

    // Part 0 and part 3 count as full: a new part 4 receives the file.
    parts[0].size = kPartSizeLimit - 2000;
    parts[1].size = kPartSizeLimit - 1;
    ASSERT_TRUE(splitpak::AddFile(parts, part0, Source("b.cgf"), Target("b.cgf")));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[2].number, 4u);
    EXPECT_EQ(parts[2].file.fileName(), "Objects__4.pak");
    EXPECT_EQ(parts[2].size, QFileInfo(Path("game/Objects__4.pak")).size());

    // One byte below the limit: part 0 takes it and grows by the unpacked size.
    parts[0].size = kPartSizeLimit - 3001;
    ASSERT_TRUE(splitpak::AddFile(parts, part0, Source("c.cgf"), Target("c.cgf")));
    EXPECT_EQ(parts[0].size, kPartSizeLimit - 1);

    ExpectPythonReads(Path("game/Objects.pak"), {{"Objects/old.cgf", "old"},
                                                 {"Objects/a.cgf", TextBytes(1000, 1)},
                                                 {"Objects/c.cgf", TextBytes(3000, 3)}});
    ExpectPythonReads(Path("game/Objects__3.pak"), {{"Objects/three.cgf", "3"}});
    ExpectPythonReads(Path("game/Objects__4.pak"), {{"Objects/b.cgf", TextBytes(2000, 2)}});
    EXPECT_FALSE(splitpak::AddFile(parts, part0, Source("none.cgf"), Target("none.cgf")));
}

TEST_F(SplitPakAdd, PatchFormKeepsEveryPartOpen) {
    const QFileInfo part0(Path("game/Objects.pak")); // no part on disk yet
    QList<splitpak::ArchivePart> parts;
    ASSERT_TRUE(splitpak::OpenParts(splitpak::ListParts(part0, false), parts));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].size, 0);

    ASSERT_TRUE(splitpak::AddFile(parts, part0, Source("a.cgf"), Target("a.cgf")));
    EXPECT_EQ(parts[0].size, 1000);
    parts[0].size = kPartSizeLimit - 1000; // a file of 2000 bytes no longer fits
    ASSERT_TRUE(splitpak::AddFile(parts, part0, Source("b.cgf"), Target("b.cgf")));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1].number, 1u);
    EXPECT_NE(parts[1].archive, nullptr);
    EXPECT_TRUE(engine::FindFileInArchive(parts[1].archive, Target("B.cgf")));
    ASSERT_TRUE(splitpak::CloseParts(parts));
    EXPECT_TRUE(parts.isEmpty());

    ExpectPythonReads(Path("game/Objects.pak"), {{"Objects/a.cgf", TextBytes(1000, 1)}});
    ExpectPythonReads(Path("game/Objects__1.pak"), {{"Objects/b.cgf", TextBytes(2000, 2)}});
}

// Writes a pak whose file is `size` bytes long with a single small file:
// everything between that file and the directory is space that no file
// uses, as files that were replaced or removed leave it (a hole, so that it
// costs no disk space).
void WriteSparsePak(const QString& path, qint64 size) {
    static const char script[] = R"(
import io, struct, sys, zipfile
path, size = sys.argv[1], int(sys.argv[2])
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, 'w') as z:
    z.writestr('Objects/old.cgf', b'old')
data = buffer.getvalue()
end = data.rfind(b'PK\x05\x06')
count, cd_size, cd_offset = struct.unpack('<HII', data[end + 10:end + 20])
tail = data[cd_offset:]
new_offset = size - len(tail)
tail = bytearray(tail)
struct.pack_into('<I', tail, end - cd_offset + 16, new_offset)
with open(path, 'wb') as f:
    f.write(data[:cd_offset])
    f.seek(new_offset)
    f.write(tail)
)";
    const ProcessResult result = RunPython(script, {path, QString::number(size)});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
}

TEST_F(SplitPakAdd, PartsCountTheirBytesInUse) {
    for (const bool patching : {false, true}) {
        SCOPED_TRACE(patching ? "pak patching" : "file check");
        const QFileInfo part0(Path("game/Objects.pak"));
        WriteSparsePak(part0.absoluteFilePath(), kPartSizeLimit - 1000);
        ASSERT_EQ(QFileInfo(part0.absoluteFilePath()).size(), kPartSizeLimit - 1000);
        ExpectPythonReads(part0.absoluteFilePath(), {{"Objects/old.cgf", "old"}});

        const QList<splitpak::PartEntry> listed = splitpak::ListParts(part0, !patching);
        ASSERT_EQ(listed.size(), 1);
        EXPECT_LT(listed[0].size, 1000);
        if (patching) {
            QList<splitpak::ArchivePart> parts;
            ASSERT_TRUE(splitpak::OpenParts(listed, parts));
            ASSERT_TRUE(splitpak::AddFile(parts, part0, Source("b.cgf"), Target("b.cgf")));
            EXPECT_EQ(parts.size(), 1);
            ASSERT_TRUE(splitpak::CloseParts(parts));
        } else {
            QList<splitpak::PartEntry> parts = listed;
            ASSERT_TRUE(splitpak::AddFile(parts, part0, Source("b.cgf"), Target("b.cgf")));
            EXPECT_EQ(parts.size(), 1);
        }
        EXPECT_FALSE(QFile::exists(Path("game/Objects__1.pak")));
        // Its commit gave the unused space back.
        EXPECT_LT(QFileInfo(part0.absoluteFilePath()).size(), 10000);
        ExpectPythonReads(part0.absoluteFilePath(),
                          {{"Objects/old.cgf", "old"}, {"Objects/b.cgf", TextBytes(2000, 2)}});
    }
}

TEST_F(SplitPakAdd, OpeningFailsWhenAPartIsNoArchive) {
    WritePythonZip(Path("game/Objects.pak"), {{"Objects/old.cgf", "old"}});
    ASSERT_TRUE(WriteFile(Path("game/Objects__1.pak"), "broken"));
    const QFileInfo part0(Path("game/Objects.pak"));
    QList<splitpak::ArchivePart> parts;
    EXPECT_FALSE(splitpak::OpenParts(splitpak::ListParts(part0, false), parts));
    EXPECT_TRUE(parts.isEmpty());
    // Part 0 was closed again and can be opened once more.
    IArchive* again = engine::OpenArchive(Path("game/Objects.pak"), false, false);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(engine::CloseArchive(again));
}

TEST_F(SplitPakAdd, PartNumbersNeverWrap) {
    WritePythonZip(Path("game/Objects.pak"), {{"Objects/old.cgf", "old"}});
    WritePythonZip(Path("game/Objects__4294967295.pak"), {{"Objects/far.cgf", "far"}});
    const QFileInfo part0(Path("game/Objects.pak"));

    // A number past the largest is no part, so the next part is part 1,
    // never the wrapped-around part 0.
    QList<splitpak::PartEntry> parts = splitpak::ListParts(part0, true);
    ASSERT_EQ(parts.size(), 1);
    parts[0].size = kPartSizeLimit;
    ASSERT_TRUE(splitpak::AddFile(parts, part0, Source("a.cgf"), Target("a.cgf")));
    ExpectPythonReads(Path("game/Objects.pak"), {{"Objects/old.cgf", "old"}});
    ExpectPythonReads(Path("game/Objects__1.pak"), {{"Objects/a.cgf", TextBytes(1000, 1)}});

    // With the largest number taken and every part full, no part can take the
    // file: both forms fail and change nothing.
    WritePythonZip(Path("game/Objects__65535.pak"), {{"Objects/last.cgf", "last"}});
    parts = splitpak::ListParts(part0, true);
    ASSERT_EQ(parts.size(), 3);
    for (splitpak::PartEntry& part : parts)
        part.size = kPartSizeLimit;
    EXPECT_FALSE(splitpak::AddFile(parts, part0, Source("b.cgf"), Target("b.cgf")));
    EXPECT_EQ(parts.size(), 3);

    QList<splitpak::ArchivePart> open;
    ASSERT_TRUE(splitpak::OpenParts(splitpak::ListParts(part0, false), open));
    for (splitpak::ArchivePart& part : open)
        part.size = kPartSizeLimit;
    EXPECT_FALSE(splitpak::AddFile(open, part0, Source("c.cgf"), Target("c.cgf")));
    EXPECT_TRUE(splitpak::CloseParts(open));

    EXPECT_FALSE(QFileInfo::exists(Path("game/Objects__65536.pak")));
    ExpectPythonReads(Path("game/Objects.pak"), {{"Objects/old.cgf", "old"}});
    ExpectPythonReads(Path("game/Objects__65535.pak"), {{"Objects/last.cgf", "last"}});
}

} // namespace
