// The module on file systems whose locks are not the local ones: a stand-in
// for their flock (tests/support/FlockStandIn.cpp) is preloaded into the
// helper processes that update and mount a pak, and this process reads the
// result with the real one. On NFS, which grants an exclusive lock only on a
// descriptor open for writing, the next open still undoes a stopped update
// and drops a stopped compaction's copy; on a file system without locks,
// archives are made, updated, compacted, undone and mounted unlocked, and
// the log says so once.
#include "tests/pakmodule/ArchiveCrashTest.h"
#include "tests/pakmodule/UpdateChild.h"
#include "tests/pakmodule/ZipReference.h"
#include "tests/support/FlockStandIn.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace {

using namespace ziptest;

constexpr char kUnlockedNotice[] = "keeps no file locks";

// The changes the helper makes: those of ArchiveCrashTest to the Python
// archive; a removal of most of it, after which the commit compacts it; or
// a new archive.
enum class Change { Update, Compaction, NewArchive };

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class FileSystemLocksTest : public ArchiveCrashTest {
protected:
    QStringList Commands(Change change) const {
        switch (change) {
        case Change::Update:
            return UpdateCommands();
        case Change::Compaction:
            return CompactionCommands();
        case Change::NewArchive:
            break;
        }
        return {"open",
                "put",
                "Data/new.txt",
                Path("sources/new.txt"),
                "stream",
                "Big/stream.bin",
                Path("sources/stream.bin"),
                "release"};
    }

    Content After(Change change) const {
        switch (change) {
        case Change::Update:
            return Updated();
        case Change::Compaction: {
            Content content = Original();
            content.erase("keep.bin");
            content.erase("Levels/town.lvl");
            content["Data/new.txt"] = added_;
            return content;
        }
        case Change::NewArchive:
            break;
        }
        return {{"Data/new.txt", added_}, {"Big/stream.bin", streamed_}};
    }

    // Runs the helper under the stand-in's `mode`, its errors kept.
    ChildEnd Run(const std::string& mode, const QString& pak, const QStringList& commands) {
        return RunUpdateChild(
            ChildSetting{{}, flockstandin::Environment(mode), Local("errors.txt")}, pak, commands);
    }

    void ExpectNothingLeftBeside(const QString& pak) {
        EXPECT_FALSE(QFile::exists(Journal(pak)));
        EXPECT_FALSE(QFile::exists(pak + ".compact"));
    }
};

// What the archive holds once the next open has dealt with the stopped update.
enum class Found { Before, After, Nothing };

struct NfsCase {
    const char* name;
    const char* killAt;
    Change change;
    Reopen reopen;
    Found found;
};

const NfsCase kNfsCases[] = {
    {"UndoneForAReader", "directory-synced", Change::Update, Reopen::Mount, Found::Before},
    {"UndoneForAnUpdater", "directory-synced", Change::Update, Reopen::Update, Found::Before},
    {"UndoneFromItsFirstBytes", "entry", Change::Update, Reopen::Mount, Found::Before},
    {"CommittedJournalDropped", "journal-cleared", Change::Update, Reopen::Mount, Found::After},
    {"CompactedCopyDroppedByAReader", "compact-synced", Change::Compaction, Reopen::Mount,
     Found::After},
    {"CompactedCopyDroppedByAnUpdater", "compact-copy", Change::Compaction, Reopen::Update,
     Found::After},
    {"NewArchiveDropped", "created-staged", Change::NewArchive, Reopen::Mount, Found::Nothing},
};

void PrintTo(const NfsCase& c, std::ostream* out) {
    *out << c.name;
}

class OnNfs : public FileSystemLocksTest, public testing::WithParamInterface<NfsCase> {};

TEST_P(OnNfs, TheNextOpenCleansUpAfterAStoppedUpdate) {
    const NfsCase& c = GetParam();
    const QString pak = Path("game/base.pak");
    const QByteArray before = c.change == Change::NewArchive ? QByteArray() : WriteOriginal(pak);
    ExpectKilled(c.killAt, pak, Commands(c.change), flockstandin::Environment("nfs"));

    const ChildEnd reopened =
        Run("nfs", pak,
            c.reopen == Reopen::Mount ? QStringList{"mount"} : QStringList{"open", "release"});
    EXPECT_EQ(reopened.exitCode, c.found == Found::Nothing ? 2 : 0) << reopened.errors;
    ExpectNothingLeftBeside(pak);
    if (c.found == Found::Before) {
        EXPECT_EQ(ReadFile(pak), before);
        ExpectReads(pak, Original());
    } else if (c.found == Found::After) {
        ExpectReads(pak, After(c.change));
    } else {
        EXPECT_FALSE(QFile::exists(pak));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OnNfs, testing::ValuesIn(kNfsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file system without locks: flock fails with ENOLCK (an NFS mount without
// its lock service) or EOPNOTSUPP.
struct UnlockedCase {
    const char* name;
    Change change;
    const char* killAt; // the update is killed there and the archive mounted afterwards;
                        // otherwise the helper mounts it after its changes
};

const UnlockedCase kUnlockedCases[] = {
    {"Made", Change::NewArchive, nullptr},
    {"Updated", Change::Update, nullptr},
    {"Compacted", Change::Compaction, nullptr},
    {"Undone", Change::Update, "directory-synced"},
};

void PrintTo(const UnlockedCase& c, std::ostream* out) {
    *out << c.name;
}

class WithoutLocks : public FileSystemLocksTest,
                     public testing::WithParamInterface<std::tuple<const char*, UnlockedCase>> {};

TEST_P(WithoutLocks, ArchivesAreChangedAndMountedUnlocked) {
    const auto& [mode, c] = GetParam();
    const QString pak = Path("game/base.pak");
    const QByteArray before = c.change == Change::NewArchive ? QByteArray() : WriteOriginal(pak);

    ChildEnd end;
    if (c.killAt != nullptr) {
        ExpectKilled(c.killAt, pak, Commands(c.change), flockstandin::Environment(mode));
        end = Run(mode, pak, {"mount"});
    } else {
        end = Run(mode, pak, Commands(c.change) + QStringList{"mount"});
    }
    EXPECT_EQ(end.exitCode, 0) << end.errors;
    EXPECT_EQ(Count(end.errors, kUnlockedNotice), 1) << end.errors;
    ExpectNothingLeftBeside(pak);
    if (c.killAt != nullptr) {
        EXPECT_EQ(ReadFile(pak), before);
        ExpectReads(pak, Original());
        return;
    }
    if (c.change == Change::Compaction) {
        EXPECT_LT(QFileInfo(pak).size() * 2, before.size());
    }
    ExpectReads(pak, After(c.change));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, WithoutLocks,
                         testing::Combine(testing::Values("enolck", "eopnotsupp"),
                                          testing::ValuesIn(kUnlockedCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
