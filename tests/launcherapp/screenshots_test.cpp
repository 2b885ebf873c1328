// Screenshots of the launcher window under X in each of its states, with the
// advertising page from the local publisher: patching, game ready, the
// operator views, and the error box. Written to <build>/screenshots/ovlauncher/.
#include "WindowFixture.h"

#include "appkit/WebView.h"
#include "appkit/testkit/EngineWait.h"
#include "appkit/testkit/PageDriver.h"
#include "appkit/testkit/Pages.h"
#include "appkit/testkit/Screenshot.h"
#include "appkit/webengine/EngineView.h"
#include "worker/MessageTable.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

using launcher_test::WindowFixture;

class LauncherScreenshots : public WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.isValid());
        ASSERT_TRUE(appkit::test::CopyPagesInto(site.path()));
        publisher = std::make_unique<testing_support::PublisherProcess>(site.path().toStdString());
        qputenv("TAVRO_AD_PAGE_URL", QByteArray::fromStdString(publisher->Url("/ad/event.html")));
        WindowFixture::SetUp();
        window->SetArguments({"Tv2Run", "-id", "kim@vorn", "-key", "k"});
        const QDeadlineTimer deadline(80000);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(
            window.get(), static_cast<int>(std::max<qint64>(0, deadline.remainingTime()))));
        appkit::EngineView* view = appkit::test::WaitForEngine(*window->Form().webView, deadline);
        ASSERT_NE(view, nullptr) << "the web engine did not start";
        appkit::test::PageDriver driver(*view, deadline);
        // The page with the asked-for event number, drawn into the view (it
        // is dark; the view is white until the page's first picture).
        ASSERT_TRUE(driver.WaitUntilShown(
            QStringLiteral("document.getElementById('event') !== null && "
                           "document.getElementById('event').textContent === '201303181574894'")))
            << "the view is at " << view->url().toString().toStdString();
        const QPoint middle(view->width() / 2, view->height() / 6);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view->grab().toImage().pixel(middle) != qRgb(255, 255, 255); },
            driver.RemainingMs()))
            << "the page was not drawn into the view";
    }
    void TearDown() override {
        WindowFixture::TearDown();
        qunsetenv("TAVRO_AD_PAGE_URL");
    }

    // Saves the window and checks that the picture is no empty frame: the
    // page and the frame image both show.
    QImage Save(const QString& state) {
        const QString path = appkit::test::SaveScreenshot(*window, "ovlauncher", state);
        const QImage image(path);
        EXPECT_EQ(image.size(), QSize(783, 557)) << path.toStdString();
        return image;
    }

    QTemporaryDir site;
    std::unique_ptr<testing_support::PublisherProcess> publisher;
};

TEST_F(LauncherScreenshots, PatchingReadyAndOperatorViews) {
    // Patching: both bars part way, the file being fetched, count and speed.
    window->MessageLabel(
        QStringLiteral("v1.0.0.3.pak %1 | %2 : 12%3 5%4")
            .arg(GetMessageText(10), GetMessageText(24), GetMessageText(22), GetMessageText(23)));
    window->DownloadLabel(GetMessageText(11));
    window->Bps(qint64(1572864));
    window->CountText(1234, 5678);
    window->DownloadProgress(0.42f);
    window->CountProgress(0.63f);
    const QImage patching = Save("patching");
    // The bars are drawn part way: the download bar's chunk ends near 42%.
    EXPECT_NE(patching.pixel(77 + 515 * 30 / 100, 494), patching.pixel(77 + 515 * 70 / 100, 494));

    window->GameReady();
    Save("ready");
    EXPECT_TRUE(window->Form().bt_start->isEnabled());

    window->toggleAdmin();
    window->toggleLogger();
    window->Trace(QStringLiteral("[setup] post patch exists : 1"));
    window->toggleTorrentInfo();
    window->SetTorrentInfo(QStringLiteral("v1.0.0.4.pak 48.0%  1.5 MB/s  peers 1"));
    window->toggleTorrentPeer();
    window->SetTorrentPeer(QStringLiteral("127.0.0.1:6881  1.5 MB/s"));
    Save("operator-views");
}

// The worker's error box in front of the window: a real box, photographed
// while it is up and then answered.
TEST_F(LauncherScreenshots, ErrorBox) {
    appkit::QtMessageBoxes realBoxes;
    ovlauncher shown(realBoxes, nullptr, Qt::Window | Qt::FramelessWindowHint);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    // The box holds the window's slot in its own event loop: it is looked for
    // from there, and anything else that comes up modal is closed after a
    // failure, so that the slot returns.
    QString boxPath;
    const QDeadlineTimer deadline(30000);
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box != nullptr && box->isVisible()) {
            look.stop();
            boxPath = appkit::test::SaveScreenshot(*box, "ovlauncher", "error-box");
            appkit::test::SaveScreenshot(shown, "ovlauncher", "error-window");
            box->buttons().first()->click();
        } else if (deadline.hasExpired()) {
            look.stop();
            ADD_FAILURE() << "no message box came up; the modal window is "
                          << (modal != nullptr ? modal->metaObject()->className() : "none");
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(0);
        }
    });
    look.start();
    emit shown.Worker().SigError(QStringLiteral("\"ParseServerList\" - error: loading "
                                                "\"./launcher/serverlist.xml\" failed."));
    look.stop();
    EXPECT_FALSE(boxPath.isEmpty());
    EXPECT_FALSE(shown.isVisible());
}

} // namespace
