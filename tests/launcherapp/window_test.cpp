// The launcher window with its real worker: the rearranged form, the
// progress slots, the answers to the worker's questions, closing while the
// worker runs, the speed switch, the file check button, the shortcuts and
// the game start.
#include "WindowFixture.h"

#include "appkit/BuildSettings.h"
#include "appkit/RunMutexProbe.h"
#include "appkit/WebView.h"
#include "platform/NamedMutex.h"
#include "tests/platform/MutexStateRecorder.h"
#include "worker/MessageTable.h"
#include "worker/RunMutex.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <thread>

namespace {

using launcher_test::ProcessUntil;
using launcher_test::WindowFixture;

// Every test here drives the fixture's window, whose message boxes go to the scripted `boxes`. A
// box whose answer was not scripted with `boxes.Script` beforehand is not answered by the test.
class LauncherWindow : public WindowFixture {
protected:
    // The form comes back by const reference, but its members are widget pointers, so tests can
    // still click, check and read the widgets through it.
    const ovlauncherClass& ui() const { return window->Form(); }
};

// The expected coordinates pin down the rearranged bottom bar. A change to the form or to the code
// that moves these buttons shows up here first.
TEST_F(LauncherWindow, RearrangesTheBottomBarAndHidesTheOperatorViews) {
    EXPECT_TRUE(ui().bt_config->isHidden());
    EXPECT_TRUE(ui().div1->isHidden());
    EXPECT_EQ(ui().bt_downspeed->pos(), QPoint(542, 534));
    EXPECT_EQ(ui().cb_downspeed->pos(), QPoint(522, 532));
    EXPECT_EQ(ui().bt_filecheck->pos(), QPoint(607, 534));
    EXPECT_EQ(ui().textEditLogger->pos(), QPoint(0, 0));
    EXPECT_EQ(ui().textEditLogger_2->pos(), QPoint(0, 0));
    EXPECT_EQ(ui().peer_logger->pos(), QPoint(350, 0));
    for (QWidget* view :
         {static_cast<QWidget*>(ui().textEditLogger), static_cast<QWidget*>(ui().textEditLogger_2),
          static_cast<QWidget*>(ui().peer_logger), static_cast<QWidget*>(ui().img_vron_logo)})
        EXPECT_TRUE(view->isHidden()) << view->objectName().toStdString();
    EXPECT_FALSE(ui().bt_start->isEnabled());
    EXPECT_FALSE(ui().bt_filecheck->isEnabled());
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(ui().frame->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(ui().webView->contextMenuPolicy(), Qt::NoContextMenu);
    // No `Trace` call has happened yet, so building the window alone must create the trace file in
    // the game folder.
    EXPECT_TRUE(QFile::exists(Game("ovlauncher_trace.log")));

    // The portal logo, when shown, lies right above the frame image.
    const QObjectList children = ui().centralWidget->children();
    // Qt paints later siblings above earlier ones. Being the very next child after the frame puts
    // the logo directly above the frame image, with nothing in between.
    EXPECT_EQ(children.indexOf(ui().img_vron_logo), children.indexOf(ui().frame) + 1);
}

// Each case pairs a call with the label text and bar value expected afterwards. The bar always
// runs from 0 to 1000000, so one percent is 10000 steps.
TEST_F(LauncherWindow, ShowsRatiosAsPercentAndBarValue) {
    struct Case {
        std::function<void(ovlauncher&)> call;
        const char* percent;
        int bar;
    };
    // The float form fills the bar from the whole percent: 0.995 reads 99% and 990000, not 995000.
    // A zero total gives 0% instead of dividing by zero, and totals shifted past 32 bits (3 of 4
    // times 2^32) still give 75%.
    const Case downloads[] = {
        {[](ovlauncher& w) { w.DownloadProgress(0.995f); }, "99%", 990000},
        {[](ovlauncher& w) { w.DownloadProgress(1.0f); }, "100%", 1000000},
        {[](ovlauncher& w) { w.DownloadProgress(0.5f); }, "50%", 500000},
        {[](ovlauncher& w) { w.DownloadProgress(0.0f); }, "0%", 0},
        {[](ovlauncher& w) { w.DownloadProgress(5, 0); }, "0%", 0},
        {[](ovlauncher& w) { w.DownloadProgress(1, 4); }, "25%", 250000},
        {[](ovlauncher& w) { w.DownloadProgress(qint64(3) << 32, qint64(4) << 32); }, "75%",
         750000},
    };
    // Cases run in order on one window, so each expectation also shows the previous value was
    // replaced.
    for (const Case& c : downloads) {
        c.call(*window);
        EXPECT_EQ(ui().lb_downloadrate->text(), c.percent);
        EXPECT_EQ(ui().lb_downloadrate_shadow->text(), c.percent);
        EXPECT_EQ(ui().pb_download->maximum(), 1000000);
        EXPECT_EQ(ui().pb_download->value(), c.bar) << c.percent;
    }
    // The count form fills the bar from the exact ratio while the label drops the fraction. For
    // example, 1 of 3 reads 33% but sets the bar to 333333.
    const Case totals[] = {
        {[](ovlauncher& w) { w.CountProgress(0.995f); }, "99%", 990000},
        {[](ovlauncher& w) { w.CountProgress(1.0f); }, "100%", 1000000},
        {[](ovlauncher& w) { w.CountProgress(2, 0); }, "0%", 0},
        {[](ovlauncher& w) { w.CountProgress(1, 3); }, "33%", 333333},
    };
    for (const Case& c : totals) {
        c.call(*window);
        EXPECT_EQ(ui().lb_totalrate->text(), c.percent);
        EXPECT_EQ(ui().lb_totalrate_shadow->text(), c.percent);
        EXPECT_EQ(ui().pb_total->value(), c.bar) << c.percent;
    }
}

// The default locale is set to US English so counts group with commas, as in 1,234. It goes back
// to the C locale at the end so later tests format as before.
TEST_F(LauncherWindow, ShowsSpeedInTheCountLabelAndLabelsOnBothCopies) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        qint64 speed;
        const char* speedText;
        int value;
        int max;
        const char* count;
    };
    // The unit switches at 1024: 1023 stays in bytes/sec and 1024 reads 1.0 kB/s. 1572864 is 1.5
    // times 1048576, so it reads 1.5 MB/s. A speed of 0 empties the speed label and drops the
    // parenthesis from the count, while a zero maximum still prints 0/0.
    const Case cases[] = {
        {1023, "1023.0 bytes/sec", 3, 10, "3/10 (1023.0 bytes/sec)"},
        {1024, "1.0 kB/s", 3, 10, "3/10 (1.0 kB/s)"},
        {1572864, "1.5 MB/s", 3, 10, "3/10 (1.5 MB/s)"},
        {1572864, "1.5 MB/s", 1234, 5678, "1,234/5,678 (1.5 MB/s)"},
        {0, "", 1234, 5678, "1,234/5,678"},
        {1, "1.0 bytes/sec", 0, 0, "0/0 (1.0 bytes/sec)"},
    };
    for (const Case& c : cases) {
        window->Bps(c.speed);
        EXPECT_EQ(ui().lb_speed->text(), c.speedText);
        window->CountText(c.value, c.max);
        EXPECT_EQ(ui().lb_count->text(), c.count);
        EXPECT_EQ(ui().lb_count_shadow->text(), c.count);
    }
    // The string form of `Bps` puts its text into the count label as given, without reformatting.
    window->Bps(QStringLiteral("12 kB/s"));
    window->CountText(1, 2);
    EXPECT_EQ(ui().lb_count->text(), "1/2 (12 kB/s)");

