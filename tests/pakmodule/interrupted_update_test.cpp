// Archive updates stopped halfway: a helper process changes a pak through
// the crash-point copy of the module and is killed with SIGKILL at a named
// place. The next open by the module leaves the archive exactly as it was
// before the update (or as committed, once the commit had finished), read
// back by Python's zipfile and by our reader, and no journal stays behind.
// Stopped instead, it lets another program take the archive's name halfway.
#include "tests/pakmodule/ArchiveCrashTest.h"
#include "tests/pakmodule/UpdateChild.h"
#include "tests/pakmodule/ZipReference.h"

#include "pakmodule/IArchive.h"
#include "worker/ArchiveFiles.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace ziptest;

enum class Outcome { Before, After };

struct KillPoint {
    const char* at;
    bool archiveWritten; // whether the archive was changed when the process died
    Outcome outcome;
};

const KillPoint kKillPoints[] = {
    {"journal", false, Outcome::Before},         // the journal half written
    {"journal-synced", false, Outcome::Before},  // the journal complete, nothing else
    {"entry", true, Outcome::Before},            // the replaced file's first bytes
    {"entry@5", true, Outcome::Before},          // in the middle of the streamed file
    {"directory", true, Outcome::Before},        // the new directory half written
    {"directory-synced", true, Outcome::Before}, // the new directory synced, no commit yet
    {"journal-cleared", true, Outcome::After},   // committed, the journal not yet removed
};

void PrintTo(const KillPoint& point, std::ostream* out) {
    *out << point.at;
}

class KilledUpdate : public ArchiveCrashTest,
                     public testing::WithParamInterface<std::tuple<KillPoint, Reopen>> {};

TEST_P(KilledUpdate, LeavesTheArchiveAsBeforeOrAsCommitted) {
    const auto [point, reopen] = GetParam();
    const QString pak = Path("game/base.pak");
    const QByteArray before = WriteOriginal(pak);

    ExpectKilled(point.at, pak, UpdateCommands());
    EXPECT_TRUE(QFile::exists(Journal(pak)));
    EXPECT_EQ(ReadFile(pak) != before, point.archiveWritten);

    OpenAgain(reopen, pak);
    EXPECT_FALSE(QFile::exists(Journal(pak)));
    if (point.outcome == Outcome::Before) {
        EXPECT_EQ(ReadFile(pak), before);
        ExpectReads(pak, Original());
    } else {
        ExpectReads(pak, Updated());
    }
}

INSTANTIATE_TEST_SUITE_P(Points, KilledUpdate,
                         testing::Combine(testing::ValuesIn(kKillPoints),
                                          testing::Values(Reopen::Mount, Reopen::Update)),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).at;
                             for (char& c : name)
                                 if (c == '-' || c == '@')
                                     c = '_';
                             return name + (std::get<1>(info.param) == Reopen::Mount ? "_mounted"
                                                                                     : "_updated");
                         });

// An update into the space that an earlier update freed, killed before its
// commit: the archive reads as it did before.
TEST_F(ArchiveCrashTest, AKilledUpdateIntoFreedSpaceIsUndone) {
    const QByteArray small = RandomBytes(2000, 8);
    ASSERT_TRUE(WriteFile(Path("sources/small.bin"), small));
    for (const char* at : {"entry", "directory", "directory-synced"}) {
        SCOPED_TRACE(at);
        const QString pak = Path(QStringLiteral("game/freed-%1.pak").arg(at));
        WriteOriginal(pak);
        ASSERT_EQ(
            RunUpdateChild("", pak, {"open", "remove", "Data/remove.txt", "release"}).exitCode, 0);
        Content before = Original();
        before.erase("Data/remove.txt");
        const qint64 size = QFileInfo(pak).size();

        ExpectKilled(at, pak,
                     {"open", "put", "Data/small.bin", Path("sources/small.bin"), "release"});
        // The new entry went into the freed space at the start of the file.
        EXPECT_LT(QFileInfo(pak).size(), size + small.size()) << "written at the end";
        OpenAgain(Reopen::Mount, pak);
        EXPECT_FALSE(QFile::exists(Journal(pak)));
        ExpectReads(pak, before);
        const ProcessResult unzip = RunProgram("unzip", {"-tq", pak});
        EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString();
    }
}

// Space freed right before the directory is not reused by the next update:
// those bytes tell the journal's archive, and a change to them would keep a
// killed update from being undone.
TEST_F(ArchiveCrashTest, TheBytesBeforeTheDirectoryAreLeftForTheJournal) {
    const QString pak = Path("game/guard.pak");
    const QByteArray first = RandomBytes(100000, 10);
    WritePythonZip(pak, {{"a.bin", first, false}, {"z.bin", RandomBytes(20000, 11), false}});
    ASSERT_EQ(RunUpdateChild("", pak, {"open", "remove", "z.bin", "release"}).exitCode, 0);
    ASSERT_TRUE(WriteFile(Path("sources/small.bin"), RandomBytes(2000, 12)));

    ExpectKilled("directory", pak,
                 {"open", "put", "Data/small.bin", Path("sources/small.bin"), "release"});
    OpenAgain(Reopen::Mount, pak);
    EXPECT_FALSE(QFile::exists(Journal(pak)));
    ExpectReads(pak, {{"a.bin", first}});
}

