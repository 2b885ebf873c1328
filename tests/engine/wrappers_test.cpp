// The pak wrappers over the real module, in both program forms: reading
// and CRCs of packed files, copies into archives (whole and in pieces),
// removal, creation, and a failed save reported.
#include "engine/EngineBinding.h"
#include "engine/PakWrappers.h"
#include "engine/ScopedArchive.h"
#include "tests/pakmodule/ZipReference.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <zlib.h>

namespace engine {

// Lets GoogleTest print the parameter by name in failure messages; it is found by
// argument-dependent lookup, so it must live in namespace engine.
void PrintTo(ProgramForm form, std::ostream* out) {
    *out << (form == ProgramForm::Installer ? "installer" : "launcher");
}

} // namespace engine

namespace {

using namespace ziptest;
using engine::EngineBinding;
using engine::ProgramForm;

// The wrappers' read block: sizes just below, at and above it test the boundaries between pieces.
constexpr std::size_t kBlock = engine::kPakReadBlock;

// Each test runs once per ProgramForm; the binding is built with the form and initialised in SetUp
// before any test body.
class Wrappers : public testing::TestWithParam<ProgramForm> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(binding_.InitCrySystem());
    }

    QString Path(const QString& relative) const { return folder_.filePath(relative); }

    QTemporaryDir folder_;
    // Members are initialised in declaration order, so the folder exists before the binding is
    // made.
    EngineBinding binding_{PAK_MODULE_FOLDER, GetParam()};
};

// Reference CRC of the whole buffer with zlib from a zero seed, to compare with what the wrappers
// compute.
quint32 Crc(const QByteArray& data) {
    return static_cast<quint32>(crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()),
                                        static_cast<std::size_t>(data.size())));
}

// The member is stored as Data\Level.pak but asked for as data/level.PAK under the launcher
// folder, so lookups must ignore case and slash style and resolve paths from the pak's folder.
TEST_P(Wrappers, ReadPackedFilesBetweenMountAndUnmount) {
    const QByteArray data = TextBytes(300000, 1);
    WritePythonZip(Path("launcher/v1.pak"), {{"Data\\Level.pak", data}});
    const QString pak = Path("launcher/v1.pak");
    const QString file = Path("launcher/data/level.PAK");
    EXPECT_FALSE(engine::FindFileInPak(file));
    ASSERT_TRUE(engine::OpenPack(pak));
    EXPECT_TRUE(engine::FindFileInPak(file));
    EXPECT_EQ(engine::GetFileSizeInPakByPath(file), static_cast<quint64>(data.size()));
    const PakFileHandle handle = engine::OpenFileInPak(file);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(engine::GetFileSizeInPak(handle), static_cast<quint64>(data.size()));
    QByteArray read(data.size(), '\0');
    EXPECT_EQ(engine::ReadFileInPak(handle, read.data(), static_cast<std::size_t>(read.size())),
              static_cast<std::size_t>(data.size()));
    EXPECT_EQ(read, data);
    // A read past the end returns zero bytes.
    EXPECT_EQ(engine::ReadFileInPak(handle, read.data(), 1), 0u);
    engine::CloseFileInPak(handle);
    EXPECT_TRUE(engine::ClosePack(pak));
    // A second unmount of the same pak fails.
    EXPECT_FALSE(engine::ClosePack(pak));
    EXPECT_FALSE(engine::FindFileInPak(file));
    EXPECT_EQ(engine::OpenFileInPak(file), 0u);
}

// The sizes cover empty, one byte and one block minus one, exactly one block, one block plus one,
// and more than two blocks; the flag alternates with the size's parity.
TEST_P(Wrappers, CrcOfPackedFilesInBlocks) {
    const std::vector<std::size_t> sizes = {0,      1,          kBlock - 1,
                                            kBlock, kBlock + 1, 2 * kBlock + 12345};
    std::vector<Member> members;
    for (std::size_t size : sizes)
        members.push_back({std::to_string(size) + ".bin",
                           RandomBytes(size, static_cast<unsigned>(size)), size % 2 == 0});
    WritePythonZip(Path("crc.pak"), members);
    ASSERT_TRUE(engine::OpenPack(Path("crc.pak")));
    for (const Member& member : members) {
        // Seeded with a value no member has, so a CRC that never gets written would fail the
        // comparison.
        quint32 crc = 0xDEADBEEF;
        EXPECT_TRUE(engine::ComputeCrcFileInPak(Path(QString::fromStdString(member.name)), crc))
            << member.name;
        EXPECT_EQ(crc, Crc(member.data)) << member.name;
    }
    // A missing file returns false and leaves the output as it was.
    quint32 untouched = 77;
    EXPECT_FALSE(engine::ComputeCrcFileInPak(Path("missing.bin"), untouched));
    EXPECT_EQ(untouched, 77u);
    EXPECT_TRUE(engine::ClosePack(Path("crc.pak")));
}

