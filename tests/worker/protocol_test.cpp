// The ask-and-wait protocol between the worker thread and a window that
// answers on the GUI thread, pause and abort, and the start operations.
#include "WorkerTestSupport.h"

#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>

#include <atomic>
#include <functional>
#include <vector>

namespace {

// A worker whose run is a script of steps, standing in for the run modes.
class ScriptedWorker : public LauncherThread {
public:
    using LauncherThread::LauncherThread;
    // run() calls it on the worker thread; when it is empty the run ends at once.
    std::function<void(ScriptedWorker&)> script;

protected:
    void run() override {
        if (script)
            script(*this);
    }
};

// A window: answers every question on the GUI thread with the next answer.
class AnsweringWindow : public QObject {
public:
    // The slots use the default connection. Because the signals are emitted on the worker thread
    // and this object lives on the test thread, the slots run there while events are processed.
    // Answers are used in order; at() throws if more questions come than answers were given.
    AnsweringWindow(LauncherThread& worker, ReplyWait& wait, std::vector<quint32> answers)
        : m_wait(wait), m_answers(std::move(answers)) {
        connect(&worker, &LauncherThread::SigShowMessageBox, this,
                [this](quint32 idx, const QString& path) {
                    // The question is recorded before the worker is woken, so it is already in the
                    // list when the worker goes on.
                    questions.push_back({idx, path});
                    m_wait.WakeWorker(m_answers.at(m_next++));
                });
        connect(&worker, &LauncherThread::SigWarningDiskFreeSpace, this, [this](double size) {
            diskWarnings.push_back(size);
            // A disk warning is always answered with 0.
            m_wait.WakeWorker(0);
        });
    }
    std::vector<std::pair<quint32, QString>> questions;
    std::vector<double> diskWarnings;

private:
    ReplyWait& m_wait;
    std::vector<quint32> m_answers;
    size_t m_next = 0;
};

class WorkerProtocolTest : public ::testing::Test {
protected:
    TempCurrentFolder folder;
    ReplyWait wait;
};

// Each answer is handed back unchanged to the ShowMessageBoxAndWait call that asked, in the order
// asked. The disk warning is a third wait that must also be released.
TEST_F(WorkerProtocolTest, QuestionsAreAnsweredByTheWindowOneAfterAnother) {
    ScriptedWorker worker(&wait);
    AnsweringWindow window(worker, wait, {0x00040000u, 0x00000400u});
    std::vector<quint32> answers;
    worker.script = [&](ScriptedWorker& w) {
        answers.push_back(w.ShowMessageBoxAndWait(33, QStringLiteral("/game/a.pak")));
        answers.push_back(w.ShowMessageBoxAndWait(53, QStringLiteral("/game/Bin32/b.dll")));
        w.WarnDiskFreeSpaceAndWait(1.5e9);
    };
    worker.BeginPatch(QDir(folder.Path()));
    // The events must be processed so that the queued signals reach the window; the worker would
    // otherwise wait forever.
    ASSERT_TRUE(ProcessEventsUntil([&] { return worker.isFinished(); }));

    EXPECT_EQ(answers, (std::vector<quint32>{0x00040000u, 0x00000400u}));
    ASSERT_EQ(window.questions.size(), 2u);
    EXPECT_EQ(window.questions[0], std::make_pair(33u, QStringLiteral("/game/a.pak")));
    EXPECT_EQ(window.questions[1], std::make_pair(53u, QStringLiteral("/game/Bin32/b.dll")));
    EXPECT_EQ(window.diskWarnings, std::vector<double>{1.5e9});
}

// With a direct connection the wake comes before the worker's wait begins. Answer 7 can only
// arrive if that wake is kept until the wait.
TEST_F(WorkerProtocolTest, AnswerGivenBeforeTheWorkerSleepsIsNotLost) {
    ScriptedWorker worker(&wait);
    // The window answers inside the emit, before the worker reaches its wait.
    QObject::connect(
        &worker, &LauncherThread::SigShowMessageBox, &worker,
        [&](quint32, const QString&) { wait.WakeWorker(7); }, Qt::DirectConnection);
    quint32 answer = 0;
    worker.script = [&](ScriptedWorker& w) { answer = w.ShowMessageBoxAndWait(33, "x"); };
    worker.BeginPatch(QDir(folder.Path()));
    // A bounded wait turns a lost wake into a failure after 10 s instead of a hang.
    ASSERT_TRUE(worker.wait(10000));
    EXPECT_EQ(answer, 7u);
}

TEST_F(WorkerProtocolTest, AbortReleasesAWaitingWorker) {
    ScriptedWorker worker(&wait);
    QSignalSpy asked(&worker, &LauncherThread::SigShowMessageBox);
    // Atomic because it is written on the worker thread and read here. It starts at 99, so reading
    // 0 shows that the abort supplied the answer.
    std::atomic<quint32> answer{99};
    worker.script = [&](ScriptedWorker& w) {
        answer = w.ShowMessageBoxAndWait(33, "x");
        w.ShowMessageBoxAndWait(33, "y"); // aborted: must not wait again
    };
    worker.BeginPatch(QDir(folder.Path()));
    // The abort is sent only once the first question is out, so it hits a worker that is already
    // waiting.
    ASSERT_TRUE(ProcessEventsUntil([&] { return asked.count() == 1; }));
    worker.AbortAndWait();
    EXPECT_TRUE(worker.isFinished());
    EXPECT_EQ(answer, 0u);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.count(), 1) << "an aborted worker asks nothing more";
}