    window->DownloadLabel(QStringLiteral("tree.cgf"));
    EXPECT_EQ(ui().lb_prg1->text(), "tree.cgf");
    EXPECT_EQ(ui().lb_prg1_shadow->text(), "tree.cgf");
    // Rich text and Hangul pass unchanged to both the label and its shadow copy.
    window->MessageLabel(QStringLiteral("<b>패치중</b>"));
    EXPECT_EQ(ui().lb_msg->text(), "<b>패치중</b>");
    EXPECT_EQ(ui().lb_msg_shadow->text(), "<b>패치중</b>");
    QLocale::setDefault(QLocale::c());
}

// A speed and a partial download are set first. This shows `GameReady` overrides the bars and that
// the stored speed outlives the first call.
TEST_F(LauncherWindow, GameReadyFillsTheBarsAndEnablesStartAndCheck) {
    window->Bps(qint64(2048));
    window->DownloadProgress(0.3f);
    window->GameReady();
    EXPECT_EQ(ui().lb_msg->text(), GetMessageText(60));
    EXPECT_EQ(ui().lb_downloadrate->text(), "100%");
    EXPECT_EQ(ui().lb_totalrate->text(), "100%");
    EXPECT_EQ(ui().lb_count->text(), " (2.0 kB/s)") << "the speed stored before is still shown";
    EXPECT_EQ(ui().lb_speed->text(), "");
    EXPECT_EQ(ui().lb_prg1->text(), GetMessageText(11));
    EXPECT_TRUE(ui().bt_start->isEnabled());
    EXPECT_TRUE(ui().bt_filecheck->isEnabled());
    // The first call cleared the stored speed, so the second leaves the count label empty; the
    // start button stays enabled.
    window->GameReady();
    EXPECT_EQ(ui().lb_count->text(), "") << "a second time the speed is gone";
    EXPECT_TRUE(ui().bt_start->isEnabled());
}

