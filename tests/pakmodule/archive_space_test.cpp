// The space of an archive across many updates: new entries reuse what
// replaced and removed entries left, never bytes that the directory on disk
// still names; a sparse archive is compacted at its commit, so an archive
// stays within one and a half times a fresh archive of the same content,
// and every reader reads every entry right.
#include "tests/pakmodule/PakFolderTest.h"
#include "tests/pakmodule/ZipReference.h"

#include "pakmodule/IArchive.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ziptest;

// Bytes from a cheap seeded generator: incompressible, or compressible text.
QByteArray Bytes(std::size_t size, std::uint64_t seed, bool text) {
    static const char words[] = "pak zip data texture level shader sound ";
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = text ? words[state % (sizeof words - 1)] : static_cast<char>(state >> 24);
    }
    return bytes;
}

struct Stored {
    QByteArray data;
    int method = kArchiveMethodDeflate;
    int level = 2;
};

using Content = std::map<std::string, Stored>;

class ArchiveSpace : public PakFolderTest {
protected:
    qint64 SizeOf(const QString& pak) const { return QFileInfo(Path(pak)).size(); }

    IArchive* Open(const QString& pak) {
        return pak_->OpenArchive(Local(pak).c_str(), kArchiveRelativePaths | kArchiveCreate,
                                 nullptr);
    }

    static ArchiveResult Put(IArchive* archive, const std::string& path, const Stored& stored) {
        return archive->UpdateFile(path.c_str(), stored.data.constData(),
                                   static_cast<std::uint64_t>(stored.data.size()), stored.method,
                                   stored.level);
    }

    // Writes `content` into a new archive through the module; its size.
    qint64 FreshSize(const Content& content) {
        const QString fresh = "fresh/base.pak";
        QFile::remove(Path(fresh));
        QDir().mkpath(Path("fresh"));
        IArchive* archive = Open(fresh);
        EXPECT_NE(archive, nullptr);
        if (archive == nullptr)
            return 0;
        for (const auto& [name, stored] : content)
            EXPECT_EQ(Put(archive, Local("fresh/" + QString::fromStdString(name)), stored),
                      ArchiveResult::Ok);
        EXPECT_EQ(archive->Release(1), ArchiveResult::Ok);
        return SizeOf(fresh);
    }

    // Our reader, Python's zipfile and Info-ZIP's unzip all read `content`.
    void ExpectReadsEverywhere(const QString& pak, const Content& content) {
        std::map<std::string, QByteArray> expected;
        for (const auto& [name, stored] : content)
            expected[name] = stored.data;
        ExpectPythonReads(Path(pak), expected);
        const ProcessResult unzip = RunProgram("unzip", {"-tq", Path(pak)});
        EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString() << unzip.err.toStdString();

        ASSERT_TRUE(pak_->MountPak(Local(pak).c_str(), kPakMountFlags, 0));
        const QString folder = QFileInfo(Path(pak)).absolutePath() + "/";
        for (const auto& [name, stored] : content) {
            const std::string file = (folder + QString::fromStdString(name)).toStdString();
            const PakFileHandle handle = pak_->OpenFile(file.c_str(), "rb", 0);
            EXPECT_NE(handle, 0u) << name;
            if (handle == 0)
                continue;
            QByteArray read(static_cast<qsizetype>(pak_->FileSize(handle)), '\0');
            pak_->ReadFile(read.data(), 1, static_cast<std::size_t>(read.size()), handle);
            pak_->CloseFile(handle);
            EXPECT_TRUE(read == stored.data) << name;
        }
        EXPECT_TRUE(pak_->UnmountPak(Local(pak).c_str(), kPakMountFlags));
    }
};

