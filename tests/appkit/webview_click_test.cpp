#include "appkit/Desktop.h"
#include "appkit/testkit/PageDriver.h"
#include "appkit/testkit/Pages.h"
#include "appkit/testkit/Screenshot.h"
#include "appkit/webengine/EngineView.h"
#include "appkit/webengine/WebPage.h"
#include "tests/transfer/PublisherProcess.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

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

// A page whose own script, on a timer, tries to open windows and clicks a
// link once the test gives the word, and reports whether any window was
// opened.
const QByteArray kPopupPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>a { display: block; margin: 12px; font-size: 20px; }</style></head><body>
<a id="blank" href="EXTERNAL/clicked.html" target="_blank">new window</a>
<a id="scripted" href="EXTERNAL/scripted.html">clicked by the script</a>
<script>
var tavroTimer = setInterval(function () {
  if (!window.tavroGo) return;
  clearInterval(tavroTimer);
  var away = window.open('EXTERNAL/timer.html');
  var same = window.open('/second.html');
  document.getElementById('scripted').click();
  window.tavroOpened = (away === null && same === null) ? 'none' : 'some';
}, 10);
</script></body></html>)";

// A page whose own script acts on the player's click on a part of it that is
// no link: at once, it opens a window and clicks links ten times within a
// second, then changes its address; 3 s later it clicks a link once more.
// The test chooses the script's run with window.tavroMode: "burst" runs it
// all, "later" only the last step.
const QByteArray kGreedyPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>a, p { display: block; margin: 12px; font-size: 20px; }</style></head><body>
<p id="nothing">no link here</p>
<a id="link" href="EXTERNAL/link.html">the player's link</a>
<a id="scripted" href="EXTERNAL/scripted.html">clicked by the script</a>
<script>
function tavroClickTo(name) {
  var a = document.getElementById('scripted');
  a.href = 'EXTERNAL/' + name + '.html';
  a.click();
}
document.getElementById('nothing').addEventListener('click', function (e) {
  if (!e.isTrusted || !window.tavroMode) return;
  if (window.tavroMode === 'burst') {
    window.open('EXTERNAL/window.html');
    for (var i = 0; i < 10; ++i)
      setTimeout(tavroClickTo, i * 90, 'burst' + i);
    setTimeout(function () { location.href = 'EXTERNAL/address.html'; }, 950);
  }
  setTimeout(tavroClickTo, 3000, window.tavroMode + '-last');
});
</script></body></html>)";

// Keeps the warnings that the program logs while it lives (from any thread).
class WarningRecorder {
public:
    WarningRecorder() { previous_ = qInstallMessageHandler(&WarningRecorder::Handle); }
    ~WarningRecorder() { qInstallMessageHandler(previous_); }
    bool Mentions(const QString& text) const {
        const QMutexLocker locker(&mutex_);
        return std::any_of(lines_.cbegin(), lines_.cend(),
                           [&](const QString& line) { return line.contains(text); });
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg) {
            const QMutexLocker locker(&mutex_);
            lines_ << text;
        }
        previous_(type, context, text);
    }
    static inline QtMessageHandler previous_ = nullptr;
    static inline QMutex mutex_;
    static inline QStringList lines_;
};

class WebViewClick : public ::testing::Test {
protected:
    void SetUp() override {
        const QString external =
            QStringLiteral("http://127.0.0.1:%1").arg(testing_support::ClosedPort());
        QByteArray page = kLinkPage;
        page.replace("EXTERNAL", external.toUtf8());
        ASSERT_TRUE(QDir().mkpath(Site()));
        Write(QStringLiteral("links.html"), page);
        QByteArray popups = kPopupPage;
        popups.replace("EXTERNAL", external.toUtf8());
        Write(QStringLiteral("popups.html"), popups);
        QByteArray greedy = kGreedyPage;
        greedy.replace("EXTERNAL", external.toUtf8());
        Write(QStringLiteral("greedy.html"), greedy);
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

    // Shows the view with `url` loaded and waits until its document is there.
    void Open(appkit::EngineView& view, const QUrl& url) {
        QObject::connect(&view, &appkit::EngineView::linkClicked, &view,
                         [](const QUrl& link) { appkit::OpenOnDesktop(link); });
        view.resize(770, 413);
        view.show();
        driver_.emplace(view, deadline_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, driver_->RemainingMs()));
        view.load(url);
        ASSERT_TRUE(driver_->WaitUntilShownAt(url))
            << "the page did not show: " << url.toString().toStdString() << ", the view is at "
            << view.url().toString().toStdString();
    }

    // The result of a script run in the page.
    QVariant Evaluate(const QString& script) {
        const std::optional<QVariant> result = driver_->Evaluate(script);
        EXPECT_TRUE(result) << "no answer to " << script.toStdString();
        return result.value_or(QVariant());
    }

    // Marks the document now shown, so that a reload or another page shows.
    void MarkPage() { Evaluate(QStringLiteral("window.tavroMark = 42")); }
    bool StillMarked() { return Evaluate(QStringLiteral("window.tavroMark === 42")).toBool(); }