// A commit that leaves most of the archive unused compacts it; killed at any
// point of the compaction, the next open finds one whole archive: the one
// committed (not compacted) or the compacted one, and no copy beside it.
TEST_F(ArchiveCrashTest, AKilledCompactionLeavesOneWholeArchive) {
    const struct {
        const char* at;
        bool replaced; // whether the compacted copy had taken the archive's place
    } points[] = {
        {"compact-copy", false},      // the copy half written
        {"compact-copy@2", false},    // a later run of entries
        {"compact-directory", false}, // the copy's directory half written
        {"compact-synced", false},    // the copy complete and synced
        {"compact-renamed", true},    // in place, its folder not yet synced
    };
    const QStringList commands = CompactionCommands();
    Content after = Original();
    after.erase("keep.bin");
    after.erase("Levels/town.lvl");
    after["Data/new.txt"] = added_;
    for (const auto& point : points) {
        for (const Reopen reopen : {Reopen::Mount, Reopen::Update}) {
            SCOPED_TRACE(point.at);
            SCOPED_TRACE(reopen == Reopen::Mount ? "mounted" : "opened for changes");
            const QString pak = Path(QStringLiteral("game/compact-%1-%2.pak")
                                         .arg(point.at)
                                         .arg(reopen == Reopen::Mount ? "m" : "u"));
            const qint64 original = WriteOriginal(pak).size();
            ExpectKilled(point.at, pak, commands);
            EXPECT_FALSE(QFile::exists(Journal(pak))); // committed before the compaction
            EXPECT_EQ(QFile::exists(pak + ".compact"), !point.replaced);

            OpenAgain(reopen, pak);
            EXPECT_FALSE(QFile::exists(pak + ".compact"));
            EXPECT_FALSE(QFile::exists(Journal(pak)));
            const qint64 size = QFileInfo(pak).size();
            if (point.replaced)
                EXPECT_LT(size * 2, original);
            else
                EXPECT_GE(size, original);
            ExpectReads(pak, after);
            const ProcessResult unzip = RunProgram("unzip", {"-tq", pak});
            EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString();
        }
    }
}

// A player's pak kept on another disk: "game/data.pak" is a link to
// "otherdisk/data.pak". A compaction through the link writes the compacted
// archive where the link points, beside the archive, and the link stays;
// killed before its rename, it leaves its copy there, which the next open
// through the link removes. The helper runs as the player: root's updates
// refuse a link in the archive's place, and leave link and archive alone.
TEST_F(ArchiveCrashTest, ACompactionThroughALinkReplacesTheArchiveWhereTheLinkPoints) {
    const struct {
        const char* label;
        const char* at; // the helper is killed there; nullptr: it runs to its end
        bool replaced;  // whether the compacted copy had taken the archive's place
    } cases[] = {
        {"whole", nullptr, true},
        {"killed with the copy synced", "compact-synced", false},
        {"killed once renamed", "compact-renamed", true},
    };
    const bool root = ::geteuid() == 0;
    const QStringList commands = CompactionCommands();
    Content after = Original();
    after.erase("keep.bin");
    after.erase("Levels/town.lvl");
    after["Data/new.txt"] = added_;
    ASSERT_TRUE(QDir().mkpath(Path("otherdisk")));
    if (root) {
        for (const QString& owned : {Path(""), Path("game"), Path("otherdisk"), Path("sources")})
            ASSERT_EQ(::chown(owned.toLocal8Bit().constData(), kPlayerId, kPlayerId), 0);
    }
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString archive = Path(QStringLiteral("otherdisk/data%1.pak").arg(index));
        const QString link = Path(QStringLiteral("game/data%1.pak").arg(index++));
        const qint64 original = WriteOriginal(archive).size();
        ASSERT_TRUE(QFile::link(archive, link));
        if (root) {
            ASSERT_EQ(::chown(archive.toLocal8Bit().constData(), kPlayerId, kPlayerId), 0);
        }

        const ChildEnd end =
            RunUpdateChild(ChildSetting{c.at ? c.at : "", {}, {}, true}, link, commands);
        if (c.at != nullptr) {
            EXPECT_EQ(end.signal, SIGKILL) << c.at << " not reached; exit code " << end.exitCode;
            EXPECT_EQ(QFile::exists(archive + ".compact"), !c.replaced);
            const ChildEnd reopened =
                RunUpdateChild(ChildSetting{"", {}, {}, true}, link, QStringList{"mount"});
            EXPECT_EQ(reopened.exitCode, 0);
        } else {
            EXPECT_EQ(end.exitCode, 0);
        }

        EXPECT_EQ(QFileInfo(link).symLinkTarget().toStdString(), archive.toStdString());
        EXPECT_FALSE(QFile::exists(archive + ".compact"));
        EXPECT_FALSE(QFileInfo::exists(link + ".compact") ||
                     QFileInfo(link + ".compact").isSymLink());
        const qint64 size = QFileInfo(archive).size();
        if (c.replaced)
            EXPECT_LT(size * 2, original);
        else
            EXPECT_GE(size, original);
        ExpectReads(archive, after);
    }

    if (root) {
        SCOPED_TRACE("root");
        const QString archive = Path("otherdisk/root.pak");
        const QString link = Path("game/root.pak");
        const QByteArray before = WriteOriginal(archive);
        ASSERT_TRUE(QFile::link(archive, link));
        EXPECT_EQ(RunUpdateChild("", link, commands).exitCode, 2);
        EXPECT_EQ(QFileInfo(link).symLinkTarget().toStdString(), archive.toStdString());
        EXPECT_EQ(ReadFile(archive), before);
        EXPECT_FALSE(QFile::exists(archive + ".compact"));
        EXPECT_FALSE(QFile::exists(link + ".compact"));
    }
}