// The expected events trace the rule: an id ending in @vorn, in any case, together with a
// non-empty key gives the vorn event and shows the logo. An id at qz gives the qz event. A
// missing, empty or dangling key, an id without @, a repeated -id, or an option taken as the id
// all give the default event.
TEST_F(LauncherWindow, ChoosesTheAdvertisingPageAndLogoFromIdAndKey) {
    const QString base = appkit::AdvertisingPageBaseUrl();
    struct Case {
        QStringList arguments;
        const char* event;
        bool logo;
    };
    const Case cases[] = {
        {{}, "201110114843761", false},
        {{"tok", "-id", "Kim@VORN", "-key", "k"}, "201303181574894", true},
        {{"-id", "kim@qz", "-key", "k"}, "201404044387645", false},
        {{"-id", "kim@qz@vorn", "-key", "k"}, "201303181574894", true},
        {{"-id", "kim@qz"}, "201110114843761", false},
        {{"-id", "kim@qz", "-key"}, "201110114843761", false},
        {{"-key", "k", "-id"}, "201110114843761", false},
        {{"-id", "a@vorn", "-key", ""}, "201110114843761", false},
        {{"-id", "kim", "-key", "k"}, "201110114843761", false},
        {{"-id", "x@vorn", "-id", "y", "-key", "k"}, "201110114843761", false},
        {{"-id", "-key", "-key", "k"}, "201110114843761", false},
        {{"", "-id", "a@qz", "-key", "k"}, "201404044387645", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // A fresh window per case means no earlier choice of page or logo can carry over. Its
        // boxes still go to the shared script.
        ovlauncher fresh(boxes, nullptr, Qt::Window | Qt::FramelessWindowHint);
        fresh.SetArguments(c.arguments);
        EXPECT_EQ(fresh.Arguments(), c.arguments);
        EXPECT_EQ(fresh.Form().webView->RequestedUrl().query(), QStringLiteral("event=") + c.event);
        // `section('?', 0, 0)` keeps everything before the first '?', so the base must match
        // exactly, with only the event query after it.
        EXPECT_EQ(fresh.Form().webView->RequestedUrl().toString().section('?', 0, 0), base);
        EXPECT_EQ(!fresh.Form().img_vron_logo->isHidden(), c.logo);
    }
}

// Records whether the worker still ran when its window was asked to close
// (closing stops a running worker too).
class CloseWatch : public QObject {
public:
    // The filter is installed on the window itself, so it sees the window's own close events
    // before the window handles them.
    explicit CloseWatch(ovlauncher& window) : m_window(window) { window.installEventFilter(this); }
    bool Closed() const { return m_closed; }
    bool WorkerRanAtClose() const { return m_ran; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Close) {
            m_closed = true;
            // The flag is ORed so that a close that found the worker running stays recorded, even
            // if a later close finds it stopped.
            m_ran = m_ran || m_window.Worker().isRunning();
        }
        // Returning false never swallows the event, so watching does not change whether the window
        // closes.
        return false;
    }

private:
    ovlauncher& m_window;
    bool m_closed = false;
    bool m_ran = false;
};

// A thread of the test asks through the worker's own ask-and-wait and
// blocks on the window's real wait record until the window answers.
class AskingThread {
public:
    // The thread starts inside the constructor. This works only because `m_thread` is declared
    // after `m_done` and `m_answer`, so both are initialized before the lambda can write them.
    explicit AskingThread(std::function<quint32()> ask)
        : m_thread([this, ask] {
              m_answer = ask();
              // The atomic store of `m_done` comes after the answer is written, so a caller that
              // sees `Done()` true also sees the answer.
              m_done = true;
          }) {}
    // The destructor joins, so an ask that never returns blocks the end of the test's scope
    // instead of leaving a thread running.
    ~AskingThread() { m_thread.join(); }
    bool Done() const { return m_done; }
    quint32 Answer() const { return m_answer; }

private:
    std::atomic<bool> m_done{false};
    quint32 m_answer = 0;
    std::thread m_thread;
};

