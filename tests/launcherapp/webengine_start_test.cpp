// The launcher window appears before its web engine starts: when the window
// is first exposed no web page exists yet; the page follows on its own, and
// its first load is the advertising page chosen before the window was shown.
// Under X, so that a platform window made anew (a blink) would be seen.
#include "WindowFixture.h"

#include "appkit/BuildSettings.h"
#include "appkit/WebView.h"
#include "appkit/testkit/EngineWait.h"
#include "appkit/webengine/EngineView.h"
#include "appkit/webengine/WebPage.h"

#include <QEvent>
#include <QWebEnginePage>
#include <QWindow>

#include <optional>

namespace {

using launcher_test::ProcessUntil;
using launcher_test::WindowFixture;

// The number of web pages under a window at the moment it is first exposed.
class FirstExposure : public QObject {
public:
    explicit FirstExposure(QWidget& window) : m_window(window) {
        window.winId(); // the platform window exists from here on
        window.windowHandle()->installEventFilter(this);
    }

    std::optional<qsizetype> pages;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !pages && m_window.windowHandle()->isExposed())
            pages = m_window.findChildren<QWebEnginePage*>().size();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
};

class LauncherWebEngineStart : public WindowFixture {};

TEST_F(LauncherWebEngineStart, TheWindowIsExposedBeforeThePageExistsAndThePageFollows) {
    appkit::WebView* view = window->Form().webView;
    window->SetArguments({"Tv2Run", "-id", "kim@vorn", "-key", "k"});
    const QUrl chosen = appkit::AdvertisingPageUrl(QStringLiteral("201303181574894"));
    EXPECT_FALSE(view->EngineStarted());
    EXPECT_EQ(view->RequestedUrl(), chosen);

    FirstExposure exposure(*window);
    const WId platformWindow = window->winId();
    window->show();
    ASSERT_TRUE(ProcessUntil([&] { return exposure.pages.has_value(); }, 30000));
    EXPECT_EQ(*exposure.pages, 0);

    // Nothing else asks for the page: it comes by itself once the window
    // has been drawn, with the chosen page as its first load.
    appkit::EngineView* engine = appkit::test::WaitForEngine(*view, QDeadlineTimer(30000));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->page(), engine->webPage());
    EXPECT_EQ(window->findChildren<QWebEnginePage*>().size(), 1);
    EXPECT_EQ(engine->webPage()->policy(), appkit::LinkPolicy::ExternalLinksToDesktop);
    EXPECT_EQ(engine->webPage()->requestedUrl(), chosen);
    EXPECT_EQ(view->RequestedUrl(), chosen);
    // The page's arrival does not make a new platform window (which the
    // player would see blink).
    QTest::qWait(500);
    EXPECT_EQ(window->winId(), platformWindow);

    // From then on a load goes straight to the page.
    const QUrl other = appkit::AdvertisingPageUrl(QStringLiteral("201404044387645"));
    view->load(other);
    EXPECT_EQ(engine->webPage()->requestedUrl(), other);
    EXPECT_EQ(view->RequestedUrl(), other);
}

TEST_F(LauncherWebEngineStart, AWindowThatIsNeverShownStartsNoEngine) {
    // The hand-over and elevation paths build the window without showing it.
    window->SetArguments({"-id", "kim@qz", "-key", "k"});
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->Form().webView->EngineStarted());
    EXPECT_TRUE(window->findChildren<QWebEnginePage*>().isEmpty());
}

} // namespace
