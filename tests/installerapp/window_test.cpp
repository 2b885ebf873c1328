// The installer window on the offscreen platform: what each state shows, the
// progress and speed texts, the run counter, closing while the worker runs,
// dragging, links, and the programs it starts at the end.
#include "InstallerTestSupport.h"
#include "installerapp/InstallerTexts.h"
#include "platform/Registry.h"
#include "worker/MessageTable.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLocale>
#include <QMetaMethod>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <unistd.h>

namespace {

using installer_test::ProcessEventsUntil;
using installer_test::ReadLines;
using installer_test::ScriptedWorker;
using installer_test::WindowFixture;
using installer_test::WriteRecordingProgram;

// Records the URLs the window hands to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Registers this object for each given scheme, so QDesktopServices::openUrl calls Open instead
    // of a desktop program; a URL of any other scheme is not recorded.
    explicit UrlRecorder(const QStringList& schemes) : m_schemes(schemes) {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    // Each scheme is unset again, so a later openUrl does not reach a destroyed recorder.
    ~UrlRecorder() override {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Filled by Open, in the order the window opened the URLs.
    QList<QUrl> opened;

public slots:
    // setUrlHandler finds this slot by the name "Open", so it must stay a slot and keep that name.
    void Open(const QUrl& url) { opened << url; }

private:
    // Kept so the destructor unsets exactly the schemes the constructor set.
    QStringList m_schemes;
};

class WindowTest : public WindowFixture {
protected:
    // Finds a child of the window by its object name; it returns null when no child of type T has
    // that name.
    template <typename T = QWidget> T* W(const char* name) const {
        return window->findChild<T*>(QLatin1String(name));
    }
    // The buttons and the animation strip that are not hidden.
    QStringList Shown() const {
        // Names are added in the fixed order of the list below, so expectations must list them in
        // that order.
        QStringList shown;
        for (const char* name : {"bt_install", "bt_cancel", "bt_pause", "bt_continue", "bt_start",
                                 "bt_close", "img_prg", "img_vorn_logo"})
            if (!W(name)->isHidden())
                shown << QLatin1String(name);
        return shown;
    }
    // The text of the QLabel child with that name.
    QString Label(const char* name) const { return W<QLabel>(name)->text(); }
};

TEST_F(WindowTest, MetaObjectListsTheWindowsSlotsInOrder) {
    MakeWindow();
    const QMetaObject* meta = window->metaObject();
    EXPECT_STREQ(meta->className(), "ovinstaller");
    QStringList methods;
    // Starting at methodOffset leaves out the methods inherited from base classes, so only those
    // the window's own class declares are checked, each of which must be a slot.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        EXPECT_EQ(meta->method(i).methodType(), QMetaMethod::Slot);
        methods << QString::fromLatin1(meta->method(i).methodSignature());
    }
    // (The meta-object spells qint64 and quint32 by their normalized names.)
    const QStringList expected{"LinkClickedSlot(QUrl)",
                               "UrlChanged(QUrl)",
                               "Close()",
                               "SetInstall()",
                               "StartInstall()",
                               "StartPatch(QDir)",
                               "PausePatch()",
                               "ContinuePatch()",
                               "ChangeInstallPath()",
                               "OpenInstallPath()",
                               "Abort()",
                               "GameReady()",
                               "QuestionFullPatch()",
                               "ExecuteGame()",
                               "ExecMiniLauncher()",
                               "SetMessageLabel(QString)",
                               "SetProgress(float)",
                               "SetBps(QString)",
                               "SetBps(qlonglong)",
                               "Log(QString)",
                               "Trace(QString)",
                               "Error(QString)",
                               "Critical(QString,QString)",
                               "ShowMessageBox(uint,QString)",
                               "ProgressAnimartion()",
                               "WarningDiskFreeSpace(double)"};
    // Both lists are compared as one joined string, so a mismatch prints them whole.
    EXPECT_EQ(methods.join(' ').toStdString(), expected.join(' ').toStdString());
}

// The cases fix where text and bar part: 0.004 still reads 0% while the bar holds 2 of 649 pixels,
// and rates just below 1 stay at 99%; 0.5 × 649 = 324.5 and 0.004 × 649 ≈ 2.6 both land on the
// lower whole pixel.
TEST_F(WindowTest, ProgressShowsWholePercentAndFillsTheBarByPixels) {
    MakeWindow();
    const struct {
        float rate;
        const char* text;
        int value;
    } cases[] = {
        {0.0f, "0%", 0},     {0.5f, "50%", 324},  {0.995f, "99%", 642}, {0.9999f, "99%", 642},
        {0.99f, "99%", 642}, {1.0f, "100%", 649}, {0.004f, "0%", 2},    {0.255f, "26%", 165},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        window->SetProgress(c.rate);
        EXPECT_EQ(Label("lb_progress"), QLatin1String(c.text));
        EXPECT_EQ(Label("lb_progress_shadow"), QLatin1String(c.text));
        // Checked in every case, so a SetProgress that changed the range would show.
        EXPECT_EQ(W<QProgressBar>("progressBar")->maximum(), 649);
        EXPECT_EQ(W<QProgressBar>("progressBar")->value(), c.value);
    }
}

// The unit changes at 1024 and at 1048576; 1048575 / 1024 ≈ 1023.999 rounds to one decimal as
// "1024.0 kB/s", and 5 × 1048576 + 524288 bytes is 5.5 MB; a rate of 0 leaves the line empty.
TEST_F(WindowTest, SpeedLineShowsOneDecimalWithItsUnit) {
    MakeWindow();
    const struct {
        qint64 rate;
        const char* text;
    } cases[] = {
        {0, ""},
        {1, "1.0 bytes/sec"},
        {1023, "1023.0 bytes/sec"},
        {1024, "1.0 kB/s"},
        {1536, "1.5 kB/s"},
        {1048575, "1024.0 kB/s"},
        {1048576, "1.0 MB/s"},
        {5 * 1048576 + 524288, "5.5 MB/s"},
    };
    for (const auto& c : cases) {
        // The qint64 overload; the QString overload further down shows its text as given.
        window->SetBps(c.rate);
        EXPECT_EQ(Label("lb_bps"), QLatin1String(c.text)) << c.rate;
    }
    window->SetBps(QStringLiteral("3분 남음"));
    EXPECT_EQ(Label("lb_bps"), QStringLiteral("3분 남음"));
    window->SetMessageLabel(QStringLiteral("패치 중"));
    EXPECT_EQ(Label("lb_info"), QStringLiteral("패치 중"));
}

// 5.5e9 shows as "5Gb" and 999999999 as "999Mb", so parts are cut, not rounded; exactly 1e9 falls
// to megabytes, and 1e6 or less gives an empty text.
TEST(InstallerTextsTest, DiskSizeTextInWholeGigaOrMegabytes) {
    // The default locale, so the expectation for 1e9 holds whatever group separator that locale
    // puts into 1000.
    const QLocale locale;
    const struct {
        double bytes;
        QString text;
    } cases[] = {
        {5.5e9, QStringLiteral("5Gb")},
        {1000000001.0, QStringLiteral("1Gb")},
        {1000000000.0, locale.toString(1000) + QStringLiteral("Mb")},
        {999999999.0, QStringLiteral("999Mb")},
        {1000001.0, QStringLiteral("1Mb")},
        {1000000.0, QString()},
        {0.0, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installer::DiskSizeText(c.bytes), c.text) << c.bytes;
}

// Checks the shape instead of one exact string: a whole number and a single trailing percent sign;
// 0.999 gives 99, not 100.
TEST(InstallerTextsTest, PercentTextIsAWholeNumberAndOnePercentSign) {
    const struct {
        float rate;
        int percent;
    } cases[] = {{0.0f, 0}, {0.123f, 12}, {0.5f, 50}, {0.999f, 99}, {1.0f, 100}};
    for (const auto& c : cases) {
        const QString text = installer::PercentText(c.rate);
        EXPECT_TRUE(text.endsWith(QLatin1Char('%'))) << text.toStdString();
        EXPECT_FALSE(text.endsWith(QLatin1String("%%"))) << text.toStdString();
        bool whole = false;
        // chopped(1) drops the sign, and toInt reports failure through `whole` on a decimal part
        // or a second sign.
        EXPECT_EQ(text.chopped(1).toInt(&whole), c.percent) << text.toStdString();
        EXPECT_TRUE(whole) << text.toStdString();
    }
}

TEST_F(WindowTest, EachStateShowsItsButtons) {
    // The script holds first, so the patching state can be looked at; once released it reports
    // game ready twice, so the finished state must hold up under a repeated signal, and then it
    // holds again.
    MakeWindow({}, [](ScriptedWorker& w) {
        w.Hold(); // patching until the test lets
                  // it go on
        emit w.SigGameReady();
        emit w.SigGameReady();
        w.Hold();
    });
    // Built: the form's placeholders are
    // replaced at once.
    EXPECT_EQ(Shown(), (QStringList{"bt_install", "bt_cancel"}));
    EXPECT_EQ(Label("lb_progress"), QStringLiteral("0%"));
    EXPECT_EQ(Label("lb_progress_shadow"), QStringLiteral("0%"));
    EXPECT_EQ(Label("lb_info"), QString());
    EXPECT_EQ(Label("lb_bps"), QString());
    EXPECT_EQ(window->windowIcon().availableSizes().size() >= 2, true);
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(W("frame")->testAttribute(Qt::WA_TransparentForMouseEvents));

    // An existing folder switches to the patching buttons, locks the folder controls, writes the
    // folder with native separators into the edit and starts the worker thread.
    window->StartPatch(QDir(Folder()));
    EXPECT_EQ(Shown(), (QStringList{"bt_cancel", "bt_pause", "img_prg"}));
    EXPECT_FALSE(W("bt_changedir")->isEnabled());
    EXPECT_FALSE(W("textEdit")->isEnabled());
    EXPECT_EQ(W<QTextEdit>("textEdit")->toPlainText(), QDir::toNativeSeparators(Folder()));
    EXPECT_TRUE(window->Worker().isRunning());

    // While paused, img_prg is hidden along with bt_pause.
    QTest::mouseClick(W("bt_pause"), Qt::LeftButton);
    EXPECT_EQ(Shown(), (QStringList{"bt_cancel", "bt_continue"}));
    EXPECT_TRUE(window->Worker().IsPaused());

    QTest::mouseClick(W("bt_continue"), Qt::LeftButton);
    EXPECT_EQ(Shown(), (QStringList{"bt_cancel", "bt_pause", "img_prg"}));
    EXPECT_FALSE(window->Worker().IsPaused());

    // A speed set before game ready; the empty lb_bps below shows that reaching game ready clears
    // it.
    window->SetBps(2048);
    scripted->Release();
    // The worker's signals come from its own thread, so the test runs the event loop until the
    // start button appears; the extra processEvents lets the second game-ready signal arrive too.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !W("bt_start")->isHidden(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(), (QStringList{"bt_start", "bt_close", "img_prg"}));
    EXPECT_EQ(Label("lb_progress"), QStringLiteral("100%"));
    EXPECT_EQ(W<QProgressBar>("progressBar")->value(), 649);
    EXPECT_EQ(Label("lb_bps"), QString());
    EXPECT_EQ(Label("lb_info"), GetMessageText(60));

    // Signals after game ready still reach the
    // labels.
    window->SetProgress(0.5f);
    EXPECT_EQ(Label("lb_progress"), QStringLiteral("50%"));
    // The whole flow from start to game ready shows no box.
    EXPECT_TRUE(boxes->Shown().isEmpty());
}

TEST_F(WindowTest, MissingFolderShowsTheErrorBoxAndCloses) {
    // The one scripted answer, for the error box.
    MakeWindow({QStringLiteral("확인")});
    window->show();
    // A folder that does not exist: StartPatch shows the error and closes without starting the
    // worker.
    window->StartPatch(QDir(FilePath(QStringLiteral("no-such-folder"))));

    ASSERT_EQ(boxes->Shown().size(), 1);
    const appkit::BoxRecord& box = boxes->Shown().front();
    // The box is parented to the window's form object, whose name differs from the class name
    // checked in the first test.
    EXPECT_EQ(box.parentName, QStringLiteral("ovinstallerClass"));
    EXPECT_TRUE(box.hasWindowIcon);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, GetMessageText(3));
    EXPECT_EQ(box.text, GetMessageText(26));
    EXPECT_EQ(box.informativeText, GetMessageText(27));
    EXPECT_EQ(box.detailedText, QStringLiteral("!QDir::exists()"));
    EXPECT_EQ(box.buttonTexts, QStringList{GetMessageText(4)});
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Worker().isRunning());
}