// Odd sizes get random bytes and even sizes get text; src/100.bin already exists in base.pak as
// "old", so one copy replaces a member.
TEST_P(Wrappers, UpdateFileCopiesWholeOrInPieces) {
    const std::vector<std::size_t> sizes = {0, 100, kBlock, kBlock + 1, 2 * kBlock + 999};
    std::vector<Member> members;
    for (std::size_t size : sizes)
        members.push_back(
            {"src/" + std::to_string(size) + ".bin",
             size % 2 ? RandomBytes(size, static_cast<unsigned>(size)) : TextBytes(size, 3)});
    WritePythonZip(Path("launcher/v2.pak"), members);
    ASSERT_TRUE(QDir().mkpath(Path("game")));
    WritePythonZip(Path("game/base.pak"), {{"keep.txt", "keep"}, {"src/100.bin", "old"}});

    ASSERT_TRUE(engine::OpenPack(Path("launcher/v2.pak")));
    IArchive* archive = engine::OpenArchive(Path("game/base.pak"), true, false);
    ASSERT_NE(archive, nullptr);
    // keep.txt must survive the copies, and the map entry for src/100.bin is overwritten with the
    // new data.
    std::map<std::string, QByteArray> expected = {{"keep.txt", "keep"}};
    for (const Member& member : members) {
        const QString name = QString::fromStdString(member.name);
        EXPECT_TRUE(
            engine::UpdateFile(archive, Path("launcher/" + name), Path("game/" + name), true))
            << member.name;
        expected[member.name] = member.data;
    }
    // A source missing from the pack and a null archive both fail.
    EXPECT_FALSE(
        engine::UpdateFile(archive, Path("launcher/none.bin"), Path("game/none.bin"), true));
    EXPECT_FALSE(
        engine::UpdateFile(nullptr, Path("launcher/src/100.bin"), Path("game/x.bin"), true));
    // Archive lookups ignore case as well.
    EXPECT_TRUE(engine::FindFileInArchive(archive, Path("game/SRC/100.bin")));
    EXPECT_TRUE(engine::CloseArchive(archive));
    EXPECT_TRUE(engine::ClosePack(Path("launcher/v2.pak")));
    ExpectPythonReads(Path("game/base.pak"), expected);

    // Our own reader gives the same bytes back.
    ASSERT_TRUE(engine::OpenPack(Path("game/base.pak")));
    // Every member is read back through the module and compared by CRC.
    for (const auto& [name, data] : expected) {
        quint32 crc = 0;
        EXPECT_TRUE(engine::ComputeCrcFileInPak(Path("game/" + QString::fromStdString(name)), crc));
        EXPECT_EQ(crc, Crc(data)) << name;
    }
    EXPECT_TRUE(engine::ClosePack(Path("game/base.pak")));
}

// Removal ignores case and counts a file the archive never held as gone; a null archive answers
// false for both lookup and removal.
TEST_P(Wrappers, RemoveFileAnswersWhetherTheFileIsGone) {
    WritePythonZip(Path("base.pak"), {{"a.txt", "a"}, {"b.txt", "b"}});
    IArchive* archive = engine::OpenArchive(Path("base.pak"), true, false);
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(engine::RemoveFile(archive, Path("A.TXT")));
    EXPECT_FALSE(engine::FindFileInArchive(archive, Path("a.txt")));
    EXPECT_TRUE(engine::RemoveFile(archive, Path("never.txt"))); // not held: nothing to remove
    EXPECT_FALSE(engine::FindFileInArchive(nullptr, Path("b.txt")));
    EXPECT_FALSE(engine::RemoveFile(nullptr, Path("b.txt")));
    EXPECT_TRUE(engine::CloseArchive(archive));
    ExpectPythonReads(Path("base.pak"), {{"b.txt", "b"}});
}