// Adds, replacements and removals of small and large entries, stored and
// deflated, one update after another; now and then the archive is measured
// against a fresh one and read by every reader.
TEST_F(ArchiveSpace, ALongRandomSequenceStaysCompactAndReadable) {
    struct Start {
        const char* what;
        bool fromPython;
    };
    for (const Start start : {Start{"written by Python", true}, Start{"created here", false}}) {
        SCOPED_TRACE(start.what);
        const QString pak = start.fromPython ? "python/base.pak" : "module/base.pak";
        std::mt19937 random(start.fromPython ? 16 : 61);
        Content content;
        if (start.fromPython) {
            std::vector<Member> members;
            for (int i = 0; i < 12; ++i) {
                const std::string name = "Start/file" + std::to_string(i) + ".dat";
                const Stored stored{Bytes(2000 + 3000 * i, 500 + i, i % 2 == 0),
                                    i % 3 == 0 ? kArchiveMethodStore : kArchiveMethodDeflate,
                                    i % 3 == 0 ? 0 : 6};
                members.push_back({name, stored.data, stored.method != kArchiveMethodStore});
                content[name] = stored;
            }
            WritePythonZip(Path(pak), members);
        } else {
            QDir().mkpath(Path("module"));
        }

        const int rounds = 300;
        for (int round = 1; round <= rounds; ++round) {
            IArchive* archive = Open(pak);
            ASSERT_NE(archive, nullptr) << "round " << round;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int change = 0; change < changes; ++change) {
                const unsigned roll = random() % 10;
                if (roll < 2 && !content.empty()) {
                    auto victim = content.begin();
                    std::advance(victim, random() % content.size());
                    ASSERT_EQ(archive->RemoveFile(Local(QFileInfo(pak).path() + "/" +
                                                        QString::fromStdString(victim->first))
                                                      .c_str()),
                              ArchiveResult::Ok);
                    content.erase(victim);
                    continue;
                }
                // New names or existing ones, from a pool of 40.
                const std::string name = "Data/" + std::to_string(random() % 40) + ".bin";
                const bool large = random() % 5 == 0;
                // Large ones span several of the writer's output chunks.
                const std::size_t size = large ? 100000 + random() % 900000 : random() % 15000;
                const bool deflate = random() % 2 == 0;
                const bool text = random() % 2 == 0;
                const int level = 1 + static_cast<int>(random() % 9);
                const Stored stored{Bytes(size, random(), text),
                                    deflate ? kArchiveMethodDeflate : kArchiveMethodStore,
                                    deflate ? level : 0};
                ASSERT_EQ(Put(archive,
                              Local(QFileInfo(pak).path() + "/" + QString::fromStdString(name)),
                              stored),
                          ArchiveResult::Ok);
                content[name] = stored;
            }
            ASSERT_EQ(archive->Release(1), ArchiveResult::Ok) << "round " << round;
            EXPECT_FALSE(QFile::exists(Path(pak + ".compact")));

            if (round % 25 == 0) {
                const qint64 size = SizeOf(pak);
                const qint64 fresh = FreshSize(content);
                EXPECT_LE(size * 2, fresh * 3)
                    << "round " << round << ": " << size << " bytes, fresh " << fresh;
            }
            if (round % 100 == 0)
                ExpectReadsEverywhere(pak, content);
        }
    }
}

// Reads the archive's directory with Python: name -> (offset of the local
// header, compressed size).
std::map<std::string, std::pair<qint64, qint64>> Layout(const QString& pak) {
    const ProcessResult result =
        RunPython("import sys, zipfile\n"
                  "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                  "    print(i.filename, i.header_offset, i.compress_size)\n",
                  {pak});
    std::map<std::string, std::pair<qint64, qint64>> layout;
    for (const QByteArray& line : result.out.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3)
            layout[fields[0].toStdString()] = {fields[1].toLongLong(), fields[2].toLongLong()};
    }
    return layout;
}

