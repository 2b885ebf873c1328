#include "appkit/Desktop.h"
#include "appkit/WebPage.h"
#include "appkit/WebView.h"
#include "appkit/testkit/Pages.h"
#include "appkit/testkit/Screenshot.h"
#include "tests/transfer/PublisherProcess.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

void PrintTo(const QUrl& url, std::ostream* os) {
    *os << url.toString().toStdString();
}

// Stands in for the desktop's browser: records every URL handed to it.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    DesktopRecorder() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    }
    ~DesktopRecorder() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

namespace {

const QByteArray kLinkPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>a { display: block; margin: 12px; font-size: 20px; }</style></head><body>
<a id="same" href="/second.html">same site</a>
<a id="external" href="EXTERNAL/away.html">other site</a>
<a id="file" href="file:///etc/hostname">a local file</a>
<a id="ftp" href="ftp://127.0.0.1/x">ftp</a>
<a id="custom" href="tavro2://run">custom scheme</a>
<a id="blank" href="EXTERNAL/new.html" target="_blank">new window</a>
</body></html>)";

class WebViewClick : public ::testing::Test {
protected:
    void SetUp() override {
        const QString external =
            QStringLiteral("http://127.0.0.1:%1").arg(testing_support::ClosedPort());
        QByteArray page = kLinkPage;
        page.replace("EXTERNAL", external.toUtf8());
        ASSERT_TRUE(QDir().mkpath(Site()));
        Write(QStringLiteral("links.html"), page);
        Write(QStringLiteral("second.html"), "<!DOCTYPE html><html><body>second</body></html>");
        ASSERT_TRUE(appkit::test::CopyPagesInto(Site()));
        publisher_ = std::make_unique<testing_support::PublisherProcess>(Site().toStdString());
        externalSite_ = external;
    }

    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(Site() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QUrl Url(const char* path) const { return QUrl(QString::fromStdString(publisher_->Url(path))); }

    // Shows the view with `url` loaded and waits until the page is there.
    void Open(appkit::WebView& view, const QUrl& url) {
        QObject::connect(&view, &appkit::WebView::linkClicked, &view,
                         [](const QUrl& link) { appkit::OpenOnDesktop(link); });
        view.resize(770, 413);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The first page, "about:blank", may still be loading: wait for this one.
        bool loaded = false;
        const QMetaObject::Connection connection =
            QObject::connect(&view, &QWebEngineView::loadFinished, &view,
                             [&](bool ok) { loaded = loaded || (ok && view.url() == url); });
        view.load(url);
        const bool done = QTest::qWaitFor([&] { return loaded; }, 60000);
        QObject::disconnect(connection);
        ASSERT_TRUE(done) << "the page did not load: " << url.toString().toStdString();
    }

    // The result of a script run in the page.
    static QVariant Evaluate(appkit::WebView& view, const QString& script) {
        QVariant result;
        bool done = false;
        view.page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000)) << script.toStdString();
        return result;
    }

    // Marks the document now shown, so that a reload or another page shows.
    static void MarkPage(appkit::WebView& view) {
        Evaluate(view, QStringLiteral("window.tavroMark = 42"));
    }
    static bool StillMarked(appkit::WebView& view) {
        return Evaluate(view, QStringLiteral("window.tavroMark === 42")).toBool();
    }

    // A real left click in the middle of the element `id`.
    static void Click(appkit::WebView& view, const char* id) {
        const QVariantList box =
            Evaluate(view,
                     QStringLiteral(
                         "(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                         "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                         .arg(QString::fromLatin1(id)))
                .toList();
        ASSERT_EQ(box.size(), 2) << id;
        QWidget* target = view.focusProxy() != nullptr ? view.focusProxy() : &view;
        const QPoint at(qRound(box[0].toDouble()), qRound(box[1].toDouble()));
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    }

    // The served folder; the publisher logs its requests beside it.
    QString Site() const { return folder_.filePath(QStringLiteral("site")); }

    QTemporaryDir folder_;
    std::unique_ptr<testing_support::PublisherProcess> publisher_;
    QString externalSite_;
    DesktopRecorder desktop_;
};

TEST_F(WebViewClick, StartsBlankWithoutAContextMenu) {
    appkit::WebView view(appkit::LinkPolicy::AllLinksToDesktop);
    EXPECT_EQ(view.contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view.url() == QUrl(QStringLiteral("about:blank")); }, 30000))
        << view.url().toString().toStdString();
    EXPECT_EQ(view.webPage()->policy(), appkit::LinkPolicy::AllLinksToDesktop);
}

