// A whole installation of the sample game driven through the installer
// window under Xvfb: the window's own patch worker installs the game that the
// publisher and seeder serve on 127.0.0.1; the player pauses, continues and
// starts the game. Screenshots of patching, paused and game ready are written
// to the screenshot folder.
#include "InstallerTestSupport.h"
#include "appkit/WebView.h"
#include "appkit/testkit/EngineWait.h"
#include "appkit/testkit/PageDriver.h"
#include "appkit/testkit/Screenshot.h"
#include "appkit/webengine/EngineView.h"
#include "tests/e2e/E2eSupport.h"
#include "worker/MessageTable.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

#include <algorithm>

namespace {

using installer_test::ProcessEventsUntil;

// Takes the web links that the window hands to the desktop's browser.
class Browser : public QObject {
    Q_OBJECT
public:
    Browser() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened << url; }
};

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* folder : {"install", "config", "run"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QLatin1String(folder)));
        QFile::setPermissions(m_root.filePath("run"), QFileDevice::ReadOwner |
                                                          QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_root.filePath("run").toUtf8());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_root.filePath("config"));
        m_previous = QDir::currentPath();
    }
    void TearDown() override {
        m_window.reset();
        QDir::setCurrent(m_previous);
        qunsetenv("TAVRO_INFO_SERVER_URL");
        qunsetenv("TAVRO_INSTALLER_PAGE_URL");
    }

    QString Install() const { return m_root.filePath("install"); }
    template <typename T = QWidget> T* W(const char* name) const {
        return m_window->findChild<T*>(QLatin1String(name));
    }

    QTemporaryDir m_root;
    QString m_previous;
    std::unique_ptr<ovinstaller> m_window;
};