// Another program takes the archive's name while a compaction runs: it
// renames a file of its own over the archive, or removes it. The compaction
// does not put its copy in that name's place: it says so, drops the copy, and
// the name stays as the other program left it.
TEST_F(ArchiveCrashTest, ACompactionLeavesANameThatAnotherProgramTook) {
    enum class Taken { Replaced, Removed };
    const struct {
        const char* label;
        Taken taken;
    } cases[] = {
        {"replaced", Taken::Replaced},
        {"removed", Taken::Removed},
    };
    const QStringList commands = CompactionCommands();
    const QByteArray other = "a file of another program";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString pak = Path(QStringLiteral("game/taken-%1.pak").arg(c.label));
        WriteOriginal(pak);
        const ChildSetting setting{{},
                                   {"PAKMODULE_STOP_AT=compact-synced"},
                                   Local(QStringLiteral("taken-%1.log").arg(c.label))};
        const pid_t child = StartUpdateChild(setting, pak, commands);
        ASSERT_GT(child, 0);
        const auto endChild = qScopeGuard([&] {
            if (::kill(child, SIGKILL) == 0)
                WaitForUpdateChild(child, setting);
        });
        bool stopped = false;
        const ChildEnd early = WaitForUpdateChild(child, setting, true, &stopped);
        ASSERT_TRUE(stopped) << "the compaction was not reached; exit code " << early.exitCode
                             << early.errors;
        ASSERT_TRUE(QFile::exists(pak + ".compact"));

        if (c.taken == Taken::Replaced) {
            const QString replacing = Path("replacing.tmp");
            ASSERT_TRUE(WriteFile(replacing, other));
            ASSERT_EQ(
                std::rename(replacing.toLocal8Bit().constData(), pak.toLocal8Bit().constData()), 0);
        } else {
            ASSERT_TRUE(QFile::remove(pak));
        }
        ASSERT_EQ(::kill(child, SIGCONT), 0);
        const ChildEnd end = WaitForUpdateChild(child, setting);
        // The update itself was committed before the compaction began.
        EXPECT_EQ(end.exitCode, 0) << end.errors;

        if (c.taken == Taken::Replaced)
            EXPECT_EQ(ReadFile(pak), other);
        else
            EXPECT_FALSE(QFile::exists(pak));
        EXPECT_FALSE(QFile::exists(pak + ".compact"));
        EXPECT_NE(end.errors.find("removed or replaced by another program"), std::string::npos)
            << end.errors;
    }
}

TEST_F(ArchiveCrashTest, AnUndoKilledHalfwayIsDoneAgain) {
    const QString pak = Path("game/base.pak");
    const QByteArray before = WriteOriginal(pak);
    ExpectKilled("entry@2", pak, UpdateCommands());
    ExpectKilled("restore", pak, {"mount"});
    EXPECT_TRUE(QFile::exists(Journal(pak)));
    EXPECT_NE(ReadFile(pak), before);

    OpenAgain(Reopen::Mount, pak);
    EXPECT_FALSE(QFile::exists(Journal(pak)));
    EXPECT_EQ(ReadFile(pak), before);
}