// The text of SigError is shown as the box's detailed text unchanged.
TEST_F(WindowTest, WorkerErrorShowsTheErrorBoxAndCloses) {
    MakeWindow({QStringLiteral("확인")}, [](ScriptedWorker& w) {
        emit w.SigError(QStringLiteral("\"ParseServerList\" "
                                       "- error: x"));
    });
    window->show();
    window->StartPatch(QDir(Folder()));
    // The error arrives from the worker thread, so the test waits for the window to close.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window->isVisible(); }));
    ASSERT_EQ(boxes->Shown().size(), 1);
    EXPECT_EQ(boxes->Shown().front().detailedText,
              QStringLiteral("\"ParseServerList\" - error: x"));
}

TEST_F(WindowTest, CloseWhileTheWorkerRunsAsksFirst) {
    // Two answers in turn: the first for the click on bt_cancel, the second for the title bar's
    // close button.
    MakeWindow({QStringLiteral("취소"), QStringLiteral("확인")},
               [](ScriptedWorker& w) { w.Hold(); });
    window->show();
    window->StartPatch(QDir(Folder()));

    QTest::mouseClick(W("bt_cancel"), Qt::LeftButton);
    ASSERT_EQ(boxes->Shown().size(), 1);
    const appkit::BoxRecord& box = boxes->Shown().front();
    EXPECT_EQ(box.parentName, QStringLiteral("ovinstallerClass"));
    // Unlike the error box, this question box carries no window icon.
    EXPECT_FALSE(box.hasWindowIcon);
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.title, GetMessageText(2));
    EXPECT_EQ(box.text, GetMessageText(28));
    EXPECT_EQ(box.informativeText, GetMessageText(29));
    EXPECT_EQ(box.buttonTexts, (QStringList{GetMessageText(4), GetMessageText(5)}));
    // "취소": nothing changes.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Worker().isRunning());
    EXPECT_FALSE(window->Worker().IsAborted());

    // "확인" on the close button of the title
    // bar: the worker is stopped.
    QTest::mouseClick(W("bt_miniclose"), Qt::LeftButton);
    EXPECT_EQ(boxes->Shown().size(), 2);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Worker().IsAborted());
    // The worker has already finished when the click returns, so closing stops the thread and
    // waits for it.
    EXPECT_TRUE(window->Worker().isFinished());
}