// The semaphore is released on the worker thread, through a direct connection, as the question is
// asked. The worker is then destroyed while it waits, and the test passes only if that returns.
TEST_F(WorkerProtocolTest, DestroyingTheWorkerReleasesAPendingQuestion) {
    QSemaphore asked;
    {
        ScriptedWorker worker(&wait);
        QObject::connect(
            &worker, &LauncherThread::SigShowMessageBox, &worker,
            [&](quint32, const QString&) { asked.release(); }, Qt::DirectConnection);
        worker.script = [](ScriptedWorker& w) { w.ShowMessageBoxAndWait(33, "x"); };
        worker.BeginPatch(QDir(folder.Path()));
        ASSERT_TRUE(asked.tryAcquire(1, 10000));
    } // must return: the destructor stops the run before it frees anything
    SUCCEED();
}

TEST_F(WorkerProtocolTest, PauseHoldsTheWorkerUntilUnpauseOrAbort) {
    for (const bool viaAbort : {false, true}) {
        SCOPED_TRACE(viaAbort ? "released by abort" : "released by unpause");
        ScriptedWorker worker(&wait);
        QSemaphore paused;
        worker.script = [&](ScriptedWorker& w) {
            paused.release();
            w.WaitWhilePaused();
        };
        // Pausing before the start means the worker is paused when it reaches WaitWhilePaused.
        worker.Pause();
        worker.BeginPatch(QDir(folder.Path()));
        ASSERT_TRUE(paused.tryAcquire(1, 10000));
        // 1.5 s is longer than one look at the pause, so a worker that ignored the pause would
        // have finished by now.
        QThread::msleep(1500);
        EXPECT_TRUE(worker.isRunning()) << "a paused worker stays in its wait";

        QElapsedTimer released;
        released.start();
        if (viaAbort)
            worker.AbortAndWait();
        else
            worker.Unpause();
        ASSERT_TRUE(worker.wait(10000));
        EXPECT_LT(released.elapsed(), 2500) << "the pause is looked at about once a second";
    }
}

// Starts made while a run is going on leave its mode and install folder alone. The release
// semaphore keeps the first run busy until the checks are done.
TEST_F(WorkerProtocolTest, AStartWhileRunningChangesNothing) {
    ScriptedWorker worker(&wait);
    QSemaphore started, release;
    std::atomic<int> runs{0};
    worker.script = [&](ScriptedWorker&) {
        ++runs;
        started.release();
        release.acquire();
    };
    const QDir patchFolder(folder.Path());
    worker.BeginPatch(patchFolder);
    ASSERT_TRUE(started.tryAcquire(1, 10000));

    // Fresh starts in other modes and folders, made while the patch run is held.
    worker.BeginFileCheck(QDir(QStringLiteral("./")));
    worker.BeginInstall(QDir(QStringLiteral("/elsewhere")));
    EXPECT_EQ(worker.RunMode(), LauncherThread::ModePatch);
    EXPECT_EQ(worker.InstallFolder(), patchFolder);

    release.release();
    ASSERT_TRUE(worker.wait(10000));
    EXPECT_EQ(runs, 1);

    // Once the run has ended the next start runs again, in its own mode.
    worker.BeginFileCheck(QDir(QStringLiteral("./")));
    ASSERT_TRUE(started.tryAcquire(1, 10000));
    release.release();
    ASSERT_TRUE(worker.wait(10000));
    EXPECT_EQ(worker.RunMode(), LauncherThread::ModeFileCheck);
    EXPECT_EQ(runs, 2);
}