// Each case asks from a second thread while `ProcessUntil` runs the main thread's events. This
// lets the window show and answer the box while the asker blocks. Index 53 answers 0 after its
// one-button box. Index 33 returns the clicked button's value, and indices 52 and 0 return 0
// without any box.
TEST_F(LauncherWindow, AnswersTheWorkersQuestionsAndReleasesIt) {
    struct Case {
        quint32 idx;
        const char* scripted; // nullptr: no box expected
        quint32 answer;
    };
    const Case cases[] = {
        {53, "확인", 0},
        {33, "Retry", QMessageBox::Retry},
        {33, "Abort", QMessageBox::Abort},
        {52, nullptr, 0},
        {0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idx);
        const qsizetype before = boxes.Shown().size();
        // Only cases that expect a box script an answer; the count check below then shows whether
        // a box appeared or not.
        if (c.scripted != nullptr)
            boxes.Script(QString::fromUtf8(c.scripted));
        AskingThread asking([&] {
            return window->Worker().ShowMessageBoxAndWait(c.idx, QStringLiteral("/g/Bin32/x.dll"));
        });
        ASSERT_TRUE(ProcessUntil([&] { return asking.Done(); }));
        EXPECT_EQ(asking.Answer(), c.answer);
        ASSERT_EQ(boxes.Shown().size(), before + (c.scripted != nullptr ? 1 : 0));
        if (c.scripted == nullptr)
            continue;
        const appkit::BoxRecord& box = boxes.Shown().back();
        // Index 53 gives a critical box parented to the form, with messages 52 and 53 around the
        // path. Index 33 gives a parentless warning with the path quoted in front of message 33.
        if (c.idx == 53) {
            EXPECT_EQ(box.parentName, "ovlauncherClass");
            EXPECT_EQ(box.icon, QMessageBox::Critical);
            EXPECT_EQ(box.title, GetMessageText(3));
            EXPECT_EQ(box.text, GetMessageText(52) + "/g/Bin32/x.dll" + GetMessageText(53));
            EXPECT_EQ(box.buttonTexts, QStringList{GetMessageText(4)});
        } else {
            EXPECT_EQ(box.parentName, "");
            EXPECT_EQ(box.icon, QMessageBox::Warning);
            EXPECT_EQ(box.title, "OV Launcher");
            EXPECT_EQ(box.text, "\"/g/Bin32/x.dll\" " + GetMessageText(33));
            EXPECT_EQ(box.buttonTexts, (QStringList{"Retry", "Abort"}));
        }
    }
    // Every scripted answer must have been used by a box; a surplus would mean some expected box
    // never appeared.
    EXPECT_EQ(boxes.Unanswered(), 0);
}

// The sizes trace the text of the disk space message. 2.5e9 bytes reads 2Gb, 1e9 reads 1,000Mb
// with the locale's grouping, and 500000 leaves the size empty.
TEST_F(LauncherWindow, DiskSpaceWarningGoesOnOrStopsTheRunningWorker) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        double need;
        const char* size;
    };
    const Case sizes[] = {{2500000000.0, "2Gb"}, {1000000000.0, "1,000Mb"}, {500000.0, ""}};
    for (const Case& c : sizes) {
        // Message 4 is the first of the box's two buttons. Answering it lets the worker go on, so
        // the window stays open for the next size.
        boxes.Script(GetMessageText(4));
        AskingThread asking([&] {
            window->Worker().WarnDiskFreeSpaceAndWait(c.need);
            return 0u;
        });
        ASSERT_TRUE(ProcessUntil([&] { return asking.Done(); }));
        const appkit::BoxRecord& box = boxes.Shown().back();
        EXPECT_EQ(box.text, GetMessageText(42).arg(QString::fromLatin1(c.size)));
        EXPECT_EQ(box.informativeText, GetMessageText(43));
        EXPECT_EQ(box.title, GetMessageText(2));
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_TRUE(box.hasWindowIcon);
        // The window's own icon (the form's, with the two small pictures
        // added) is the box's.
        EXPECT_EQ(box.windowIcon.cacheKey(), window->windowIcon().cacheKey());
        EXPECT_EQ(box.parentName, "");
        EXPECT_EQ(box.buttonTexts, (QStringList{GetMessageText(4), GetMessageText(6)}));
    }
    QLocale::setDefault(QLocale::c());

    // Stop: the worker (running, and asking) is released and stopped, and
    // the window closes.
    window->show();
    // The worker must still be running when the box is answered; otherwise stopping it would not
    // be tested.
    StartHangingWorker();
    // Message 6 is the second button. It releases the waiting asker, stops and aborts the worker,
    // and closes the window.
    boxes.Script(GetMessageText(6));
    AskingThread asking([&] {
        window->Worker().WarnDiskFreeSpaceAndWait(3e9);
        return 0u;
    });
    ASSERT_TRUE(ProcessUntil([&] { return asking.Done(); }));
    EXPECT_FALSE(window->Worker().isRunning());
    EXPECT_TRUE(window->Worker().IsAborted());
    EXPECT_FALSE(window->isVisible());
}

