// The worker's questions as the installer window answers them: the worker
// thread blocks on the window's wait record until the window's box (scripted
// here) has been answered.
#include "InstallerTestSupport.h"
#include "worker/MessageBoxAnswer.h"
#include "worker/MessageTable.h"
#include "worker/StepError.h"

#include <atomic>
#include <vector>

namespace {

using installer_test::ProcessEventsUntil;
using installer_test::ScriptedWorker;
using installer_test::WindowFixture;

// RunToEnd keeps the test thread processing events until the worker has finished. The window can
// show its box and release the waiting worker only while events are being processed here, so a
// plain wait would leave the worker blocked.
class QuestionsTest : public WindowFixture {
protected:
    // Starts the window's worker on the program folder and waits for its end.
    void RunToEnd() {
        window->show();
        window->StartPatch(QDir(Folder()));
        ASSERT_TRUE(ProcessEventsUntil([&] { return window->Worker().isFinished(); }));
    }
};

TEST_F(QuestionsTest, FileInUseAsksRetryOrAbortWithoutAParent) {
    std::vector<int> removals;
    // Atomic because the worker thread writes it while the test thread is running; removals and
    // failure are read only after the worker has finished.
    std::atomic<bool> failed{false};
    QString failure;
    MakeWindow({QStringLiteral("Retry"), QStringLiteral("Retry"), QStringLiteral("Abort")},
               [&](ScriptedWorker& w) {
                   // A file that cannot be removed however often it is tried.
                   w.SetFileRemover([&](const QString&) {
                       // Each call counts one attempt, and the remover fails every time.
                       removals.push_back(1);
                       return util::RemoveFailed;
                   });
                   // On Abort, DeleteFileRetry throws StepError. The script catches it so the
                   // worker still ends normally and RunToEnd returns.
                   try {
                       w.DeleteFileRetry(Folder() + QStringLiteral("/game/a.pak"));
                   } catch (const StepError& error) {
                       failure = QString::fromUtf8(error.what());
                       failed = true;
                   }
               });
    RunToEnd();

    // The three answers trace as: try 1 fails, Retry; try 2 fails, Retry; try 3 fails, Abort, then
    // the throw. That gives three removals and three boxes, and no fourth attempt.
    EXPECT_EQ(removals.size(), 3u) << "tried again after each Retry";
    EXPECT_TRUE(failed) << "Abort fails the step";
    ASSERT_EQ(boxes->Shown().size(), 3);
    const appkit::BoxRecord& box = boxes->Shown().front();
    EXPECT_EQ(box.parentName, QString());
    EXPECT_FALSE(box.hasWindowIcon);
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, QStringLiteral("OV Launcher"));
    // The text is the quoted full path followed by message 33.
    EXPECT_EQ(box.text, QStringLiteral("\"%1/game/a.pak\" %2").arg(Folder(), GetMessageText(33)));
    EXPECT_EQ(box.buttonTexts, (QStringList{"Retry", "Abort"}));
    EXPECT_TRUE(window->isVisible()) << "the question does not close the window";
}

TEST_F(QuestionsTest, FileInUseRetryGoesOnOnceTheFileIsFree) {
    int removals = 0;
    bool removed = false;
    MakeWindow({QStringLiteral("Retry")}, [&](ScriptedWorker& w) {
        w.SetFileRemover([&](const QString&) {
            // The first attempt fails and the second succeeds, so there is a single box whose
            // Retry leads to success, and DeleteFileRetry returns true.
            return ++removals == 1 ? util::RemoveFailed : util::RemoveDone;
        });
        removed = w.DeleteFileRetry(Folder() + QStringLiteral("/game/b.pak"));
    });
    RunToEnd();
    EXPECT_TRUE(removed);
    EXPECT_EQ(removals, 2);
    EXPECT_EQ(boxes->Shown().size(), 1);
}

TEST_F(QuestionsTest, MissingGameFileIsShownAndTheWorkerGoesOnWithAnswerZero) {
    // Starts true, so a false result proves CheckBin32Files set it.
    bool complete = true;
    MakeWindow({QStringLiteral("확인")},
               [&](ScriptedWorker& w) { complete = w.CheckBin32Files(Folder()); });
    RunToEnd();

    EXPECT_FALSE(complete);
    ASSERT_EQ(boxes->Shown().size(), 1);
    const appkit::BoxRecord& box = boxes->Shown().front();
    EXPECT_EQ(box.parentName, QStringLiteral("ovinstallerClass"));
    EXPECT_FALSE(box.hasWindowIcon);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, GetMessageText(3));
    // The message, the missing file's absolute path and the second message.
    EXPECT_TRUE(box.text.startsWith(GetMessageText(52) + Folder() + QStringLiteral("/")))
        << box.text.toStdString();
    // The comparison ignores case, so the path matches whatever case the folder name has in the
    // box text.
    EXPECT_TRUE(box.text.contains(QStringLiteral("/bin32/tavro2main.exe"), Qt::CaseInsensitive));
    EXPECT_TRUE(box.text.endsWith(QStringLiteral(".exe") + GetMessageText(53)));
    EXPECT_EQ(box.informativeText, QString());
    EXPECT_EQ(box.buttonTexts, QStringList{GetMessageText(4)});
}