// Flags are set one after another. After flag i is set, flags 0..i must read true and the rest
// false, so each setter changes only its own flag and none of the setters touches abort or pause.
TEST_F(WorkerProtocolTest, FlagsAreIndependent) {
    ScriptedWorker worker(&wait);
    using Setter = void (LauncherThread::*)(bool);
    using Getter = bool (LauncherThread::*)() const;
    const std::vector<std::pair<Setter, Getter>> flags = {
        {&LauncherThread::SetSpeedDown, &LauncherThread::IsSpeedDown},
        {&LauncherThread::SetSaveTorrentSettings, &LauncherThread::IsSaveTorrentSettings},
        {&LauncherThread::SetLoadTorrentSettings, &LauncherThread::IsLoadTorrentSettings},
        {&LauncherThread::SetTorrentInfoView, &LauncherThread::IsTorrentInfoView},
        {&LauncherThread::SetTorrentPeerView, &LauncherThread::IsTorrentPeerView},
    };
    for (size_t i = 0; i < flags.size(); ++i) {
        (worker.*flags[i].first)(true);
        for (size_t j = 0; j < flags.size(); ++j)
            EXPECT_EQ((worker.*flags[j].second)(), j <= i)
                << "flag " << j << " after setting " << i;
    }
    EXPECT_FALSE(worker.IsAborted());
    EXPECT_FALSE(worker.IsPaused());
}

// A progress segment low..high, a count and total, and the value expected on SigCountProgress.
struct SegmentCase {
    float low, high;
    int count, max;
    float expected;
};

TEST_F(WorkerProtocolTest, CountProgressMapsIntoTheSegment) {
    // The value is low + (high - low) * count / max. For 1/4 in 0..1 that gives 0.25; for 1/1 it
    // gives high; for 0/1 it gives low; a segment of width 0 always gives its low end.
    const float w = 1.0f / 21.0f;
    const SegmentCase cases[] = {
        {w, 11.0f / 21.0f, 1, 1, 11.0f / 21.0f},
        {w, 11.0f / 21.0f, 0, 1, w},
        {0.0f, 1.0f, 1, 4, 0.25f},
        {0.0f, 1.0f, 3, 0, 0.0f}, // a total of 0 is no progress, never NaN
        {0.5f, 0.5f, 1, 2, 0.5f},
    };
    ScriptedWorker worker(&wait);
    QSignalSpy spy(&worker, qOverload<float>(&LauncherThread::SigCountProgress));
    for (const SegmentCase& c : cases) {
        worker.SetProgressSegment(c.low, c.high);
        worker.SetCountProgressRatio(c.count, c.max);
        // takeLast removes the emission, so each case reads only its own.
        ASSERT_FALSE(spy.isEmpty());
        EXPECT_FLOAT_EQ(spy.takeLast().at(0).toFloat(), c.expected)
            << c.low << ".." << c.high << " " << c.count << "/" << c.max;
    }
    worker.SetProgressSegment(w, 11.0f / 21.0f);
    worker.SetCountProgress(1.0f);
    // An exact compare rather than EXPECT_FLOAT_EQ: the end value must come out with no rounding
    // left over.
    EXPECT_EQ(spy.takeLast().at(0).toFloat(), 11.0f / 21.0f)
        << "the segment's end is reached exactly";
}

TEST_F(WorkerProtocolTest, TwoWorkersHaveTheirOwnSegmentAndBuffer) {
    ReplyWait otherWait;
    ScriptedWorker first(&wait);
    auto second = std::make_unique<ScriptedWorker>(&otherWait);
    first.SetProgressSegment(0.25f, 0.5f);
    second->SetProgressSegment(0.0f, 1.0f);
    EXPECT_EQ(first.CurrentProgressSegment().low, 0.25f);
    // Distinct buffer addresses show that the buffer belongs to the worker.
    EXPECT_NE(first.ReadBuffer().data(), second->ReadBuffer().data());
    second.reset();
    // The first worker's buffer outlives the second worker.
    std::fill(first.ReadBuffer().begin(), first.ReadBuffer().end(), 'x');
    EXPECT_EQ(first.ReadBuffer().size(), static_cast<size_t>(LauncherThread::kReadBufferSize));
}

} // namespace