    // A real left click in the middle of the element `id`, which reaches the page.
    void Click(const char* id) {
        EXPECT_TRUE(driver_->Click(QString::fromLatin1(id)))
            << "the click on " << id << " did not reach the page";
    }

    // Waits until the page's picture has reached the view: both pages are
    // dark, the view is white until the page's first picture.
    void WaitUntilDrawn(QWidget& view) {
        const QPoint middle(view.width() / 2, view.height() / 6);
        EXPECT_TRUE(WaitFor([&] {
            return view.grab().toImage().pixel(middle) != qRgb(255, 255, 255);
        })) << "the page was not drawn into the view";
    }

    // Waits until `condition` holds, within the test's time.
    bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, driver_->RemainingMs());
    }

    // The served folder; the publisher logs its requests beside it.
    QString Site() const { return folder_.filePath(QStringLiteral("site")); }

    // Every wait of a test draws on this, well under the CTest time-out.
    QDeadlineTimer deadline_{80000};
    std::optional<appkit::test::PageDriver> driver_;
    QTemporaryDir folder_;
    std::unique_ptr<testing_support::PublisherProcess> publisher_;
    QString externalSite_;
    DesktopRecorder desktop_;
};

TEST_F(WebViewClick, StartsBlankWithoutAContextMenu) {
    appkit::EngineView view(appkit::LinkPolicy::AllLinksToDesktop);
    EXPECT_EQ(view.contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view.url() == QUrl(QStringLiteral("about:blank")); }, 30000))
        << view.url().toString().toStdString();
    EXPECT_EQ(view.webPage()->policy(), appkit::LinkPolicy::AllLinksToDesktop);
}

TEST_F(WebViewClick, LauncherSendsOnlyLinksLeavingTheSiteToTheDesktop) {
    appkit::EngineView view(appkit::LinkPolicy::ExternalLinksToDesktop);
    const QUrl page = Url("/links.html");
    Open(view, page);
    MarkPage();

    // Refused schemes first: by the time the external click arrives they were handled.
    Click("file");
    Click("ftp");
    Click("custom");
    Click("external");
    ASSERT_TRUE(WaitFor([&] { return !desktop_.opened.isEmpty(); }));
    EXPECT_EQ(desktop_.opened, QList<QUrl>{QUrl(externalSite_ + QStringLiteral("/away.html"))});
    EXPECT_EQ(view.url(), page);

    Click("blank");
    ASSERT_TRUE(WaitFor([&] { return desktop_.opened.size() == 2; }));
    EXPECT_EQ(desktop_.opened.last(), QUrl(externalSite_ + QStringLiteral("/new.html")));
    EXPECT_EQ(view.url(), page);
    EXPECT_TRUE(StillMarked()) << "the view left its page";

    // This click leaves the document: the next one shows.
    EXPECT_TRUE(driver_->Click(QStringLiteral("same"), false));
    ASSERT_TRUE(driver_->WaitUntilShownAt(Url("/second.html")))
        << "the view is at " << view.url().toString().toStdString();
    EXPECT_EQ(view.url(), Url("/second.html"));
    EXPECT_EQ(desktop_.opened.size(), 2);
}

// Only the player's input sends a link to the desktop: a script that opens
// windows or clicks a link on its own sends nothing there and leaves the view
// on its page.
TEST_F(WebViewClick, APagesScriptOpensNothingWithoutThePlayersInput) {
    const WarningRecorder warnings;
    appkit::EngineView view(appkit::LinkPolicy::ExternalLinksToDesktop);
    const QUrl page = Url("/popups.html");
    Open(view, page);
    MarkPage();

    Evaluate(QStringLiteral("window.tavroGo = true"));
    QVariant opened;
    ASSERT_TRUE(WaitFor([&] {
        opened = Evaluate(QStringLiteral("window.tavroOpened || ''"));
        return !opened.toString().isEmpty();
    })) << "the page's timer did not run";
    EXPECT_EQ(opened.toString().toStdString(), "none");
    // The link the script clicked is turned away (or, wrongly, opened).
    const QUrl scripted(externalSite_ + QStringLiteral("/scripted.html"));
    ASSERT_TRUE(WaitFor([&] {
        return warnings.Mentions(scripted.toDisplayString()) || desktop_.opened.contains(scripted);
    })) << "the script's click on a link was never decided";
    EXPECT_EQ(desktop_.opened, QList<QUrl>{});

    // The player's click still opens its link on the desktop, and only it.
    Click("blank");
    ASSERT_TRUE(WaitFor([&] { return !desktop_.opened.isEmpty(); }));
    EXPECT_EQ(desktop_.opened, QList<QUrl>{QUrl(externalSite_ + QStringLiteral("/clicked.html"))});
    EXPECT_EQ(view.url(), page);
    EXPECT_TRUE(StillMarked()) << "the view left its page";
}