TEST_F(WindowTest, CloseWithoutARunningWorkerClosesAtOnce) {
    MakeWindow();
    window->show();
    QTest::mouseClick(W("bt_cancel"), Qt::LeftButton);
    // With no worker running, closing asks nothing.
    EXPECT_TRUE(boxes->Shown().isEmpty());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, RunCountGrowsAtGameReadyOnlyForAnInstalledGame) {
    MakeWindow();
    // A new Registry on each call reads what the window has stored.
    const auto runCount = [] { return platform::Registry().value(QStringLiteral("RunCount")); };

    window->GameReady();
    // GameReady counts only when KorInstallPath is recorded.
    EXPECT_FALSE(runCount().isValid()) << "no install folder recorded: nothing "
                                          "is counted";

    {
        // The block ends this Registry after sync, so the window's own Registry reads the stored
        // path.
        platform::Registry registry;
        registry.setValue(QStringLiteral("KorInstallPath"), Folder());
        registry.sync();
    }
    window->GameReady();
    EXPECT_EQ(runCount().toInt(), 1);
    window->GameReady();
    EXPECT_EQ(runCount().toInt(), 2);

    {
        platform::Registry registry;
        registry.setValue(QStringLiteral("RunCount"), QStringLiteral("many"));
        registry.sync();
    }
    window->GameReady();
    // A stored value that is no number is taken as 0, so the next GameReady writes 1.
    EXPECT_EQ(runCount().toInt(), 1) << "a value that is no number counts as "
                                        "0";
}

