// The worker's file steps: copy, delete with the player's Retry or Abort,
// folder trees, the update list taken out of a version archive, the shader
// caches and the game client check.
#include "WorkerTestSupport.h"
#include "ZipMaker.h"

#include "engine/EngineBinding.h"
#include "engine/PakWrappers.h"
#include "worker/LauncherThread.h"
#include "worker/MessageBoxAnswer.h"
#include "worker/ReplyWait.h"
#include "worker/StepError.h"

#include <QFile>
#include <QSignalSpy>

#include <zlib.h>

#include <functional>
#include <vector>

namespace {

// Parent folders are created first; on a failed open, ASSERT_TRUE returns from this void function
// and the test fails.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as "<missing>", so an absent file never equals expected
// content, empty content included.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A worker that runs one step on its own thread, as the patch run does.
class StepWorker : public LauncherThread {
public:
    using LauncherThread::LauncherThread;
    // The body that run() calls on the worker's thread; it must be set before the thread starts.
    std::function<void(StepWorker&)> step;

protected:
    void run() override { step(*this); }
};

class FileStepsTest : public ::testing::Test {
protected:
    // Runs the step on the worker thread; the test's thread plays the window,
    // answering each question with the next of `answers`.
    void RunStep(const std::function<void(StepWorker&)>& step, std::vector<quint32> answers = {}) {
        // The step has to be in place before BeginPatch starts the thread.
        worker.step = step;
        size_t next = 0;
        // The lambda captures `answers` and `next` by reference, so it must not outlive this call.
        // Each question is recorded and the worker is woken with the next answer, or with 0 once
        // the answers run out.
        QObject::connect(&worker, &LauncherThread::SigShowMessageBox, &worker,
                         [&](quint32 idx, const QString& path) {
                             questions.push_back({idx, path});
                             wait.WakeWorker(next < answers.size() ? answers[next++] : 0);
                         });
        worker.BeginPatch(QDir(folder.Path()));
        // Events are processed while waiting, so that questions emitted by the worker get
        // answered; the wait gives up after 20 seconds.
        ASSERT_TRUE(ProcessEventsUntil([&] { return worker.isFinished(); }, 20000));
        // Disconnecting keeps a later RunStep from answering through a lambda whose references
        // have gone.
        QObject::disconnect(&worker, &LauncherThread::SigShowMessageBox, nullptr, nullptr);
    }