// Here the buttons are messages 4 and 5. Answering 5 keeps the window and the running worker.
TEST_F(LauncherWindow, ClosingWhileTheWorkerRunsAsksFirst) {
    ShowActive();
    StartHangingWorker();
    boxes.Script(GetMessageText(5));
    window->Close();
    ASSERT_EQ(boxes.Shown().size(), 1);
    const appkit::BoxRecord& box = boxes.Shown().back();
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.title, GetMessageText(2));
    EXPECT_EQ(box.text, GetMessageText(28));
    EXPECT_EQ(box.informativeText, GetMessageText(29));
    EXPECT_EQ(box.buttonTexts, (QStringList{GetMessageText(4), GetMessageText(5)}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Worker().isRunning());

    // Escape asks the same; this time the player ends it.
    boxes.Script(GetMessageText(4));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(boxes.Shown().size(), 2);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Worker().isRunning());
    EXPECT_TRUE(window->Worker().IsAborted());
}

// With no worker running, closing skips the question entirely and the window just hides.
TEST_F(LauncherWindow, ClosingAnIdleWindowAsksNothing) {
    window->show();
    window->Close();
    EXPECT_TRUE(boxes.Shown().isEmpty());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(LauncherWindow, SpeedSwitchSetsTheWorkersLimitAndTellsThePlayer) {
    window->show();
    // Two answers are scripted because each toggle, on and off, shows its own information box.
    boxes.Script(GetMessageText(4));
    boxes.Script(GetMessageText(4));
    // Clicking either the button or the check box toggles the same state, and each toggle is
    // mirrored in the worker's speed limit.
    QTest::mouseClick(ui().bt_downspeed, Qt::LeftButton);
    EXPECT_TRUE(ui().cb_downspeed->isChecked());
    EXPECT_TRUE(window->Worker().IsSpeedDown());
    QTest::mouseClick(ui().cb_downspeed, Qt::LeftButton);
    EXPECT_FALSE(ui().cb_downspeed->isChecked());
    EXPECT_FALSE(window->Worker().IsSpeedDown());
    ASSERT_EQ(boxes.Shown().size(), 2);
    EXPECT_EQ(boxes.Shown()[0].text, GetMessageText(57));
    EXPECT_EQ(boxes.Shown()[1].text, GetMessageText(58));
    for (const appkit::BoxRecord& box : boxes.Shown()) {
        EXPECT_EQ(box.icon, QMessageBox::Information);
        EXPECT_EQ(box.title, GetMessageText(0));
        EXPECT_EQ(box.parentName, "ovlauncherClass");
        EXPECT_EQ(box.buttonTexts, QStringList{GetMessageText(4)});
    }
}

TEST_F(LauncherWindow, FileCheckButtonDisablesBothButtonsAndStartsTheCheck) {
    window->show();
    window->GameReady();
    QSignalSpy ready(&window->Worker(), &LauncherThread::SigGameReady);
    QSignalSpy errors(&window->Worker(), &LauncherThread::SigError);
    // The check runs in the real worker. Because no server list was read, it fails and the window
    // shows the error box and closes.
    boxes.Script(GetMessageText(4)); // the check fails here: no server list was read
    QTest::mouseClick(ui().bt_filecheck, Qt::LeftButton);
    EXPECT_FALSE(ui().bt_start->isEnabled());
    EXPECT_FALSE(ui().bt_filecheck->isEnabled());
    // The mode is read right after the click, before the worker can finish and the window closes.
    EXPECT_EQ(window->Worker().RunMode(), LauncherThread::ModeFileCheck);
    ASSERT_TRUE(
        ProcessUntil([&] { return !window->Worker().isRunning() && !window->isVisible(); }));
    EXPECT_EQ(errors.size(), 1);
    ASSERT_EQ(boxes.Shown().size(), 1);
    // The error signal's only argument becomes the box's detailed text.
    EXPECT_EQ(boxes.Shown()[0].detailedText, errors[0][0].toString());
}

// A patch run may report the game ready and go on: a click on the check
// button meanwhile starts nothing and leaves both buttons enabled.
TEST_F(LauncherWindow, FileCheckButtonWhileARunGoesOnChangesNothing) {
    window->show();
    StartHangingWorker();
    window->GameReady();
    // A run is still going, so the click must neither disable the buttons nor switch the worker
    // from patch mode.
    QTest::mouseClick(ui().bt_filecheck, Qt::LeftButton);
    EXPECT_TRUE(ui().bt_start->isEnabled());
    EXPECT_TRUE(ui().bt_filecheck->isEnabled());
    EXPECT_TRUE(window->Worker().isRunning());
    EXPECT_EQ(window->Worker().RunMode(), LauncherThread::ModePatch);
    EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(LauncherWindow, AdminShortcutsWorkOnlyAfterTheAdminFlag) {
    ShowActive();
    // The lambda splits each key combination into key and modifiers, the two separate arguments
    // `QTest::keyClick` takes.
    const auto press = [&](QKeyCombination keys) {
        QTest::keyClick(window.get(), keys.key(), keys.keyboardModifiers());
    };
    // Before the admin combination, none of these keys may show a view or set a worker flag.
    press(Qt::CTRL | Qt::Key_L);
    press(Qt::CTRL | Qt::Key_T);
    press(Qt::CTRL | Qt::Key_P);
    press(Qt::CTRL | Qt::Key_F1);
    press(Qt::CTRL | Qt::Key_F2);
    EXPECT_TRUE(ui().textEditLogger->isHidden());
    EXPECT_TRUE(ui().textEditLogger_2->isHidden());
    EXPECT_TRUE(ui().peer_logger->isHidden());
    EXPECT_FALSE(window->Worker().IsSaveTorrentSettings());
    EXPECT_FALSE(window->Worker().IsLoadTorrentSettings());
    EXPECT_FALSE(window->IsAdmin());

    // Ctrl+Shift+Alt+A turns on admin mode; every shortcut afterwards acts.
    press(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_A);
    EXPECT_TRUE(window->IsAdmin());
    press(Qt::CTRL | Qt::Key_L);
    EXPECT_TRUE(ui().textEditLogger->isVisible());
    EXPECT_EQ(ui().textEditLogger->geometry(), QRect(0, 0, 700, 450));
    window->Log(QStringLiteral("a log line"));
    EXPECT_TRUE(ui().textEditLogger->toPlainText().endsWith("a log line"));
    press(Qt::CTRL | Qt::Key_L);
    EXPECT_TRUE(ui().textEditLogger->isHidden());
    // Lines logged while the log view is hidden are not added to it.
    window->Log(QStringLiteral("unseen"));
    EXPECT_FALSE(ui().textEditLogger->toPlainText().contains("unseen"));

    press(Qt::CTRL | Qt::Key_T);
    EXPECT_TRUE(ui().textEditLogger_2->isVisible());
    EXPECT_TRUE(window->Worker().IsTorrentInfoView());
    window->SetTorrentInfo(QStringLiteral("torrent 1"));
    EXPECT_EQ(ui().textEditLogger_2->toPlainText(), "torrent 1");
    press(Qt::CTRL | Qt::Key_P);
    EXPECT_TRUE(ui().peer_logger->isVisible());
    EXPECT_EQ(ui().peer_logger->geometry(), QRect(350, 0, 350, 450));
    EXPECT_TRUE(window->Worker().IsTorrentPeerView());
    // A second Ctrl+P hides the peer view and clears the worker's peer flag. Peer text sent
    // afterwards is not put in the view.
    press(Qt::CTRL | Qt::Key_P);
    EXPECT_FALSE(window->Worker().IsTorrentPeerView());
    window->SetTorrentPeer(QStringLiteral("peer"));
    EXPECT_EQ(ui().peer_logger->toPlainText(), "") << "a hidden view keeps its text";
    press(Qt::CTRL | Qt::Key_F1);
    EXPECT_TRUE(window->Worker().IsSaveTorrentSettings());
    press(Qt::CTRL | Qt::Key_F2);
    EXPECT_TRUE(window->Worker().IsLoadTorrentSettings());
    EXPECT_TRUE(boxes.Shown().isEmpty());
}

// Ctrl+E raises the same error box as a worker error, with the fixed detail "Test!", and the
// window closes.
TEST_F(LauncherWindow, CtrlEShowsTheErrorBoxAndCloses) {
    ShowActive();
    boxes.Script(GetMessageText(4));
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(boxes.Shown().size(), 1);
    const appkit::BoxRecord& box = boxes.Shown()[0];
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.title, GetMessageText(3));
    EXPECT_EQ(box.text, GetMessageText(26));
    EXPECT_EQ(box.informativeText, GetMessageText(27));
    EXPECT_EQ(box.detailedText, "Test!");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(LauncherWindow, TraceGoesToTheFileAndTheBoundedLogView) {
    // Fifty lines more than the view holds show that the file keeps everything while the view
    // drops its oldest lines.
    for (int i = 0; i < ovlauncher::kLoggerLines + 50; ++i)
        window->Trace(QStringLiteral("line %1 가").arg(i));
    const QList<QByteArray> lines =
        launcher_test::ReadAll(Game("ovlauncher_trace.log")).split('\n');
    // Each line ends in a newline, so splitting yields one empty piece after the last line, hence
    // the extra 51.
    ASSERT_EQ(lines.size(), ovlauncher::kLoggerLines + 51);
    EXPECT_TRUE(QString::fromUtf8(lines[0]).contains(
        QRegularExpression(R"(^\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\] line 0 가$)")))
        << lines[0].toStdString();
    // The view keeps exactly `kLoggerLines` blocks and its last one is line `kLoggerLines + 49`,
    // so the dropped lines are the first ones.
    EXPECT_EQ(ui().textEditLogger->document()->blockCount(), ovlauncher::kLoggerLines);
    EXPECT_TRUE(ui().textEditLogger->toPlainText().endsWith(
        QStringLiteral("line %1 가").arg(ovlauncher::kLoggerLines + 49)));
}

TEST_F(LauncherWindow, StartKeysDoNothingBeforeGameReady) {
    // An executable recording client is in place, so any start that happened too early would leave
    // the argument file behind.
    launcher_test::WriteFile(Game("Bin32/tavro2main.exe"),
                             launcher_test::RecordingScript(Game("client-args")),
                             launcher_test::kExecutable);
    ShowActive();
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::mouseClick(ui().bt_start, Qt::LeftButton);
    EXPECT_TRUE(window->isVisible()) << "a game start closes the window at once";
    EXPECT_FALSE(QFile::exists(Game("client-args")));
}

// The game client is started with the launcher's arguments and "ovts" (or
// "-dummymode"), only after the worker has stopped; then the work folder
// "launcher/" goes and the window closes.
TEST_F(LauncherWindow, StartsTheClientWithItsArgumentsOnceTheWorkerHasStopped) {
    struct Case {
        bool dummy;
        Qt::Key key;
        const char* last;
    };
    // Return without dummy mode appends ovts. Keypad Enter with the dummy box checked appends
    // -dummymode.
    const Case cases[] = {{false, Qt::Key_Return, "ovts"}, {true, Qt::Key_Enter, "-dummymode"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        QFile::remove(Game("client-args"));
        // Zip archives carry no permission bits: the client arrives without
        // its execute permission.
        launcher_test::WriteFile(Game("Bin32/tavro2main.exe"),
                                 launcher_test::RecordingScript(Game("client-args")),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A new window per case so that no close, worker state or checked dummy box from the
        // previous case remains.
        window = std::make_unique<ovlauncher>(boxes, nullptr, Qt::Window | Qt::FramelessWindowHint);
        // A Hangul id and a key containing a space and a quote check that each argument arrives
        // whole and unsplit.
        const QStringList arguments{"Tv2Run", "-id", "김철수@qz", "-key", "a b\"c"};
        window->SetArguments(arguments);
        ShowActive();
        StartHangingWorker();
        // The work folder is created here, so its absence afterwards shows that the start removed
        // it.
        ASSERT_TRUE(QDir().mkpath(Game("launcher")));
        window->GameReady();
        ui().cb_dummyop->setChecked(c.dummy);
        // The watch is installed only after `GameReady`, so the only close it can see is the one
        // caused by the start.
        CloseWatch watch(*window);
        QTest::keyClick(window.get(), c.key,
                        c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(watch.Closed());
        // The worker must already be stopped when the close arrives, so the start stops it itself
        // before closing.
        EXPECT_FALSE(watch.WorkerRanAtClose()) << "the game start left the worker to the close";
        EXPECT_FALSE(window->Worker().isRunning());
        EXPECT_TRUE(window->Worker().IsAborted());
        EXPECT_FALSE(QFileInfo::exists(Game("launcher")));
        EXPECT_FALSE(window->isVisible());
        // The client script runs in its own process, so its record is waited for instead of
        // expected at once.
        ASSERT_TRUE(ProcessUntil([&] { return QFile::exists(Game("client-args")); }));
        EXPECT_EQ(launcher_test::RecordedArguments(Game("client-args")),
                  arguments + QStringList{c.last});
    }
}

TEST_F(LauncherWindow, StartsTheMiniDownloaderWithItsArgumentsWhenTheWorkerAsks) {
    launcher_test::WriteFile(Game("tavro2.exe"), launcher_test::RecordingScript(Game("mini-args")),
                             launcher_test::kExecutable);
    // An empty argument and one containing a newline must reach the mini downloader unchanged and
    // in place.
    const QStringList arguments{"Tv2Run", "-id", "ü", "", "a\nb"};
    window->SetArguments(arguments);
    window->show();
    // The signal is emitted directly, as if the worker had asked; no worker run is needed for
    // this.
    emit window->Worker().SigExecMiniLauncher();
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(ProcessUntil([&] { return QFile::exists(Game("mini-args")); }));
    EXPECT_EQ(launcher_test::RecordedArguments(Game("mini-args")), arguments);
}

// The new mini downloader takes "Tavro2" at its start: the launcher that
// starts it must not hold the name any more, whoever held it in this process.
TEST_F(LauncherWindow, TheMiniDownloaderStartsWithTheRunMutexFree) {
    // The holders cover each way this process can own the name when the mini downloader is
    // started.
    enum class Holder {
        Worker,      // the worker's run, still going when it asks
        ProbeTookIt, // the start-up probe took the free name for the first run
        ProbeKept,   // the probe found another program's name (the player went
                     // on) and that program has ended since
    };
    struct Case {
        const char* name;
        Holder holder;
    };
    const Case cases[] = {
        {"worker", Holder::Worker},
        {"probe took the name", Holder::ProbeTookIt},
        {"probe kept another program's name", Holder::ProbeKept},
    };
    // The recorder script writes whether it could take the name, plus its arguments, into this
    // record.
    const QString record = Game("mini-record.json");
    launcher_test::WriteFile(
        Game("tavro2.exe"),
        mutex_test::MutexStateRecorder(folder.filePath("run"), RunMutex::kName, record),
        launcher_test::kExecutable);
    const QStringList arguments{"Tv2Run", "-id", "ü", ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(record);
        window = std::make_unique<ovlauncher>(boxes, nullptr, Qt::Window | Qt::FramelessWindowHint);
        window->SetArguments(arguments);
        // As in the launcher's main, the probe lives until the program ends.
        std::optional<appkit::RunMutexProbe> probe;
        std::optional<platform::NamedMutex> other;
        switch (c.holder) {
        case Holder::Worker:
            StartHangingWorker();
            ASSERT_TRUE(ProcessUntil([] { return RunMutex::IsHeld(); }));
            break;
        case Holder::ProbeTookIt:
            probe.emplace(appkit::RunMutexProbe::Probe());
            ASSERT_FALSE(probe->AlreadyRunning());
            break;
        case Holder::ProbeKept:
            // Another holder of the name is created first, so the probe finds it taken. That
            // holder is then dropped, leaving only the probe's own handle.
            other = platform::NamedMutex::Create(RunMutex::kName);
            probe.emplace(appkit::RunMutexProbe::Probe());
            ASSERT_TRUE(probe->AlreadyRunning());
            other.reset();
            break;
        }
        window->show();
        emit window->Worker().SigExecMiniLauncher();
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->Worker().isRunning());
        // The record appears only once the started program has run and looked at the name.
        ASSERT_TRUE(ProcessUntil([&] { return QFile::exists(record); }));
        const mutex_test::MutexRecord started = mutex_test::ReadMutexRecord(record);
        EXPECT_EQ(started.mutex, "free");
        EXPECT_EQ(started.arguments, arguments);
        RunMutex::LetGo();
    }
}

TEST_F(LauncherWindow, AWorkerErrorShowsTheErrorBoxAndCloses) {
    window->show();
    boxes.Script(GetMessageText(4));
    // The signal carries the error text, which must become the box's detailed text before the
    // window closes.
    emit window->Worker().SigError(QStringLiteral("\"ParseServerList\" - error: x"));
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_EQ(boxes.Shown()[0].detailedText, "\"ParseServerList\" - error: x");
    EXPECT_FALSE(window->isVisible());

    // A second window tests `Critical` alone: it shows a critical box with title 3 and the given
    // text and informative text.
    ovlauncher other(boxes, nullptr, Qt::Window | Qt::FramelessWindowHint);
    boxes.Script(GetMessageText(4));
    other.Critical(QStringLiteral("text"), QStringLiteral("info"));
    const appkit::BoxRecord& box = boxes.Shown().back();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, GetMessageText(3));
    EXPECT_EQ(box.text, "text");
    EXPECT_EQ(box.informativeText, "info");
}

} // namespace