TEST_F(ArchiveSpace, NewEntriesTakeTheBestFittingGapButNeverNamedBytes) {
    // Entries of 60, 20 and 40 KB between others, and a large filler that
    // keeps the gaps away from the bytes right before the directory and the
    // archive from being compacted.
    std::vector<Member> members;
    for (const auto& [name, size] : std::vector<std::pair<std::string, int>>{
             {"a.bin", 60000}, {"b.bin", 20000}, {"c.bin", 40000}, {"filler.bin", 300000}})
        members.push_back({name, Bytes(static_cast<std::size_t>(size), size, false), false});
    members.insert(members.begin() + 1, {"keep1.bin", Bytes(5000, 1, false), false});
    members.insert(members.begin() + 3, {"keep2.bin", Bytes(5000, 2, false), false});
    WritePythonZip(Path("base.pak"), members);
    const auto layoutBefore = Layout(Path("base.pak"));
    const qint64 directoryAt = layoutBefore.at("filler.bin").first + 30 + 10 + 300000;

    IArchive* archive = Open("base.pak");
    ASSERT_NE(archive, nullptr);
    for (const char* gone : {"a.bin", "b.bin", "c.bin"})
        ASSERT_EQ(archive->RemoveFile(Local(gone).c_str()), ArchiveResult::Ok);
    // While the removed entries are still named on disk, their bytes stay.
    const QByteArray before = ReadFile(Path("base.pak"));
    const Stored small{Bytes(15000, 3, false), kArchiveMethodStore, 0};
    ASSERT_EQ(Put(archive, Local("small.bin"), small), ArchiveResult::Ok);
    const QByteArray during = ReadFile(Path("base.pak"));
    EXPECT_EQ(during.left(directoryAt), before.left(directoryAt));
    ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);
    EXPECT_GT(Layout(Path("base.pak")).at("small.bin").first, directoryAt - 1);

    // The next update finds the three gaps: 15 KB go into the 20 KB one,
    // 35 KB into the 40 KB one, and 50 KB into the 60 KB one.
    const qint64 sizeBefore = SizeOf("base.pak");
    archive = Open("base.pak");
    ASSERT_NE(archive, nullptr);
    const Stored fits20{Bytes(15000, 4, false), kArchiveMethodStore, 0};
    const Stored fits40{Bytes(35000, 5, false), kArchiveMethodStore, 0};
    const Stored fits60{Bytes(50000, 6, true), kArchiveMethodDeflate, 9};
    ASSERT_EQ(Put(archive, Local("fits20.bin"), fits20), ArchiveResult::Ok);
    ASSERT_EQ(Put(archive, Local("fits40.bin"), fits40), ArchiveResult::Ok);
    ASSERT_EQ(Put(archive, Local("fits60.bin"), fits60), ArchiveResult::Ok);
    ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);

    const auto layout = Layout(Path("base.pak"));
    EXPECT_EQ(layout.at("fits20.bin").first, layoutBefore.at("b.bin").first);
    EXPECT_EQ(layout.at("fits40.bin").first, layoutBefore.at("c.bin").first);
    EXPECT_EQ(layout.at("fits60.bin").first, layoutBefore.at("a.bin").first);
    EXPECT_LE(SizeOf("base.pak"), sizeBefore + 200); // three more directory records
    ExpectReadsEverywhere("base.pak", {{"keep1.bin", {members[1].data, 0, 0}},
                                       {"keep2.bin", {members[3].data, 0, 0}},
                                       {"filler.bin", {members[5].data, 0, 0}},
                                       {"small.bin", small},
                                       {"fits20.bin", fits20},
                                       {"fits40.bin", fits40},
                                       {"fits60.bin", fits60}});
}

TEST_F(ArchiveSpace, ReplacingOneFileOverAndOverKeepsTheArchiveSmall) {
    QDir().mkpath(Path("game"));
    Stored file;
    for (int round = 0; round < 40; ++round) {
        IArchive* archive = Open("game/base.pak");
        ASSERT_NE(archive, nullptr);
        file = {Bytes(1000000, static_cast<std::uint64_t>(round), false), kArchiveMethodDeflate, 2};
        ASSERT_EQ(Put(archive, Local("game/Data/big.bin"), file), ArchiveResult::Ok);
        // Replaced twice in one update: the first copy's space is free at once.
        ASSERT_EQ(Put(archive, Local("game/Data/big.bin"), file), ArchiveResult::Ok);
        ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);
        EXPECT_LE(SizeOf("game/base.pak") * 2, FreshSize({{"Data/big.bin", file}}) * 3)
            << "round " << round;
    }
    ExpectReadsEverywhere("game/base.pak", {{"Data/big.bin", file}});
}

TEST_F(ArchiveSpace, BytesInUseLeaveOutUnusedSpace) {
    WritePythonZip(Path("base.pak"), {{"a.bin", Bytes(100000, 1, false), false},
                                      {"b.bin", Bytes(1000, 2, false), false},
                                      {"c.bin", Bytes(300000, 3, false), false}});
    IArchive* archive = Open("base.pak");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->BytesInUse(), static_cast<std::uint64_t>(SizeOf("base.pak")));
    ASSERT_EQ(archive->RemoveFile(Local("a.bin").c_str()), ArchiveResult::Ok);
    const std::uint64_t inUse = archive->BytesInUse();
    EXPECT_LT(inUse, static_cast<std::uint64_t>(SizeOf("base.pak")) - 100000);
    ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);
    // Less than a third of the file is unused: not compacted.
    EXPECT_GT(SizeOf("base.pak"), 400000);
    archive = Open("base.pak");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->BytesInUse(), inUse);
    ASSERT_EQ(archive->RemoveFile(Local("c.bin").c_str()), ArchiveResult::Ok);
    ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);
    // Now it was: the file holds no more than it uses.
    EXPECT_LT(SizeOf("base.pak"), 2000);
    ExpectReadsEverywhere("base.pak", {{"b.bin", {Bytes(1000, 2, false), 0, 0}}});
}