    TempCurrentFolder folder;
    ReplyWait wait;
    // Members are built in declaration order, so wait exists before the worker that is given its
    // address.
    StepWorker worker{&wait};
    std::vector<std::pair<quint32, QString>> questions;
};

// A copy to a new name succeeds; copying onto an existing file throws StepError with that text and
// leaves the target's old bytes.
TEST_F(FileStepsTest, CopyKeepsAnExistingTarget) {
    WriteFile(folder.FilePath("a"), "new");
    WriteFile(folder.FilePath("b"), "old");
    EXPECT_TRUE(worker.CopyFile(folder.FilePath("a"), folder.FilePath("c")));
    EXPECT_EQ(ReadFile(folder.FilePath("c")), "new");
    try {
        worker.CopyFile(folder.FilePath("a"), folder.FilePath("b"));
        FAIL() << "copying onto an existing file must fail";
    } catch (const StepError& error) {
        EXPECT_EQ(error.Text(), QStringLiteral("copying \"%1\" to \"%2\" failed.")
                                    .arg(folder.FilePath("a"), folder.FilePath("b")));
    }
    EXPECT_EQ(ReadFile(folder.FilePath("b")), "old");
}

// The file remover fails heldFor times before it really removes the file, and every failure asks
// question 33 about the path. In "retry then abort" (heldFor 5), the first failure is answered
// Retry and the second Abort, so the step throws after two questions and the file remains.
TEST_F(FileStepsTest, DeleteAsksOnlyWhileTheFileIsHeld) {
    struct Case {
        const char* name;
        int heldFor;                  // removals that fail before one succeeds
        std::vector<quint32> answers; // the player's buttons
        bool raises;
        size_t questions;
    };
    const Case cases[] = {
        {"free file", 0, {}, false, 0},
        {"retry after release", 1, {answer::kRetry}, false, 1},
        {"retry twice", 2, {answer::kRetry, answer::kRetry}, false, 2},
        {"abort", 1, {answer::kAbort}, true, 1},
        {"retry then abort", 5, {answer::kRetry, answer::kAbort}, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.FilePath("held.pak");
        WriteFile(path, "x");
        int failures = c.heldFor;
        worker.SetFileRemover([&](const QString& p) {
            // The post-decrement makes the first heldFor calls fail; every later call removes the
            // file.
            return failures-- > 0 ? util::RemoveFailed : util::RemoveFileForce(p);
        });
        questions.clear();
        bool raised = false;
        QString text;
        RunStep(
            [&](StepWorker& w) {
                try {
                    w.DeleteFileRetry(path);
                } catch (const StepError& error) {
                    raised = true;
                    text = error.Text();
                }
            },
            c.answers);
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(questions.size(), c.questions);
        for (const auto& [idx, asked] : questions) {
            EXPECT_EQ(idx, 33u);
            EXPECT_EQ(asked, path);
        }
        // The file survives exactly when the player aborted.
        EXPECT_EQ(QFile::exists(path), c.raises);
        if (c.raises) {
            EXPECT_EQ(text, QStringLiteral("\"%1\" 파일이 열려 있거나 다른 응용 프로그램이 "
                                           "사용 중입니다")
                                .arg(path));
        }
    }
}

TEST_F(FileStepsTest, AnAbortWhileTheNewMiniDownloaderIsCheckedIsNoFailure) {
    const QByteArray fresh = "new mini downloader";
    const QString download = folder.FilePath("tavro2.exe_");
    const QString mini = folder.FilePath("tavro2.exe");
    WriteFile(download, fresh);
    WriteFile(mini, "old mini downloader");
    // The CRC is that of the new bytes, so the CRC check would pass; only the raised abort flag
    // stops the replacement.
    const auto crc = static_cast<quint32>(
        crc32(0L, reinterpret_cast<const Bytef*>(fresh.constData()), fresh.size()));
    QSignalSpy errors(&worker, &LauncherThread::SigError);
    worker.AbortAndWait(); // the worker is not running: this only raises the flag

    // replaced starts true, so a false can only come from the call.
    bool replaced = true;
    bool raised = false;
    try {
        replaced = worker.ReplaceMiniDownloader(download, mini, crc);
    } catch (const StepError&) {
        raised = true;
    }
    EXPECT_FALSE(raised);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(ReadFile(mini), QByteArray("old mini downloader"));
    EXPECT_FALSE(QFileInfo::exists(mini + ".new"));
}

// Called with a CRC of 0, the replacement throws the step's error and touches neither the old file
// nor a ".new" copy.
TEST_F(FileStepsTest, NoMiniDownloaderReplacesTheOldOneWithoutACrcToCheck) {
    const QString download = folder.FilePath("tavro2.exe_");
    const QString mini = folder.FilePath("tavro2.exe");
    WriteFile(download, "unchecked mini downloader");
    WriteFile(mini, "old mini downloader");

    QString text;
    try {
        worker.ReplaceMiniDownloader(download, mini, 0);
    } catch (const StepError& error) {
        text = error.Text();
    }
    EXPECT_TRUE(text.startsWith("\"ReplaceMiniDownloader\" - error: ")) << text.toStdString();
    EXPECT_EQ(ReadFile(mini), QByteArray("old mini downloader"));
    EXPECT_FALSE(QFileInfo::exists(mini + ".new"));
}

TEST_F(FileStepsTest, DeleteOfAMissingFileAsksNothing) {
    // A file that is absent counts as deleted, so no question is asked.
    RunStep([&](StepWorker& w) { EXPECT_TRUE(w.DeleteFileRetry(folder.FilePath("missing.dat"))); });
    EXPECT_TRUE(questions.empty());
}

TEST_F(FileStepsTest, CheckBin32FilesNamesTheFirstMissingFile) {
    // Fourteen names are written; CryFont.dll is left out so that the check finds it missing.
    const QStringList names = {"Tavro2Main.exe",     "Cry3DEngine.dll",   "CryAction.dll",
                               "CryAISystem.dll",    "CryAnimation.dll",  "CryEntitySystem.dll",
                               "CryInput.dll",       "CryMovie.dll",      "CryNetwork.dll",
                               "CryPhysics.dll",     "CryRenderD3D9.dll", "CryScriptSystem.dll",
                               "CrySoundSystem.dll", "CrySystem.dll"}; // no CryFont.dll
    // The client folder is "Bin32" as the publisher writes it.
    for (const QString& name : names)
        WriteFile(folder.FilePath("Bin32/" + name), "bin");
    // complete starts true, so a false must come from the check.
    bool complete = true;
    RunStep([&](StepWorker& w) { complete = w.CheckBin32Files(folder.Path()); });
    EXPECT_FALSE(complete);
    ASSERT_EQ(questions.size(), 1u);
    // The check asks question 53, naming the full path of the missing file.
    EXPECT_EQ(questions[0].first, 53u);
    EXPECT_EQ(questions[0].second, folder.FilePath("Bin32/CryFont.dll"));

    // Once the missing file is added, a second run finds every file and asks nothing.
    WriteFile(folder.FilePath("Bin32/CryFont.dll"), "bin");
    questions.clear();
    RunStep([&](StepWorker& w) { complete = w.CheckBin32Files(folder.Path()); });
    EXPECT_TRUE(complete);
    EXPECT_TRUE(questions.empty());
}

// The shaders folders below user and below user(1) and user(2) go whole, subfolders included;
// user(3)/shaders keeps its file d, which has no ".cache" name, and the profile stays.
TEST_F(FileStepsTest, PostPatchRemovesOnlyTheShaderCaches) {
    for (const char* file : {"user/shaders/a.cache", "user(1)/shaders/sub/b.cache",
                             "user(2)/shaders/c.cache", "user/profile.xml", "user(3)/shaders/d"})
        WriteFile(folder.FilePath(file), "x");
    EXPECT_TRUE(worker.DoPostPatch(folder.Path()));
    for (const char* gone : {"user/shaders", "user(1)/shaders", "user(2)/shaders"})
        EXPECT_FALSE(QFileInfo::exists(folder.FilePath(gone))) << gone;
    for (const char* kept : {"user/profile.xml", "user(3)/shaders/d"})
        EXPECT_TRUE(QFileInfo::exists(folder.FilePath(kept))) << kept;
}

TEST_F(FileStepsTest, FolderStepsRemoveLinksNeverWhatTheyPointTo) {
    // A link in the install folder named like a folder the worker removes:
    // the link goes, the folder it points to stays whole.
    WriteFile(folder.FilePath("elsewhere/keep.txt"), "precious");
    WriteFile(folder.FilePath("user/profile.xml"), "x");
    // "user/shaders" and "game" become links to "elsewhere"; the steps must remove the links and
    // leave keep.txt in the target.
    ASSERT_TRUE(QFile::link(folder.FilePath("elsewhere"), folder.FilePath("user/shaders")));
    ASSERT_TRUE(QFile::link(folder.FilePath("elsewhere"), folder.FilePath("game")));
    EXPECT_TRUE(worker.DoPostPatch(folder.Path()));
    EXPECT_TRUE(worker.DeleteDir(folder.Path() + QStringLiteral("/game/")));
    for (const char* link : {"user/shaders", "game"})
        EXPECT_FALSE(QFileInfo(folder.FilePath(link)).isSymLink()) << link;
    EXPECT_EQ(ReadFile(folder.FilePath("elsewhere/keep.txt")), QByteArray("precious"));
    EXPECT_TRUE(QFileInfo::exists(folder.FilePath("user/profile.xml")));
}

TEST_F(FileStepsTest, RemoveLauncherDirRemovesTheWorkFolderOfTheInstallFolder) {
    WriteFile(folder.FilePath("launcher/versionlist.xml"), "x");
    WriteFile(folder.FilePath("game/keep.pak"), "x");
    // The empty step only runs BeginPatch, which sets the install folder that RemoveLauncherDir
    // works from.
    RunStep([](StepWorker&) {}); // sets the install folder
    worker.RemoveLauncherDir();
    EXPECT_FALSE(QFileInfo::exists(folder.FilePath("launcher")));
    EXPECT_TRUE(QFileInfo::exists(folder.FilePath("game/keep.pak")));
    EXPECT_TRUE(worker.Log().Lines().last().contains("deleting"));
}

class ExtractUpdateListTest : public FileStepsTest {
protected:
    // Each test gets an initialized engine binding loaded from PAK_MODULE_FOLDER; TearDown
    // releases it again.
    void SetUp() override { ASSERT_TRUE(binding.InitCrySystem()); }
    void TearDown() override { binding.ReleaseCrySystem(); }
    engine::EngineBinding binding{QStringLiteral(PAK_MODULE_FOLDER)};
};

TEST_F(ExtractUpdateListTest, CopiesTheListOutOfTheArchive) {
    const QByteArray list = "<update><file name=\"a.txt\" crc=\"1\"/></update>";
    MakeZip(folder.FilePath("launcher/v2.pak"), {{"update.xml", list}, {"a.txt", "a"}});
    // The stale list must be overwritten, not kept.
    WriteFile(folder.FilePath("launcher/update.xml"), "stale list of the step before");
    bool ok = false;
    RunStep([&](StepWorker& w) {
        ok = w.ExtractUpdateList(folder.FilePath("launcher/v2.pak"),
                                 folder.FilePath("launcher/update.xml"));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadFile(folder.FilePath("launcher/update.xml")), list);
    // Nothing stays mounted: the archive can be replaced and read anew.
    EXPECT_FALSE(engine::FindFileInPak(folder.FilePath("launcher/a.txt")));
}

TEST_F(ExtractUpdateListTest, ListsLargerThanTheReadBufferArriveWhole) {
    // The list is built to exceed kReadBufferSize by at least 1000 bytes, so extracting it needs
    // more than one buffer's worth of reading.
    QByteArray list = "<update>";
    while (list.size() < LauncherThread::kReadBufferSize + 1000)
        list += "<file name=\"data/some/long/name.dat\" attr=\"mod\" crc=\"12345678\"/>\n";
    list += "</update>";
    MakeZip(folder.FilePath("launcher/big.pak"), {{"update.xml", list}});
    bool ok = false;
    RunStep([&](StepWorker& w) {
        ok = w.ExtractUpdateList(folder.FilePath("launcher/big.pak"),
                                 folder.FilePath("launcher/update.xml"));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadFile(folder.FilePath("launcher/update.xml")), list);
}

// Each case fails at a different engine call: no file, no zip, no update.xml in the archive, and
// an empty update.xml, which fails at the size query.
TEST_F(ExtractUpdateListTest, EachFailureIsOneErrorLine) {
    WriteFile(folder.FilePath("launcher/notzip.pak"), "this is not a zip file at all");
    MakeZip(folder.FilePath("launcher/nolist.pak"), {{"a.txt", "a"}});
    MakeZip(folder.FilePath("launcher/empty.pak"), {{"update.xml", ""}});
    const std::pair<const char*, const char*> cases[] = {
        {"launcher/missing.pak", "OpenPack()"},
        {"launcher/notzip.pak", "OpenPack()"},
        {"launcher/nolist.pak", "OpenFileInPak()"},
        {"launcher/empty.pak", "GetFileSizeInPak()"},
    };
    for (const auto& [pak, text] : cases) {
        SCOPED_TRACE(pak);
        QSignalSpy errors(&worker, &LauncherThread::SigError);
        bool ok = true;
        RunStep([&](StepWorker& w) {
            ok = w.ExtractUpdateList(folder.FilePath(pak), folder.FilePath("launcher/update.xml"));
        });
        EXPECT_FALSE(ok);
        // The error signal comes from the worker's thread, so events are processed until exactly
        // one error has arrived.
        ASSERT_TRUE(ProcessEventsUntil([&] { return errors.count() == 1; }));
        EXPECT_EQ(errors.at(0).at(0).toString(),
                  QStringLiteral("\"ExtractUpdateList\" - error: %1").arg(text));
        // A failed extraction leaves the archive unmounted.
        EXPECT_FALSE(engine::FindFileInPak(folder.FilePath("launcher/a.txt")));
    }
}

} // namespace