TEST_F(ArchiveCrashTest, ANewArchiveIsThereEmptyOrNotAtAll) {
    enum class State { Absent, Empty, Committed };
    const struct {
        const char* at;
        State state;
    } cases[] = {
        {"created-staged", State::Absent}, // written under the journal's name only
        {"entry", State::Empty},
        {"directory-synced", State::Empty},
        {"journal-cleared", State::Committed},
    };
    QStringList commands{"open"};
    commands << "put"
             << "Data/new.txt" << Path("sources/new.txt");
    commands << "stream"
             << "Big/stream.bin" << Path("sources/stream.bin");
    commands << "release";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        const QString pak = Path(QStringLiteral("game/new-%1.pak").arg(c.at));
        ExpectKilled(c.at, pak, commands);
        EXPECT_TRUE(QFile::exists(Journal(pak)));

        const bool mounted = pak_->MountPak(pak.toStdString().c_str(), kPakMountFlags, 0);
        EXPECT_EQ(mounted, c.state != State::Absent);
        pak_->UnmountPak(pak.toStdString().c_str(), kPakMountFlags);
        EXPECT_FALSE(QFile::exists(Journal(pak)));
        if (c.state == State::Absent)
            EXPECT_FALSE(QFile::exists(pak));
        else if (c.state == State::Empty)
            ExpectReads(pak, {});
        else
            ExpectReads(pak, {{"Data/new.txt", added_}, {"Big/stream.bin", streamed_}});
    }
}

TEST_F(ArchiveCrashTest, ARunningUpdateIsNeitherUndoneNorJoined) {
    const QString pak = Path("game/base.pak");
    WriteOriginal(pak);
    const std::string path = pak.toStdString();
    IArchive* archive = pak_->OpenArchive(path.c_str(), kArchiveRelativePaths, nullptr);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(archive->UpdateFile(Path("game/Data/new.txt").toStdString().c_str(),
                                  added_.constData(), static_cast<std::uint64_t>(added_.size()),
                                  kArchiveMethodDeflate, 2),
              ArchiveResult::Ok);
    ASSERT_TRUE(QFile::exists(Journal(pak)));

    // Another process and this one: a second updater is refused, a reader
    // leaves the update alone.
    EXPECT_EQ(RunUpdateChild("", pak, {"open"}).exitCode, 2);
    ArchiveOpenError error = ArchiveOpenError::None;
    EXPECT_EQ(pak_->OpenArchive(path.c_str(), kArchiveRelativePaths, &error), nullptr);
    EXPECT_EQ(error, ArchiveOpenError::Unreadable);
    RunUpdateChild("", pak, {"mount"});
    if (pak_->MountPak(path.c_str(), kPakMountFlags, 0))
        pak_->UnmountPak(path.c_str(), kPakMountFlags);
    EXPECT_TRUE(QFile::exists(Journal(pak)));

    ASSERT_EQ(archive->Release(1), ArchiveResult::Ok);
    EXPECT_FALSE(QFile::exists(Journal(pak)));
    Content expected = Original();
    expected["Data/new.txt"] = added_;
    ExpectReads(pak, expected);
}

TEST_F(ArchiveCrashTest, AJournalOfAnotherArchiveIsNotApplied) {
    const QString pak = Path("game/base.pak");
    WriteOriginal(pak);
    ExpectKilled("entry", pak, UpdateCommands());
    ASSERT_TRUE(QFile::exists(Journal(pak)));

    // The broken pak is written anew by another program before the module
    // opens it again.
    WritePythonZip(pak, {{"other.txt", TextBytes(70000, 9)}});
    const QByteArray replacement = ReadFile(pak);
    OpenAgain(Reopen::Update, pak);
    EXPECT_FALSE(QFile::exists(Journal(pak)));
    EXPECT_EQ(ReadFile(pak), replacement);
}

TEST_F(ArchiveCrashTest, JournalsAreNeverListedAsPakParts) {
    const QString base = Path("game/base.pak");
    const QString part1 = Path("game/base__1.pak");
    WriteOriginal(base);
    WriteOriginal(part1);
    ExpectKilled("entry", part1, UpdateCommands());
    ExpectKilled("created-staged", Path("game/base__2.pak"), {"open"});
    ASSERT_TRUE(QFile::exists(Journal(part1)));
    ASSERT_TRUE(QFile::exists(Journal(Path("game/base__2.pak"))));

    QStringList listed;
    for (const QFileInfo& file : util::FindFiles(QFileInfo(base)))
        listed << file.fileName();
    EXPECT_EQ(listed, QStringList({"base.pak", "base__1.pak"}));

    OpenAgain(Reopen::Mount, part1);
    EXPECT_FALSE(pak_->MountPak(Path("game/base__2.pak").toStdString().c_str(), kPakMountFlags, 0));
    EXPECT_FALSE(QFile::exists(Journal(part1)));
    EXPECT_FALSE(QFile::exists(Journal(Path("game/base__2.pak"))));
}

} // namespace