TEST_F(QuestionsTest, OtherKindsShowNoBoxAndAnswerZero) {
    std::vector<quint32> answers;
    MakeWindow({}, [&](ScriptedWorker& w) {
        // None of these kinds shows a box, and each call returns 0 without waiting for any answer.
        for (quint32 kind : {0u, 32u, 34u, 52u, 61u})
            answers.push_back(w.ShowMessageBoxAndWait(kind, QStringLiteral("/x")));
    });
    RunToEnd();
    EXPECT_EQ(answers, (std::vector<quint32>{0, 0, 0, 0, 0}));
    EXPECT_TRUE(boxes->Shown().isEmpty());
}

TEST_F(QuestionsTest, DiskSpaceWarningGoesOnWithConfirm) {
    bool wentOn = false;
    MakeWindow({QStringLiteral("확인")}, [&](ScriptedWorker& w) {
        // 2.5e9 bytes appears in the text as "2Gb", as checked below.
        w.WarnDiskFreeSpaceAndWait(2.5e9);
        // True only if confirming left the worker's abort flag unset.
        wentOn = !w.IsAborted();
    });
    RunToEnd();

    EXPECT_TRUE(wentOn);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(boxes->Shown().size(), 1);
    const appkit::BoxRecord& box = boxes->Shown().front();
    EXPECT_EQ(box.parentName, QString());
    EXPECT_TRUE(box.hasWindowIcon);
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, GetMessageText(2));
    EXPECT_EQ(box.text, GetMessageText(42).arg(QStringLiteral("2Gb")));
    EXPECT_EQ(box.informativeText, GetMessageText(43));
    EXPECT_EQ(box.buttonTexts, (QStringList{GetMessageText(4), GetMessageText(6)}));
}

// The stop sets the worker's abort flag before it releases the waiting
// worker, so that the worker never begins another step.
TEST_F(QuestionsTest, DiskSpaceStopWhileTheWorkerWaitsStopsItAndCloses) {
    // Written on the worker thread while the test thread polls; abortedAfterWait is read only
    // after the worker has finished.
    std::atomic<bool> reachedAfterWait{false};
    bool abortedAfterWait = false;
    MakeWindow({QStringLiteral("중지")}, [&](ScriptedWorker& w) {
        w.WarnDiskFreeSpaceAndWait(1000000.0);
        reachedAfterWait = true;
        abortedAfterWait = w.IsAborted();
    });
    // Whether the worker was aborted at each release of the wait record (the
    // window releases it on its own thread).
    std::vector<bool> abortedAtRelease;
    // record is the wait record set up by MakeWindow, and the probe must be in place before the
    // patch starts.
    ASSERT_NE(record, nullptr);
    // Runs at each release and stores the abort flag as it is at that moment, on the window's
    // thread.
    record->SetReleaseProbe([&] { abortedAtRelease.push_back(scripted->IsAborted()); });
    window->show();
    window->StartPatch(QDir(Folder()));
    // The window closes itself after the stop answer, so invisibility marks the end.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window->isVisible(); }));

    // The window stopped the worker before it closed.
    EXPECT_TRUE(window->Worker().isFinished());
    EXPECT_TRUE(reachedAfterWait);
    EXPECT_TRUE(abortedAfterWait);
    ASSERT_FALSE(abortedAtRelease.empty()) << "the worker was never released";
    for (std::size_t i = 0; i < abortedAtRelease.size(); ++i)
        EXPECT_TRUE(abortedAtRelease[i]) << "release " << i << " came before the abort flag";
    // Cleared because the probe captures abortedAtRelease by reference, and that vector ends with
    // this test.
    record->SetReleaseProbe({});
    ASSERT_EQ(boxes->Shown().size(), 1);
    EXPECT_EQ(boxes->Shown().front().text, GetMessageText(42).arg(QString()))
        << "no size text at or below 10^6 bytes; both blanks stay";
}

TEST_F(QuestionsTest, DiskSpaceStopAfterTheWorkerEndedJustCloses) {
    // No worker script: the worker is never started, and the scripted answer is used by the direct
    // call below.
    MakeWindow({QStringLiteral("중지")});
    window->show();
    // Called directly on the test thread with no worker running; the stop answer then only hides
    // the window.
    window->WarningDiskFreeSpace(3e9);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Worker().isRunning());
}

} // namespace