// One click of the player opens one link on the desktop at most: the page's
// script may use it while it handles the click, once, and not seconds later.
// The link the player clicks still opens.
TEST_F(WebViewClick, OneClickOfThePlayerOpensOneLinkAtMost) {
    const WarningRecorder warnings;
    appkit::EngineView view(appkit::LinkPolicy::ExternalLinksToDesktop);
    const QUrl page = Url("/greedy.html");
    Open(view, page);
    MarkPage();
    const auto external = [&](const QString& name) {
        return QUrl(externalSite_ + QLatin1Char('/') + name + QStringLiteral(".html"));
    };
    // Waits until the link of `name` was turned away or, wrongly or not, opened.
    const auto decided = [&](const QString& name) {
        return WaitFor([&] {
            return warnings.Mentions(external(name).toDisplayString()) ||
                   desktop_.opened.contains(external(name));
        });
    };

    Click("link");
    ASSERT_TRUE(WaitFor([&] { return !desktop_.opened.isEmpty(); }));
    EXPECT_EQ(desktop_.opened, QList<QUrl>{external(QStringLiteral("link"))});

    // A click that the page's script keeps for seconds is no longer the player's.
    Evaluate(QStringLiteral("window.tavroMode = 'later'"));
    Click("nothing");
    ASSERT_TRUE(decided(QStringLiteral("later-last"))) << "the page's late click was never decided";
    EXPECT_EQ(desktop_.opened, QList<QUrl>{external(QStringLiteral("link"))});

    // A burst of windows, clicks and address changes for one click of the player.
    Evaluate(QStringLiteral("window.tavroMode = 'burst'"));
    Click("nothing");
    ASSERT_TRUE(decided(QStringLiteral("burst-last"))) << "the page's last click was never decided";
    const QList<QUrl> burst = desktop_.opened.mid(1);
    EXPECT_LE(burst.size(), 1) << "one click of the player opened " << burst.size() << " links";
    EXPECT_FALSE(burst.contains(external(QStringLiteral("burst-last"))));

    // The player's next click is the player's own again.
    Evaluate(QStringLiteral("window.tavroMode = ''"));
    Click("link");
    ASSERT_TRUE(WaitFor([&] { return desktop_.opened.size() == burst.size() + 2; }));
    EXPECT_EQ(desktop_.opened.last(), external(QStringLiteral("link")));
    EXPECT_EQ(view.url(), page);
    EXPECT_TRUE(StillMarked()) << "the view left its page";
}

TEST_F(WebViewClick, InstallerSendsEveryLinkToTheDesktop) {
    appkit::EngineView view(appkit::LinkPolicy::AllLinksToDesktop);
    const QUrl page = Url("/links.html");
    Open(view, page);
    MarkPage();

    Click("file");
    Click("same");
    ASSERT_TRUE(WaitFor([&] { return !desktop_.opened.isEmpty(); }));
    EXPECT_EQ(desktop_.opened, QList<QUrl>{Url("/second.html")});
    Click("external");
    ASSERT_TRUE(WaitFor([&] { return desktop_.opened.size() == 2; }));
    EXPECT_EQ(desktop_.opened.last(), QUrl(externalSite_ + QStringLiteral("/away.html")));
    EXPECT_EQ(view.url(), page);
    EXPECT_TRUE(StillMarked()) << "the view left its page";
}

TEST_F(WebViewClick, AdvertisingPageShowsItsEventNumber) {
    appkit::EngineView view(appkit::LinkPolicy::ExternalLinksToDesktop);
    Open(view, Url("/ad/event.html?event=201303181574894"));
    EXPECT_EQ(Evaluate(QStringLiteral("document.getElementById('event').textContent")).toString(),
              QStringLiteral("201303181574894"));
    WaitUntilDrawn(view);
    appkit::test::SaveScreenshot(view, QStringLiteral("pages"), QStringLiteral("advertising"));
    const QUrl page = view.url();

    // A link of another scheme on the page goes nowhere.
    Evaluate(QStringLiteral("var a = document.createElement('a'); a.id = 'ftp';"
                            "a.href = 'ftp://127.0.0.1/file'; a.textContent = 'ftp';"
                            "document.body.appendChild(a); true"));
    MarkPage();
    Click("ftp");
    Click("external");
    ASSERT_TRUE(WaitFor([&] { return !desktop_.opened.isEmpty(); }));
    EXPECT_EQ(desktop_.opened,
              QList<QUrl>{QUrl(QStringLiteral("https://example.com/tavro2/event"))});
    EXPECT_EQ(view.url(), page);
    EXPECT_TRUE(StillMarked()) << "the view left its page";
}

TEST_F(WebViewClick, InstallerPageSendsItsLinkToTheDesktop) {
    appkit::EngineView view(appkit::LinkPolicy::AllLinksToDesktop);
    const QUrl page = Url("/tavro2/launcher/downloader/downloader.html");
    Open(view, page);
    view.resize(770, 373);
    WaitUntilDrawn(view);
    appkit::test::SaveScreenshot(view, QStringLiteral("pages"), QStringLiteral("installer"));
    MarkPage();
    Click("external");
    ASSERT_TRUE(WaitFor([&] { return !desktop_.opened.isEmpty(); }));
    EXPECT_EQ(desktop_.opened.first().scheme(), QStringLiteral("https"));
    EXPECT_EQ(view.url(), page);
    EXPECT_TRUE(StillMarked()) << "the view left its page";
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
