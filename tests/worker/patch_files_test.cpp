// A version step applied to plain files: each target written anew out of the
// version archive that holds it, failures that end the step without a line,
// the byte total of the remaining-time estimate, and an abort in either phase.
#include "PatchTestSupport.h"

#include "worker/MessageTable.h"
#include "worker/TransferTexts.h"

#include <optional>

namespace {

using namespace pakpatch_test;
using lists::FileAction;

// Three bytes more than one read buffer, so copying this file needs a second, short read.
constexpr qsizetype kBigFile = LauncherThread::kReadBufferSize + 3;

class PatchFilesTest : public PakStepTest {
protected:
    // Source files named in the list entries live under launcher/; Game is the folder where the
    // game's pak files are written.
    QString Launcher(const QString& name = {}) const {
        return folder.FilePath(QStringLiteral("launcher/") + name);
    }
    QString Game() const { return folder.FilePath(QStringLiteral("game/")); }
    // The source path is under launcher/ and the target is the same relative name in the folder
    // root.
    lists::UpdateFileEntry Entry(FileAction action, const QString& name) const {
        return {action, 0, Launcher() + name, folder.Path() + u'/' + name};
    }

    // Runs RunPatch through RunStep and keeps its result. whileRunning is handed to RunStep so a
    // test can act while the step is running.
    bool Patch(const QStringList& archives, lists::UpdateFileQueue& files, lists::PakPatchMap& paks,
               qint64* totalBytes = nullptr, bool full = false,
               const std::function<void()>& whileRunning = {}) {
        bool ok = false;
        RunStep(
            [&](StepWorker& w) {
                ok = w.RunPatch(archives, Game(), files, paks, totalBytes, full);
            },
            whileRunning);
        return ok;
    }
};

TEST_F(PatchFilesTest, PlainFilesAreWrittenAnewOutOfTheArchiveThatHoldsThem) {
    QByteArray big(kBigFile, '\0');
    // The bytes follow i*7 % 251, so a chunk written at the wrong offset or repeated shows up as a
    // mismatch.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 % 251);
    struct Case {
        const char* name;
        FileAction action;
        int archive;        // which version archive holds it; -1 none
        QByteArray content; // in the archive
        const char* before; // on disk before the step; null: missing
    };
    // The files are spread over three archives, and the last Add is in archive 0 again, after
    // files from later archives. The cases also cover a file emptied by its update and a deletion
    // whose target never existed.
    const Case cases[] = {
        {"readme.txt", FileAction::Add, 0, "new readme", nullptr},
        {"Bin32/client.dll", FileAction::Mod, 0, "patched client", "old client"},
        {"data/empty.cfg", FileAction::Mod, 1, "", "stale settings"},
        {"big.bin", FileAction::Add, 1, big, nullptr},
        {"only/in/third.txt", FileAction::Mod, 2, "third", "old third"},
        {"back/in/first.txt", FileAction::Add, 0, "first again", nullptr},
        {"obsolete.txt", FileAction::Del, -1, {}, "obsolete"},
        {"never/there.txt", FileAction::Del, -1, {}, nullptr},
    };
    std::map<QString, QByteArray> archives[3];
    lists::UpdateFileQueue files;
    for (const Case& c : cases) {
        // Deletions have no archive; they need only their entry in the queue.
        if (c.archive >= 0)
            archives[c.archive][c.name] = c.content;
        if (c.before)
            WriteFile(folder.FilePath(c.name), c.before);
        files.push_back(Entry(c.action, c.name));
    }
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << Launcher(QStringLiteral("v%1.pak").arg(i + 1));
        MakePak(paths.back(), archives[i]);
    }
    lists::PakPatchMap paks;

    EXPECT_TRUE(Patch(paths, files, paks));

    // Each handled entry is taken off the queue, so a complete step leaves it empty.
    EXPECT_TRUE(files.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.action == FileAction::Del) {
            EXPECT_FALSE(QFileInfo::exists(folder.FilePath(c.name)));
        } else {
            EXPECT_EQ(ReadFile(folder.FilePath(c.name)), c.content);
        }
        // No archive may remain mounted under a source path once the step has ended.
        EXPECT_FALSE(Mounted(Launcher(c.name)));
    }
    const int total = static_cast<int>(std::size(cases));
    ASSERT_FALSE(record.counts.empty());
    // The count runs from (0, 8) to (8, 8), counting every entry, deletions included.
    EXPECT_EQ(record.counts.front(), std::make_pair(0, total));
    EXPECT_EQ(record.counts.back(), std::make_pair(total, total));
    EXPECT_TRUE(record.errors.empty());
}