TEST_F(WindowTest, DraggingMovesTheWindowWithTheLeftButtonOnly) {
    MakeWindow();
    window->move(100, 100);
    window->show();
    // Waits until the offscreen window is exposed, so pos() and the mouse events refer to the
    // shown window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QPoint start = window->pos();

    // On a label (which does not take the mouse)
    // and on the frame image.
    for (const char* where : {"lb_info", "lb_dirmsg"}) {
        QWidget* widget = W(where);
        const QPoint at = widget->rect().center();
        QTest::mousePress(widget, Qt::RightButton, {}, at);
        QTest::mouseMove(widget, at + QPoint(30, 20));
        QTest::mouseRelease(widget, Qt::RightButton, {}, at + QPoint(30, 20));
        EXPECT_EQ(window->pos(), start) << where
                                        << ": the right button does not "
                                           "drag";
    }

    QWidget* label = W("lb_info");
    const QPoint at = label->rect().center();
    QTest::mousePress(label, Qt::LeftButton, {}, at);
    QTest::mouseMove(label, at + QPoint(30, 20));
    QTest::mouseRelease(label, Qt::LeftButton, {}, at + QPoint(30, 20));
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));

    // Between two widgets, where only the frame
    // image lies.
    const QPoint empty(400, 500);
    // Guards that no other child lies at this spot, so the press tests a drag on the bare area.
    ASSERT_EQ(window->childAt(empty), W("centralWidget"));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, empty);
    QTest::mouseMove(window.get(), empty + QPoint(-10, 5));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, empty + QPoint(-10, 5));
    // The two left-button drags add up: (30, 20) + (-10, 5) = (20, 25).
    EXPECT_EQ(window->pos(), start + QPoint(20, 25));
}