TEST_F(ArchiveSpace, ACompactionThatCannotBeWrittenLeavesTheCommittedArchive) {
    WritePythonZip(Path("base.pak"), {{"a.bin", Bytes(300000, 1, false), false},
                                      {"b.bin", Bytes(1000, 2, false), false}});
    // Something else holds the name of the compacted copy.
    ASSERT_TRUE(QDir().mkpath(Path("base.pak.compact")));
    IArchive* archive = Open("base.pak");
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(archive->RemoveFile(Local("a.bin").c_str()), ArchiveResult::Ok);
    EXPECT_EQ(archive->Release(1), ArchiveResult::Ok);
    EXPECT_GT(SizeOf("base.pak"), 300000);
    EXPECT_FALSE(QFile::exists(Path("base.pak.journal")));
    ExpectReadsEverywhere("base.pak", {{"b.bin", {Bytes(1000, 2, false), 0, 0}}});

    // Once the name is free, the next commit compacts.
    ASSERT_TRUE(QDir().rmdir(Path("base.pak.compact")));
    archive = Open("base.pak");
    ASSERT_NE(archive, nullptr);
    const Stored added{Bytes(100, 3, true), kArchiveMethodDeflate, 6};
    ASSERT_EQ(Put(archive, Local("c.txt"), added), ArchiveResult::Ok);
    EXPECT_EQ(archive->Release(1), ArchiveResult::Ok);
    EXPECT_LT(SizeOf("base.pak"), 2000);
    ExpectReadsEverywhere("base.pak", {{"b.bin", {Bytes(1000, 2, false), 0, 0}}, {"c.txt", added}});
}

// Archives of other writers: zip64 fields for small entries (Python), data
// descriptors and extra fields (Info-ZIP writing to a pipe). Their entries
// keep all their bytes through a compaction.
TEST_F(ArchiveSpace, CompactionKeepsEntriesOfOtherWriters) {
    const QByteArray big = Bytes(400000, 1, false);
    const QByteArray text = Bytes(30000, 2, true);
    const QByteArray small = Bytes(3000, 3, false);
    WritePythonZip(Path("zip64.pak"),
                   {{"big.bin", big, false}, {"Data/text.txt", text}, {"small.bin", small, false}},
                   true);
    ASSERT_TRUE(WriteFile(Path("files/big.bin"), big));
    ASSERT_TRUE(WriteFile(Path("files/Data/text.txt"), text));
    ASSERT_TRUE(WriteFile(Path("files/small.bin"), small));
    const ProcessResult zip =
        RunProgram("sh", {"-c", "zip -q -r -D - big.bin Data small.bin | cat > ../streamed.pak"},
                   Path("files"));
    ASSERT_EQ(zip.exitCode, 0) << zip.err.toStdString();

    for (const QString& pak : {QString("zip64.pak"), QString("streamed.pak")}) {
        SCOPED_TRACE(pak.toStdString());
        IArchive* archive = Open(pak);
        ASSERT_NE(archive, nullptr);
        ASSERT_EQ(archive->RemoveFile(Local("big.bin").c_str()), ArchiveResult::Ok);
        ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);
        EXPECT_LT(SizeOf(pak), 100000); // compacted
        ExpectReadsEverywhere(pak, {{"Data/text.txt", {text, 0, 0}}, {"small.bin", {small, 0, 0}}});
    }
}

TEST_F(ArchiveSpace, EntriesReplacedInTheSameUpdateGiveTheirSpaceBack) {
    WritePythonZip(Path("base.pak"), {{"keep.bin", Bytes(3000000, 1, false), false}});
    const qint64 original = SizeOf("base.pak");
    const Stored first{Bytes(1000000, 2, false), kArchiveMethodStore, 0};
    const Stored second{Bytes(1000000, 3, false), kArchiveMethodStore, 0};
    const Stored small{Bytes(100000, 4, false), kArchiveMethodStore, 0};
    const Stored dropped{Bytes(950000, 5, false), kArchiveMethodStore, 0};
    IArchive* archive = Open("base.pak");
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(Put(archive, Local("big.bin"), first), ArchiveResult::Ok);
    ASSERT_EQ(Put(archive, Local("big.bin"), second), ArchiveResult::Ok);
    // Into the first copy's space; the last entry taken back moves the end back.
    ASSERT_EQ(Put(archive, Local("small.bin"), small), ArchiveResult::Ok);
    ASSERT_EQ(Put(archive, Local("dropped.bin"), dropped), ArchiveResult::Ok);
    ASSERT_EQ(archive->RemoveFile(Local("dropped.bin").c_str()), ArchiveResult::Ok);
    ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);

    const auto layout = Layout(Path("base.pak"));
    // Where the old directory began, right after keep.bin.
    EXPECT_EQ(layout.at("small.bin").first, layout.at("keep.bin").first + 30 + 8 + 3000000);
    EXPECT_LT(SizeOf("base.pak"), original + 2 * 1000000 + 1000);
    ExpectReadsEverywhere("base.pak", {{"keep.bin", {Bytes(3000000, 1, false), 0, 0}},
                                       {"big.bin", second},
                                       {"small.bin", small}});
}

} // namespace
