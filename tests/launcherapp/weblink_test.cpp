// The launcher window's advertising page in the real web view, under X: a
// click on its external link goes to the desktop's browser and the view
// keeps its page; a link of another scheme goes nowhere.
#include "WindowFixture.h"

#include "appkit/WebView.h"
#include "appkit/testkit/EngineWait.h"
#include "appkit/testkit/PageDriver.h"
#include "appkit/testkit/Pages.h"
#include "appkit/webengine/EngineView.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QWebEnginePage>

#include <algorithm>

// Stands in for the desktop's browser.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    DesktopRecorder() {
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~DesktopRecorder() override {
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

namespace {

using launcher_test::WindowFixture;

class LauncherWebLink : public WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.isValid());
        ASSERT_TRUE(appkit::test::CopyPagesInto(site.path()));
        QFile page(site.filePath("ad/event.html"));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        // The page of the test also offers a link of another scheme.
        QByteArray html = page.readAll();
        html.replace("</body>", "<a id=\"ftp\" href=\"ftp://127.0.0.1/file\">ftp</a></body>");
        page.close();
        launcher_test::WriteFile(site.filePath("ad/event.html"), html);
        publisher = std::make_unique<testing_support::PublisherProcess>(site.path().toStdString());
        qputenv("TAVRO_AD_PAGE_URL", QByteArray::fromStdString(publisher->Url("/ad/event.html")));
        WindowFixture::SetUp();
    }
    void TearDown() override {
        WindowFixture::TearDown();
        qunsetenv("TAVRO_AD_PAGE_URL");
    }

    // Every wait of the test draws on this, well under the CTest time-out.
    QDeadlineTimer deadline{80000};
    QTemporaryDir site;
    std::unique_ptr<testing_support::PublisherProcess> publisher;
    DesktopRecorder desktop;
};

TEST_F(LauncherWebLink, AnExternalLinkGoesToTheDesktopAndThePageStays) {
    window->SetArguments({"Tv2Run", "-id", "kim@vorn", "-key", "k"});
    // Shown, not made active: the display tests share one X server, where
    // another test's window may take the focus at any time.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(
        window.get(), static_cast<int>(std::max<qint64>(0, deadline.remainingTime()))));
    appkit::EngineView* view = appkit::test::WaitForEngine(*window->Form().webView, deadline);
    ASSERT_NE(view, nullptr) << "the web engine did not start";
    appkit::test::PageDriver driver(*view, deadline);
    // The page shows the event number it was asked for (the page of the
    // default event, loaded first, may still be on its way out).
    const QString shows = QStringLiteral("document.getElementById('event') !== null && "
                                         "document.getElementById('event').textContent === "
                                         "'201303181574894'");
    ASSERT_TRUE(driver.WaitUntilShown(shows))
        << "the view is at " << view->url().toString().toStdString();
    const QUrl page = view->url();
    EXPECT_EQ(page.query(), "event=201303181574894");
    ASSERT_TRUE(driver.Evaluate(QStringLiteral("window.tavroMark = 42")));

    // Both clicks reach the page; the refused one first, so that it was
    // handled by the time the external one reaches the desktop.
    EXPECT_TRUE(driver.Click(QStringLiteral("ftp"))) << "the click on ftp did not reach the page";
    EXPECT_TRUE(driver.Click(QStringLiteral("external")))
        << "the click on external did not reach the page";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.isEmpty(); }, driver.RemainingMs()));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl("https://example.com/tavro2/event")});
    EXPECT_EQ(view->url(), page);
    const std::optional<QVariant> marked =
        driver.Evaluate(QStringLiteral("window.tavroMark === 42"));
    EXPECT_TRUE(marked && marked->toBool()) << "the view left its page";
    EXPECT_EQ(desktop.opened.size(), 1) << "the ftp link went somewhere";
    EXPECT_TRUE(window->isVisible());
}

} // namespace

#include "weblink_test.moc"