TEST_F(PatchFilesTest, FailuresEndTheStepWithoutALineAndLeaveNothingMounted) {
    MakePak(Launcher("v1.pak"), {{"readme.txt", "readme"}, {"game/objects/a.txt", "a"}});
    WriteFile(Launcher("broken.pak"), "this is no zip archive");
    // readme.txt exists in v1, so when v1 mounts the first entry succeeds and the second decides
    // the failure.
    const auto plain = [&](const char* name) {
        return lists::UpdateFileQueue{Entry(FileAction::Add, "readme.txt"),
                                      Entry(FileAction::Add, name)};
    };
    const auto packed = [&](const char* name) {
        lists::PakPatchMap paks;
        paks[QStringLiteral("data.pak")] = {
            FileAction::Add,
            {Entry(FileAction::Add, "game/objects/a.txt"), Entry(FileAction::Add, name)}};
        return paks;
    };
    struct Case {
        const char* label;
        QStringList archives;
        lists::UpdateFileQueue files;
        lists::PakPatchMap paks;
        size_t filesLeft;
        size_t packedLeft; // file entries left in the pak entry
        QString reason;    // the log line that gives the reason
    };
    // A missing or broken first archive leaves both entries. When the archive mounts, readme.txt
    // is written first, so one entry is left.
    const Case cases[] = {
        {"no archives", {}, plain("readme.txt"), {}, 2, 0, "the step has no version archives"},
        {"first archive missing",
         {Launcher("missing.pak")},
         plain("readme.txt"),
         {},
         2,
         0,
         QStringLiteral("the version archive \"%1\" cannot be mounted")
             .arg(Launcher("missing.pak"))},
        {"first archive no zip",
         {Launcher("broken.pak")},
         plain("readme.txt"),
         {},
         2,
         0,
         QStringLiteral("the version archive \"%1\" cannot be mounted")
             .arg(Launcher("broken.pak"))},
        {"plain file in no archive",
         {Launcher("v1.pak")},
         plain("ghost.txt"),
         {},
         1,
         0,
         QStringLiteral("no version archive holds \"%1\"").arg(Launcher("ghost.txt"))},
        {"packed file in no archive",
         {Launcher("v1.pak")},
         {},
         packed("game/objects/ghost.txt"),
         0,
         1,
         QStringLiteral("no version archive holds \"%1\"").arg(Launcher("game/objects/ghost.txt"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        record.errors.clear();
        lists::UpdateFileQueue files = c.files;
        lists::PakPatchMap paks = c.paks;
        // The step fails without an error signal or an "[Error]" line. Its reason only ends the
        // last log line, after "RunPatch: ".
        EXPECT_FALSE(Patch(c.archives, files, paks));
        EXPECT_EQ(files.size(), c.filesLeft);
        EXPECT_EQ(paks.empty() ? 0u : paks.begin()->second.files.size(), c.packedLeft);
        EXPECT_TRUE(record.errors.empty());
        EXPECT_FALSE(LogHasErrorLine());
        // The reason is a plain log line, so a later error's report carries it.
        ASSERT_FALSE(worker.Log().Lines().isEmpty());
        EXPECT_TRUE(worker.Log().Lines().last().endsWith(QStringLiteral("RunPatch: ") + c.reason))
            << worker.Log().Lines().last().toStdString();
        EXPECT_FALSE(Mounted(Launcher("readme.txt")));
    }
}

TEST_F(PatchFilesTest, TheByteTotalShrinksByTheArchivesButNeverBelowZero) {
    MakePak(Launcher("v1.pak"), {{"readme.txt", "readme"}});
    MakePak(Launcher("v2.pak"), {{"other.txt", "other"}});
    const QStringList archives{Launcher("v1.pak"), Launcher("v2.pak")};
    // The byte total is reduced by the combined size of the two archive files.
    const qint64 archiveBytes = QFileInfo(archives[0]).size() + QFileInfo(archives[1]).size();
    const qint64 kSixHundredMiB = 629145600; // 100 seconds at 6 MiB per second
    struct Case {
        const char* label;
        qint64 before;
        qint64 after;
        bool showsRemainingTime;
    };
    // For example, 629145600 + archiveBytes drops to 629145600. Any start at or below
    // archiveBytes, including 0 and -5, ends at 0.
    const Case cases[] = {
        {"more left to fetch", kSixHundredMiB + archiveBytes, kSixHundredMiB, true},
        {"exactly the archives", archiveBytes, 0, false},
        {"less than the archives", archiveBytes - 1, 0, false},
        {"nothing counted", 0, 0, false},
        {"a negative count", -5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QStringList labels;
        // A direct connection records each label in the worker's thread the moment it is emitted.
        QObject::connect(
            &worker, &LauncherThread::SigMessageLabel, &worker,
            [&](const QString& text) { labels << text; }, Qt::DirectConnection);
        lists::UpdateFileQueue files{Entry(FileAction::Add, "readme.txt")};
        lists::PakPatchMap paks;
        qint64 totalBytes = c.before;
        EXPECT_TRUE(Patch(archives, files, paks, &totalBytes));
        EXPECT_EQ(totalBytes, c.after);

        ASSERT_FALSE(labels.isEmpty());
        const QString item = QStringLiteral("readme.txt %1").arg(GetMessageText(17));
        if (c.showsRemainingTime) {
            // The estimate is 100 seconds, less the whole seconds gone since.
            const QString prefix = GetMessageText(24) + QStringLiteral(" : ");
            // The estimate is 100 seconds, or 99 if a whole second passed before the label was
            // built.
            EXPECT_TRUE(labels[0] == prefix + RemainTimeText(100) + QStringLiteral(" | ") + item ||
                        labels[0] == prefix + RemainTimeText(99) + QStringLiteral(" | ") + item)
                << labels[0].toStdString();
        } else {
            // With no bytes left to fetch, the label shows only the file and its status text, with
            // no time.
            EXPECT_EQ(labels[0], item);
        }
    }
}

// The player pauses after the first file and then closes the window.
enum class StopIn { PlainPhase, PakPhase };

class PatchAbortTest : public PatchFilesTest, public testing::WithParamInterface<StopIn> {};

TEST_P(PatchAbortTest, LeavesTheRestUndoneAndNothingMounted) {
    MakePak(Launcher("v1.pak"), {{"a.txt", "a"},
                                 {"b.txt", "b"},
                                 {"c.txt", "c"},
                                 {"game/objects/a.txt", "packed a"},
                                 {"game/objects/b.txt", "packed b"},
                                 {"game/objects/c.txt", "packed c"}});
    lists::UpdateFileQueue files;
    // In the pak phase there are no plain files, so the first count comes from the first packed
    // file.
    if (GetParam() == StopIn::PlainPhase)
        files = {Entry(FileAction::Add, "a.txt"), Entry(FileAction::Add, "b.txt"),
                 Entry(FileAction::Add, "c.txt")};
    lists::PakPatchMap paks;
    paks[QStringLiteral("data.pak")] = {FileAction::Add,
                                        {Entry(FileAction::Add, "game/objects/a.txt"),
                                         Entry(FileAction::Add, "game/objects/b.txt"),
                                         Entry(FileAction::Add, "game/objects/c.txt")}};
    QObject::connect(
        &worker, &LauncherThread::SigCountText, &worker,
        [&](int count, int) {
            // The pause comes as soon as the first file has been counted, before the second one
            // starts.
            if (count == 1)
                worker.Pause();
        },
        Qt::DirectConnection);

    // The aborted check makes sure AbortAndWait is called only once, even though this callback is
    // called repeatedly while the step runs.
    const bool ok = Patch({Launcher("v1.pak")}, files, paks, nullptr, false, [&] {
        if (worker.IsPaused() && !worker.IsAborted())
            worker.AbortAndWait();
    });

    EXPECT_FALSE(ok);
    EXPECT_FALSE(Mounted(Launcher("a.txt")));
    EXPECT_TRUE(record.errors.empty());
    EXPECT_FALSE(LogHasErrorLine());
    ASSERT_EQ(paks.size(), 1u);
    if (GetParam() == StopIn::PlainPhase) {
        // After a stop in the plain phase, only a.txt is written, two plain entries and all three
        // packed entries are left, and no game pak is created.
        EXPECT_EQ(files.size(), 2u);
        EXPECT_EQ(ReadFile(folder.FilePath("a.txt")), "a");
        EXPECT_FALSE(QFileInfo::exists(folder.FilePath("b.txt")));
        EXPECT_EQ(paks.begin()->second.files.size(), 3u);
        EXPECT_FALSE(QFileInfo::exists(Game() + "data.pak"));
    } else {
        // After a stop in the pak phase, two packed entries are left, and the one patched before
        // the stop is already saved.
        EXPECT_EQ(paks.begin()->second.files.size(), 2u);
        // The file patched before the stop is saved in the game pak.
        EXPECT_EQ(ReadPak(Game() + "data.pak"),
                  (std::map<QString, QByteArray>{{"objects/a.txt", "packed a"}}));
    }
}

void PrintTo(StopIn phase, std::ostream* out) {
    *out << (phase == StopIn::PlainPhase ? "PlainPhase" : "PakPhase");
}

INSTANTIATE_TEST_SUITE_P(Phases, PatchAbortTest,
                         testing::Values(StopIn::PlainPhase, StopIn::PakPhase),
                         [](const testing::TestParamInfo<StopIn>& info) {
                             // Gives each instantiation a readable suffix in place of its index.
                             return info.param == StopIn::PlainPhase ? "PlainPhase" : "PakPhase";
                         });

} // namespace