TEST_F(InstallTest, SampleGameInstallsThroughTheWindowWithPauseAndGameStart) {
    // Every wait of the test draws on this, well under the CTest time-out.
    const QDeadlineTimer deadline(95000);
    const auto left = [&] {
        return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
    };
    // The sample game's publisher, serving the installer page beside it.
    e2e::SampleGame game(m_root.path(), {}, {}, [](const QString& site) {
        const QString page = QStringLiteral("/tavro2/launcher/downloader/downloader.html");
        QDir().mkpath(QFileInfo(site + page).absolutePath());
        QFile::copy(QStringLiteral(PAGES_SITE) + page, site + page);
    });
    const QString base = game.InfoUrl().chopped(QStringLiteral("info/").size());
    qputenv("TAVRO_INFO_SERVER_URL", game.InfoUrl().toUtf8());
    qputenv("TAVRO_INSTALLER_PAGE_URL", base.toUtf8());

    // The player's folder holds the installer and the current mini downloader.
    ASSERT_TRUE(QFile::copy(game.Site() + "/info/tavro2.exe_", Install() + "/tavro2.exe"));
    QDir::setCurrent(Install());

    m_window = std::make_unique<ovinstaller>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto boxes = std::make_unique<appkit::ScriptedMessageBoxes>();
    appkit::ScriptedMessageBoxes* shown = boxes.get();
    m_window->SetMessageBoxes(std::move(boxes));
    m_window->Worker().SetEngineModuleFolder(QStringLiteral(PAK_MODULE_FOLDER));
    // Below the spots where the release tests click their own windows,
    // which other tests may show on the same display.
    m_window->move(0, 560);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));

    // The installer page from the publisher's web host.
    appkit::EngineView* page =
        appkit::test::WaitForEngine(*W<appkit::WebView>("webView"), deadline);
    ASSERT_NE(page, nullptr) << "the web engine did not start";
    ASSERT_TRUE(ProcessEventsUntil([&] { return page->title() == "TAVRO 2 installer"; }, left()))
        << "url " << page->url().toString().toStdString() << " title "
        << page->title().toStdString();

    // The page's link, clicked, goes to the desktop's browser; the view keeps
    // the page.
    Browser browser;
    const QUrl pageUrl = page->url();
    appkit::test::PageDriver driver(*page, deadline);
    ASSERT_TRUE(driver.WaitUntilShownAt(pageUrl));
    ASSERT_TRUE(driver.Click(QStringLiteral("external")))
        << "the click on the page's link did not reach the page";
    ASSERT_TRUE(ProcessEventsUntil([&] { return !browser.opened.isEmpty(); }, left()));
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://example.com/tavro2/guide")});
    EXPECT_EQ(page->url(), pageUrl);

    m_window->StartPatch(QDir(Install()));
    // What the run wrote so far, for a failed wait below.
    const auto runLog = [&] {
        return "; the run's log:\n" +
               installer_test::ReadLines(Install() + "/ovlauncher.log").join('\n').toStdString();
    };

    // Patching: the archives are on their way.
    QLabel* percent = W<QLabel>("lb_progress");
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            // (A list download fills the whole bar for a moment before the
            // first step sets its part of it.)
            return (percent->text() != QLatin1String("0%") &&
                    percent->text() != QLatin1String("100%") &&
                    !W<QLabel>("lb_info")->text().isEmpty()) ||
                   !W("bt_start")->isHidden();
        },
        left()))
        << "no progress" << runLog();
    ASSERT_TRUE(W("bt_start")->isHidden())
        << "the game got ready before any progress was seen" << runLog();
    ProcessEventsUntil([&] { return false; }, 200); // let the page and the animation paint
    // The window itself is rendered: other tests may share the display.
    appkit::test::SaveScreenshot(*m_window, QStringLiteral("ovinstaller"),
                                 QStringLiteral("patching"));

    QTest::mouseClick(W("bt_pause"), Qt::LeftButton);
    EXPECT_TRUE(m_window->Worker().IsPaused());
    EXPECT_TRUE(W("bt_pause")->isHidden());
    EXPECT_FALSE(W("bt_continue")->isHidden());
    ProcessEventsUntil([&] { return false; }, 300);
    appkit::test::SaveScreenshot(*m_window, QStringLiteral("ovinstaller"),
                                 QStringLiteral("paused"));

    QTest::mouseClick(W("bt_continue"), Qt::LeftButton);
    EXPECT_FALSE(m_window->Worker().IsPaused());

    ASSERT_TRUE(ProcessEventsUntil([&] { return !W("bt_start")->isHidden(); }, left()))
        << "the game did not get ready" << runLog();
    ASSERT_TRUE(ProcessEventsUntil([&] { return m_window->Worker().isFinished(); }, left()))
        << "the run did not end" << runLog();
    EXPECT_TRUE(shown->Shown().isEmpty()) << "no box during a clean installation";
    EXPECT_EQ(percent->text(), QStringLiteral("100%"));
    EXPECT_EQ(W<QLabel>("lb_info")->text(), GetMessageText(60));
    ProcessEventsUntil([&] { return false; }, 300);
    appkit::test::SaveScreenshot(*m_window, QStringLiteral("ovinstaller"),
                                 QStringLiteral("game-ready"));

    // The installed game is the publisher's newest.
    const e2e::ProcessResult compared =
        e2e::Run("python3", {COMPARE_SCRIPT, game.Expected(), Install()});
    EXPECT_EQ(compared.exitCode, 0) << compared.output.toStdString();

    // The game client, replaced by a script that records how it was started;
    // like the client out of the archives, it has no execute permission yet.
    const QString record = m_root.filePath("client-started.txt");
    installer_test::WriteRecordingProgram(Install() + "/Bin32/tavro2main.exe", record, false);
    QTest::mouseClick(W("bt_start"), Qt::LeftButton);
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(record); }, left()));
    EXPECT_EQ(installer_test::ReadLines(record),
              (QStringList{Install() + "/Bin32/tavro2main.exe", "ovts"}));
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_FALSE(QDir(Install() + "/launcher").exists());
}

} // namespace

#include "install_test.moc"
