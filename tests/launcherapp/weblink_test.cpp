// The launcher window's advertising page in the real web view, under X: a
// click on its external link goes to the desktop's browser and the view
// keeps its page; a link of another scheme goes nowhere.
#include "WindowFixture.h"

#include "appkit/WebView.h"
#include "appkit/testkit/Pages.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QWebEnginePage>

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

    QVariant Evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        window->Form().webView->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000)) << script.toStdString();
        return result;
    }

    // A real left click in the middle of the element `id`.
    void Click(const char* id) {
        const QVariantList box =
            Evaluate(QStringLiteral("(function(){var r=document.getElementById('%1')"
                                    ".getBoundingClientRect();"
                                    "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                         .arg(QString::fromLatin1(id)))
                .toList();
        ASSERT_EQ(box.size(), 2) << id;
        appkit::WebView* view = window->Form().webView;
        QWidget* target = view->focusProxy() != nullptr ? view->focusProxy() : view;
        const QPoint at(qRound(box[0].toDouble()), qRound(box[1].toDouble()));
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    }

    QTemporaryDir site;
    std::unique_ptr<testing_support::PublisherProcess> publisher;
    DesktopRecorder desktop;
};

TEST_F(LauncherWebLink, AnExternalLinkGoesToTheDesktopAndThePageStays) {
    appkit::WebView* view = window->Form().webView;
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    window->SetArguments({"Tv2Run", "-id", "kim@vorn", "-key", "k"});
    ShowActive();
    // The page shows the event number it was asked for.
    const auto shows = [&](const char* event) {
        return Evaluate("document.getElementById('event') ? "
                        "document.getElementById('event').textContent : ''")
                   .toString() == QLatin1String(event);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("201303181574894"); }, 60000));
    const QUrl page = view->url();
    EXPECT_EQ(page.query(), "event=201303181574894");

    Click("ftp");
    Click("external");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.isEmpty(); }, 30000));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl("https://example.com/tavro2/event")});
    EXPECT_EQ(view->url(), page);
    EXPECT_TRUE(shows("201303181574894")) << "the view left its page";
    EXPECT_EQ(desktop.opened.size(), 1) << "the ftp link went somewhere";
    EXPECT_TRUE(window->isVisible());
}

} // namespace

#include "weblink_test.moc"