TEST_F(WindowTest, OnlyWebLinksReachTheDesktop) {
    MakeWindow();
    // Every scheme the test tries is recorded, so a link the window should drop would show up in
    // `opened`.
    UrlRecorder desktop({"http", "https", "file", "ftp", "mailto"});
    const QUrl page(QStringLiteral("http://127.0.0.1:1/event?id=1"));
    const QUrl secure(QStringLiteral("https://127.0.0.1:1/notice"));
    for (const QUrl& url :
         {page, secure, QUrl(QStringLiteral("file:///etc/passwd")),
          QUrl(QStringLiteral("ftp://127.0.0.1/x")), QUrl(QStringLiteral("mailto:a@b")), QUrl()})
        window->LinkClickedSlot(url);
    // Only the http and https links arrive, in the order clicked; file, ftp, mailto and the empty
    // URL are dropped.
    EXPECT_EQ(desktop.opened, (QList<QUrl>{page, secure}));
}

TEST_F(WindowTest, OpenFolderHandsTheFolderToTheDesktopAsAFileUrl) {
    MakeWindow();
    UrlRecorder desktop({"file"});
    // Characters that a URL written as text
    // would take for its own syntax.
    const QString folder = FilePath(QStringLiteral("게임 #1 %20?"));
    ASSERT_TRUE(QDir().mkpath(folder));
    W<QTextEdit>("textEdit")->setPlainText(folder);
    QTest::mouseClick(W("bt_opendir"), Qt::LeftButton);
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened.front().toLocalFile(), folder);

    W<QTextEdit>("textEdit")->setPlainText(FilePath(QStringLiteral("missing")));
    QTest::mouseClick(W("bt_opendir"), Qt::LeftButton);
    // The count stays at one after a folder that does not exist.
    EXPECT_EQ(desktop.opened.size(), 1) << "a missing folder is not opened";
}

TEST_F(WindowTest, TraceLinesAreDatedAndAppendedAcrossRuns) {
    {
        // A trace from an earlier run, which the window must keep.
        QFile old(FilePath(QStringLiteral("ovinstaller_trace.log")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier run\n");
    }
    MakeWindow();
    window->Trace(QStringLiteral("[setup] pre patch exists : 0"));
    window->Trace(QStringLiteral("두번째"));
    const QStringList lines = ReadLines(FilePath(QStringLiteral("ovinstaller_trace.log")));
    // The old line plus one line per Trace call shows the file is appended to, not truncated.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("earlier run"));
    // Each line starts with the time in brackets as "[yyyy/MM/dd hh:mm:ss] ".
    const QRegularExpression dated(QStringLiteral(R"(^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] )"));
    EXPECT_TRUE(dated.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] [setup] pre patch exists : 0")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("] 두번째")));
}

TEST_F(WindowTest, ConstructionMakesTheTraceFileAndEmptiesTheWorkerLog) {
    {
        QFile log(FilePath(QStringLiteral("ovlauncher.log")));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("an old run\n");
    }
    MakeWindow();
    EXPECT_TRUE(QFile::exists(FilePath(QStringLiteral("ovinstaller_trace.log"))));
    // The worker log from an earlier run is emptied to zero bytes when the window is built.
    EXPECT_EQ(QFileInfo(FilePath(QStringLiteral("ovlauncher.log"))).size(), 0);
}

TEST_F(WindowTest, ProgressAnimationCyclesThroughItsThreeFrames) {
    MakeWindow();
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        // Each call moves the strip to the next frame.
        window->ProgressAnimartion();
        seen << W("img_prg")->styleSheet();
    }
    const QString first = seen[0];
    ASSERT_TRUE(first.startsWith(QStringLiteral("image: "
                                                "url(:/ovinstaller/"
                                                "Resources/prg_ani_")));
    EXPECT_EQ(seen[3], first);
    // Four calls, three different style sheets, and the fourth equal to the first: the frames
    // repeat in a cycle of three.
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 3);
    for (const QString& sheet : seen)
        EXPECT_TRUE(
            QRegularExpression(
                QStringLiteral(R"(^image: url\(:/ovinstaller/Resources/prg_ani_[123]\.jpg\);$)"))
                .match(sheet)
                .hasMatch())
            << sheet.toStdString();
}

} // namespace

#include "window_test.moc"