TEST_F(WebViewClick, LauncherSendsOnlyLinksLeavingTheSiteToTheDesktop) {
    appkit::WebView view(appkit::LinkPolicy::ExternalLinksToDesktop);
    const QUrl page = Url("/links.html");
    Open(view, page);
    MarkPage(view);

    // Refused schemes first: by the time the external click arrives they were handled.
    Click(view, "file");
    Click(view, "ftp");
    Click(view, "custom");
    Click(view, "external");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop_.opened.isEmpty(); }, 30000));
    EXPECT_EQ(desktop_.opened, QList<QUrl>{QUrl(externalSite_ + QStringLiteral("/away.html"))});
    EXPECT_EQ(view.url(), page);

    Click(view, "blank");
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop_.opened.size() == 2; }, 30000));
    EXPECT_EQ(desktop_.opened.last(), QUrl(externalSite_ + QStringLiteral("/new.html")));
    EXPECT_EQ(view.url(), page);
    EXPECT_TRUE(StillMarked(view)) << "the view left its page";

    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    Click(view, "same");
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_EQ(view.url(), Url("/second.html"));
    EXPECT_EQ(desktop_.opened.size(), 2);
}

TEST_F(WebViewClick, InstallerSendsEveryLinkToTheDesktop) {
    appkit::WebView view(appkit::LinkPolicy::AllLinksToDesktop);
    const QUrl page = Url("/links.html");
    Open(view, page);
    MarkPage(view);

    Click(view, "file");
    Click(view, "same");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop_.opened.isEmpty(); }, 30000));
    EXPECT_EQ(desktop_.opened, QList<QUrl>{Url("/second.html")});
    Click(view, "external");
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop_.opened.size() == 2; }, 30000));
    EXPECT_EQ(desktop_.opened.last(), QUrl(externalSite_ + QStringLiteral("/away.html")));
    EXPECT_EQ(view.url(), page);
    EXPECT_TRUE(StillMarked(view)) << "the view left its page";
}

TEST_F(WebViewClick, AdvertisingPageShowsItsEventNumber) {
    appkit::WebView view(appkit::LinkPolicy::ExternalLinksToDesktop);
    Open(view, Url("/ad/event.html?event=201303181574894"));
    EXPECT_EQ(
        Evaluate(view, QStringLiteral("document.getElementById('event').textContent")).toString(),
        QStringLiteral("201303181574894"));
    appkit::test::SaveScreenshot(view, QStringLiteral("pages"), QStringLiteral("advertising"));
    const QUrl page = view.url();

    // A link of another scheme on the page goes nowhere.
    Evaluate(view, QStringLiteral("var a = document.createElement('a'); a.id = 'ftp';"
                                  "a.href = 'ftp://127.0.0.1/file'; a.textContent = 'ftp';"
                                  "document.body.appendChild(a); true"));
    MarkPage(view);
    Click(view, "ftp");
    Click(view, "external");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop_.opened.isEmpty(); }, 30000));
    EXPECT_EQ(desktop_.opened,
              QList<QUrl>{QUrl(QStringLiteral("https://example.com/tavro2/event"))});
    EXPECT_EQ(view.url(), page);
    EXPECT_TRUE(StillMarked(view)) << "the view left its page";
}

TEST_F(WebViewClick, InstallerPageSendsItsLinkToTheDesktop) {
    appkit::WebView view(appkit::LinkPolicy::AllLinksToDesktop);
    const QUrl page = Url("/tavro2/launcher/downloader/downloader.html");
    Open(view, page);
    view.resize(770, 373);
    appkit::test::SaveScreenshot(view, QStringLiteral("pages"), QStringLiteral("installer"));
    MarkPage(view);
    Click(view, "external");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop_.opened.isEmpty(); }, 30000));
    EXPECT_EQ(desktop_.opened.first().scheme(), QStringLiteral("https"));
    EXPECT_EQ(view.url(), page);
    EXPECT_TRUE(StillMarked(view)) << "the view left its page";
}

TEST(OpenOnDesktop, OnlyWebAddressesReachTheDesktop) {
    DesktopRecorder desktop;
    EXPECT_FALSE(appkit::OpenOnDesktop(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(appkit::OpenOnDesktop(QUrl(QStringLiteral("mailto:a@example.com"))));
    EXPECT_FALSE(appkit::OpenOnDesktop(QUrl()));
    EXPECT_TRUE(appkit::OpenOnDesktop(QUrl(QStringLiteral("https://example.com/a"))));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});
}

} // namespace

#include "webview_click_test.moc"
