// Mounted paks: reading archives that Python's zipfile and Info-ZIP wrote,
// the naming rule (folder-relative, "\\" as "/", no case), hidden unsafe
// names, handles and damaged data.
#include "tests/pakmodule/PakFolderTest.h"
#include "tests/pakmodule/ZipReference.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <zlib.h>

namespace {

using namespace ziptest;

// Adds one helper to PakFolderTest that drains a packed file through the pak interface.
class PakMount : public PakFolderTest {
protected:
    // Reads a packed file whole, `piece` bytes per call.
    QByteArray ReadAll(const std::string& path, std::size_t piece, bool* ok = nullptr) {
        // Handle 0 means the open failed. Reading stops at the first call that returns 0, and ok
        // is true only when the bytes gathered equal the size reported on open: a 3 MiB + 17 file
        // read in 1 MiB pieces takes three full reads, one of 17 bytes and a final 0.
        const PakFileHandle file = pak_->OpenFile(path.c_str(), "rb", 0);
        if (file == 0) {
            if (ok)
                *ok = false;
            return {};
        }
        const std::uint64_t size = pak_->FileSize(file);
        QByteArray data;
        QByteArray buffer(static_cast<qsizetype>(piece), '\0');
        for (;;) {
            const std::size_t got = pak_->ReadFile(buffer.data(), 1, piece, file);
            if (got == 0)
                break;
            data.append(buffer.constData(), static_cast<qsizetype>(got));
        }
        pak_->CloseFile(file);
        if (ok)
            *ok = static_cast<std::uint64_t>(data.size()) == size;
        return data;
    }
};

TEST_F(PakMount, ReadsWhatPythonWrote) {
    // The entries differ in size, one is empty, one has the flag false where the others have it
    // true, and one is named with backslashes.
    const std::vector<Member> members = {
        {"readme.txt", TextBytes(1000, 1), true},
        {"Data/Textures/Wall.dds", RandomBytes(3 * 1024 * 1024 + 17, 2), true},
        {"Data/stored.bin", RandomBytes(70000, 3), false},
        {"Data/empty.txt", {}, true},
        {"Levels\\Town\\level.pak", TextBytes(200000, 4), true},
    };
    WritePythonZip(Path("game/base.pak"), members);
    ASSERT_TRUE(pak_->MountPak(Local("game/base.pak").c_str(), kPakMountFlags, 0));

    // Names are expected under game/ because entries resolve relative to the pak's folder, and the
    // backslash entry is looked up with forward slashes.
    const std::map<std::string, QByteArray> expected = {
        {"game/readme.txt", members[0].data},
        {"game/Data/Textures/Wall.dds", members[1].data},
        {"game/Data/stored.bin", members[2].data},
        {"game/Data/empty.txt", members[3].data},
        {"game/Levels/Town/level.pak", members[4].data},
    };
    for (const auto& [name, data] : expected) {
        const std::string path = Local(QString::fromStdString(name));
        EXPECT_TRUE(pak_->FileExists(path.c_str(), kPakLookInPaks)) << name;
        EXPECT_EQ(pak_->FileSizeByPath(path.c_str(), 0), static_cast<std::uint64_t>(data.size()));
        // Two piece sizes are used: 1 MiB takes the big entries in few reads, while 4099 ends most
        // reads in the middle of the data; both must give the same bytes.
        for (std::size_t piece : {std::size_t{1} << 20, std::size_t{4099}}) {
            bool ok = false;
            EXPECT_EQ(ReadAll(path, piece, &ok), data) << name << " in pieces of " << piece;
            EXPECT_TRUE(ok);
        }
    }
    EXPECT_TRUE(pak_->UnmountPak(Local("game/base.pak").c_str(), kPakMountFlags));
}

TEST_F(PakMount, NamesIgnoreCaseAndSlashKind) {
    WritePythonZip(Path("game/base.pak"), {{"Data/Textures/Wall.dds", TextBytes(100, 1)},
                                           {"Sub\\Dir\\File.TXT", TextBytes(50, 2)}});
    ASSERT_TRUE(pak_->MountPak(Local("game/base.pak").c_str(), kPakMountFlags, 0));
    const QString root = folder_.path();
    struct Case {
        QString path;
        bool present;
    };
    // Dot segments, doubled slashes, backslashes and any letter case all resolve to the same
    // entry, while a folder, a name at the wrong depth, a path above the pak's folder and a longer
    // name must all miss.
    const Case cases[] = {
        {root + "/game/Data/Textures/Wall.dds", true},
        {root + "/game/data/textures/wall.DDS", true},
        {root + "/GAME/DATA/TEXTURES/WALL.DDS", true},
        {root + "\\game\\Data\\Textures\\Wall.dds", true},
        {root + "/game/./Data//Textures/../Textures/Wall.dds", true},
        {root + "/game/sub/dir/file.txt", true},
        {root + "/game/Sub\\Dir/FILE.txt", true},
        {root + "/game/Data/Textures", false}, // a folder is no file
        {root + "/game/Wall.dds", false},
        {root + "/Data/Textures/Wall.dds", false}, // relative to the pak's folder only
        {root + "/game/Data/Textures/Wall.dds.bak", false},
    };
    for (const Case& c : cases) {
        const std::string path = c.path.toStdString();
        EXPECT_EQ(pak_->FileExists(path.c_str(), kPakLookInPaks), c.present) << path;
        const PakFileHandle file = pak_->OpenFile(path.c_str(), "rb", 0);
        EXPECT_EQ(file != 0, c.present) << path;
        // CloseFile is also called with handle 0 in the absent cases.
        pak_->CloseFile(file);
    }
}

TEST_F(PakMount, RelativePathsStartAtTheCurrentFolder) {
    WritePythonZip(Path("base.pak"), {{"a.txt", TextBytes(10, 1)}});
    const QString previous = QDir::currentPath();
    // The current folder is switched to the fixture's folder so that ./base.pak and ./a.txt
    // resolve there; the absolute, upper-case lookup shows that both forms reach the same entry.
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    EXPECT_TRUE(pak_->MountPak("./base.pak", kPakMountFlags, 0));
    EXPECT_TRUE(pak_->FileExists("./a.txt", kPakLookInPaks));
    EXPECT_TRUE(pak_->FileExists(Local("A.TXT").c_str(), kPakLookInPaks));
    QDir::setCurrent(previous);
}

TEST_F(PakMount, UnsafeEntryNamesAreNeverExposed) {
    WritePythonZip(Path("game/base.pak"), {{"../outside.txt", TextBytes(10, 1)},
                                           {"/tmp/absolute.txt", TextBytes(10, 2)},
                                           {"C:\\drive.txt", TextBytes(10, 3)},
                                           {"Data/../../escape.txt", TextBytes(10, 4)},
                                           {"safe.txt", TextBytes(10, 5)}});
    ASSERT_TRUE(pak_->MountPak(Local("game/base.pak").c_str(), kPakMountFlags, 0));
    // Each unsafe name is checked both where it would land outside the pak's folder and where it
    // would land re-rooted under game/; none may be found or opened, while safe.txt stays visible.
    for (const std::string& path :
         {Local("outside.txt"), std::string("/tmp/absolute.txt"), Local("game/tmp/absolute.txt"),
          Local("game/C:/drive.txt"), Local("game/drive.txt"), Local("escape.txt"),
          Local("game/escape.txt")}) {
        EXPECT_FALSE(pak_->FileExists(path.c_str(), kPakLookInPaks)) << path;
        EXPECT_EQ(pak_->OpenFile(path.c_str(), "rb", 0), 0u) << path;
    }
    EXPECT_TRUE(pak_->FileExists(Local("game/safe.txt").c_str(), kPakLookInPaks));
}

TEST_F(PakMount, ReadsInfoZipArchivesWithFolderEntries) {
    ASSERT_TRUE(WriteFile(Path("src/Bin32/tool.dll"), RandomBytes(5000, 1)));
    ASSERT_TRUE(WriteFile(Path("src/Bin32/Sub/notes.txt"), TextBytes(9000, 2)));
    // zip runs inside src so that entry names start with Bin32/, and with -r Info-ZIP also stores
    // an entry for each folder; the folder entry Bin32/Sub must not count as a file.
    const ProcessResult zip =
        RunProgram("zip", {"-q", "-r", Path("data.pak"), "Bin32"}, Path("src"));
    ASSERT_EQ(zip.exitCode, 0) << zip.err.toStdString();
    ASSERT_TRUE(pak_->MountPak(Local("data.pak").c_str(), kPakMountFlags, 0));
    EXPECT_EQ(ReadAll(Local("bin32/TOOL.dll"), 1 << 16), RandomBytes(5000, 1));
    EXPECT_EQ(ReadAll(Local("Bin32/Sub/notes.txt"), 1 << 16), TextBytes(9000, 2));
    EXPECT_FALSE(pak_->FileExists(Local("Bin32/Sub").c_str(), kPakLookInPaks));
}

TEST_F(PakMount, ReadsZip64Records) {
    const QByteArray data = RandomBytes(300000, 9);
    // Zip64 records are forced although both files are small; the 7-byte pieces read the 10-byte
    // c.txt as 7, then 3, then 0.
    WritePythonZip(Path("big.pak"), {{"a/b.bin", data, true}, {"c.txt", TextBytes(10, 1), false}},
                   /*forceZip64=*/true);
    ASSERT_TRUE(pak_->MountPak(Local("big.pak").c_str(), kPakMountFlags, 0));
    EXPECT_EQ(ReadAll(Local("a/b.bin"), 1 << 20), data);
    EXPECT_EQ(ReadAll(Local("c.txt"), 7), TextBytes(10, 1));
}

TEST_F(PakMount, LaterMountWinsAndUnmountForgets) {
    WritePythonZip(Path("first.pak"), {{"shared.txt", "first"}, {"only1.txt", "1"}});
    WritePythonZip(Path("second.pak"), {{"SHARED.txt", "second"}});
    ASSERT_TRUE(pak_->MountPak(Local("first.pak").c_str(), kPakMountFlags, 0));
    ASSERT_TRUE(pak_->MountPak(Local("second.pak").c_str(), kPakMountFlags, 0));
    // Mounting an already mounted pak again still succeeds, and the second pak's SHARED.txt
    // overrides the first's shared.txt despite the case difference.
    EXPECT_TRUE(pak_->MountPak(Local("second.pak").c_str(), kPakMountFlags, 0)); // already there
    EXPECT_EQ(ReadAll(Local("shared.txt"), 100), "second");

    const PakFileHandle open = pak_->OpenFile(Local("only1.txt").c_str(), "rb", 0);
    ASSERT_NE(open, 0u);
    EXPECT_TRUE(pak_->UnmountPak(Local("second.pak").c_str(), kPakMountFlags));
    EXPECT_EQ(ReadAll(Local("shared.txt"), 100), "first");
    EXPECT_TRUE(pak_->UnmountPak(Local("first.pak").c_str(), kPakMountFlags));
    // A second unmount of the same pak fails; afterwards lookups miss and a size query by path
    // gives 0.
    EXPECT_FALSE(pak_->UnmountPak(Local("first.pak").c_str(), kPakMountFlags));
    EXPECT_FALSE(pak_->FileExists(Local("only1.txt").c_str(), kPakLookInPaks));
    EXPECT_EQ(pak_->FileSizeByPath(Local("only1.txt").c_str(), 0), 0u);

    // A file opened before the unmount stays readable until it is closed.
    char c = 0;
    // The handle taken before both unmounts still yields the first byte of only1.txt.
    EXPECT_EQ(pak_->ReadFile(&c, 1, 1, open), 1u);
    EXPECT_EQ(c, '1');
    pak_->CloseFile(open);
}

TEST_F(PakMount, RefusesWhatIsNoArchive) {
    ASSERT_TRUE(WriteFile(Path("text.pak"), "just some text, no archive"));
    ASSERT_TRUE(WriteFile(Path("empty.pak"), {}));
    QByteArray truncated;
    WritePythonZip(Path("whole.pak"), {{"a.txt", TextBytes(5000, 1)}});
    truncated = ReadFile(Path("whole.pak"));
    // Dropping the last 30 bytes removes the whole 22-byte end record that closes a zip without a
    // comment, and part of the directory before it.
    ASSERT_TRUE(WriteFile(Path("cut.pak"), truncated.left(truncated.size() - 30)));
    for (const char* name : {"text.pak", "empty.pak", "missing.pak", "cut.pak"})
        EXPECT_FALSE(pak_->MountPak(Local(name).c_str(), kPakMountFlags, 0)) << name;
    // A folder given as the pak path is refused too.
    EXPECT_FALSE(pak_->MountPak(folder_.path().toStdString().c_str(), kPakMountFlags, 0));
}

TEST_F(PakMount, DamagedDataIsNotHandedOutAsGood) {
    const QByteArray data = RandomBytes(100000, 5);
    WritePythonZip(Path("stored.pak"), {{"file.bin", data, false}});
    QByteArray bytes = ReadFile(Path("stored.pak"));
    // The position is found by searching the file for the entry's first 64 bytes and moving 5000
    // bytes past them; the directory stays intact, so the mount still succeeds.
    const qsizetype at = bytes.indexOf(data.left(64)) + 5000;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    ASSERT_TRUE(WriteFile(Path("stored.pak"), bytes));
    ASSERT_TRUE(pak_->MountPak(Local("stored.pak").c_str(), kPakMountFlags, 0));
    bool ok = true;
    const QByteArray read = ReadAll(Local("file.bin"), 1 << 20, &ok);
    // The damaged read must end short: fewer bytes than the entry holds, and ok false because the
    // total differs from the reported size.
    EXPECT_FALSE(ok);
    EXPECT_LT(read.size(), data.size());
}

TEST_F(PakMount, ReadCountsWholeElements) {
    WritePythonZip(Path("p.pak"), {{"ten.bin", "0123456789"}});
    ASSERT_TRUE(pak_->MountPak(Local("p.pak").c_str(), kPakMountFlags, 0));
    const PakFileHandle file = pak_->OpenFile(Local("ten.bin").c_str(), "rb", 0);
    ASSERT_NE(file, 0u);
    char buffer[16] = {};
    // With an element size of 4 and a count of 4, the 10 bytes make two whole elements, so 2 is
    // returned, yet all 10 bytes land in the buffer; the next read, at the end, returns 0.
    EXPECT_EQ(pak_->ReadFile(buffer, 4, 4, file), 2u); // 10 bytes are two whole elements of 4
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(pak_->ReadFile(buffer, 1, 16, file), 0u);
    pak_->CloseFile(file);
}

TEST_F(PakMount, HandlesAreDistinctIdsAndDieWithClose) {
    WritePythonZip(Path("p.pak"), {{"a.txt", "abc"}});
    ASSERT_TRUE(pak_->MountPak(Local("p.pak").c_str(), kPakMountFlags, 0));
    std::set<PakFileHandle> handles;
    for (int i = 0; i < 100; ++i) {
        const PakFileHandle file = pak_->OpenFile(Local("a.txt").c_str(), "rb", 0);
        ASSERT_NE(file, 0u);
        // Each of the 100 opens of the same entry must yield a handle not given out before.
        EXPECT_TRUE(handles.insert(file).second);
    }
    for (PakFileHandle file : handles) {
        EXPECT_EQ(pak_->FileSize(file), 3u);
        pak_->CloseFile(file);
        char c = 0;
        // After CloseFile the id is dead: reading yields 0 bytes and its size is 0.
        EXPECT_EQ(pak_->ReadFile(&c, 1, 1, file), 0u);
        EXPECT_EQ(pak_->FileSize(file), 0u);
    }
    // Opening a packed file for writing fails with handle 0.
    EXPECT_EQ(pak_->OpenFile(Local("a.txt").c_str(), "wb", 0), 0u); // packed files are read-only
}

} // namespace