// Without the create flag, a missing archive gives Missing and no file; with it, an empty zip
// appears; a file that is not a zip gives NotAnArchive even with the flag.
TEST_P(Wrappers, OnlyTheCreateFlagMakesAMissingArchive) {
    ArchiveOpenError error = ArchiveOpenError::None;
    EXPECT_EQ(engine::OpenArchive(Path("a.pak"), false, false, &error), nullptr);
    EXPECT_EQ(error, ArchiveOpenError::Missing);
    EXPECT_FALSE(QFileInfo::exists(Path("a.pak")));
    IArchive* archive = engine::OpenArchive(Path("a.pak"), true, false, &error);
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(engine::CloseArchive(archive));
    ExpectPythonReads(Path("a.pak"), {});

    ASSERT_TRUE(WriteFile(Path("text.pak"), "no zip"));
    EXPECT_EQ(engine::OpenArchive(Path("text.pak"), true, false, &error), nullptr);
    EXPECT_EQ(error, ArchiveOpenError::NotAnArchive);
}

// After a copy, the file-size limit is set to the archive's current size so the save cannot grow
// it, and SIGXFSZ is ignored so the write fails with an error instead of killing the process.
TEST_P(Wrappers, CloseArchiveReportsChangesThatCouldNotBeSaved) {
    WritePythonZip(Path("launcher/v.pak"), {{"new.bin", RandomBytes(40000, 1)}});
    WritePythonZip(Path("base.pak"), {{"old.txt", "old"}});
    ASSERT_TRUE(engine::OpenPack(Path("launcher/v.pak")));
    IArchive* archive = engine::OpenArchive(Path("base.pak"), true, false);
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(engine::UpdateFile(archive, Path("launcher/new.bin"), Path("new.bin"), true));
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = static_cast<rlim_t>(QFileInfo(Path("base.pak")).size());
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The limit and the signal handler are restored right after the close, before any expectation,
    // so a failure cannot leave them in force.
    const bool closed = engine::CloseArchive(archive);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(closed);
    // The failed save leaves the archive on disk with its old member only.
    ExpectPythonReads(Path("base.pak"), {{"old.txt", "old"}});
}

// A ScopedArchive saves on Close and then holds nothing, so a second Close fails; after a move the
// source is empty and the destination saves when it goes out of scope.
TEST_P(Wrappers, ScopedArchiveSavesWhenClosedOrGone) {
    WritePythonZip(Path("launcher/v.pak"), {{"a.txt", "a"}, {"b.txt", "b"}});
    ASSERT_TRUE(engine::OpenPack(Path("launcher/v.pak")));
    {
        engine::ScopedArchive archive(engine::OpenArchive(Path("one.pak"), true, false));
        ASSERT_TRUE(archive);
        EXPECT_TRUE(engine::UpdateFile(archive.Get(), Path("launcher/a.txt"), Path("a.txt"), true));
        EXPECT_TRUE(archive.Close());
        EXPECT_FALSE(archive);
        EXPECT_FALSE(archive.Close()); // nothing left to close
    }
    {
        engine::ScopedArchive archive(engine::OpenArchive(Path("two.pak"), true, false));
        ASSERT_TRUE(archive);
        EXPECT_TRUE(engine::UpdateFile(archive.Get(), Path("launcher/b.txt"), Path("b.txt"), true));
        engine::ScopedArchive moved = std::move(archive);
        EXPECT_FALSE(archive);
    } // saved when the holder goes
    EXPECT_TRUE(engine::ClosePack(Path("launcher/v.pak")));
    ExpectPythonReads(Path("one.pak"), {{"a.txt", "a"}});
    ExpectPythonReads(Path("two.pak"), {{"b.txt", "b"}});
}

// Runs every test for both forms, named Installer and Launcher in the test list.
INSTANTIATE_TEST_SUITE_P(Forms, Wrappers,
                         testing::Values(ProgramForm::Installer, ProgramForm::Launcher),
                         [](const testing::TestParamInfo<ProgramForm>& info) {
                             return info.param == ProgramForm::Installer ? "Installer" : "Launcher";
                         });

} // namespace
