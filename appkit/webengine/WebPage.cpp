#include "appkit/webengine/WebPage.h"

#include "appkit/AppkitLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace appkit {

namespace {

// Stands in for the new window a link asks for: it takes the link's address,
// hands it back to its page as a click, and goes away without loading.
class NewWindowCatcher final : public QWebEnginePage {
public:
    explicit NewWindowCatcher(WebPage* owner)
        : QWebEnginePage(owner->profile(), owner), owner_(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (!done_) {
            done_ = true;
            if (owner_)
                owner_->RouteClick(url);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<WebPage> owner_;
    bool done_ = false;
};

} // namespace

WebPage::WebPage(LinkPolicy policy, QObject* parent) : QWebEnginePage(parent), policy_(policy) {
    // A new window comes only from the player's click (a link with a target,
    // or a script that runs for the click); a page's script on its own, from a
    // timer or while loading, opens none.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // The view hands the player's input to a child widget of its own, which
    // may be replaced while pages load: the input is watched where it all
    // passes.
    QCoreApplication::instance()->installEventFilter(this);
}

void WebPage::RouteClick(const QUrl& url) {
    if (Accept(url, true))
        load(url);
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    Q_UNUSED(isMainFrame);
    return Accept(url, type == NavigationTypeLinkClicked);
}

QWebEnginePage* WebPage::createWindow(WebWindowType type) {
    Q_UNUSED(type);
    return new NewWindowCatcher(this); // owned by this page; deletes itself once used
}

bool WebPage::eventFilter(QObject* watched, QEvent* event) {
    // A click counts once, when it ends, as the page's own click does; a key
    // counts when it would follow a focused link or press a button.
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->isAutoRepeat() || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter &&
                                    key->key() != Qt::Key_Space))
            return false;
        break;
    }
    default:
        return false;
    }
    const auto* widget = qobject_cast<const QWidget*>(watched);
    const QWebEngineView* view = QWebEngineView::forPage(this);
    if (widget != nullptr && view != nullptr && (widget == view || view->isAncestorOf(widget)))
        playerInput_.start();
    return false;
}

bool WebPage::TakePlayerInput() {
    const bool fresh = playerInput_.isValid() && !playerInput_.hasExpired(kPlayerInputMs);
    playerInput_.invalidate();
    return fresh;
}

bool WebPage::Accept(const QUrl& url, bool clicked) {
    switch (RouteNavigation(policy_, this->url(), url, clicked)) {
    case LinkRoute::InView:
        return true;
    case LinkRoute::Desktop:
        if (!TakePlayerInput()) {
            qCWarning(lcAppkit) << "the page's script asked to open" << url.toDisplayString()
                                << "on the desktop without a fresh, unused click of the player; "
                                   "refused";
            return false;
        }
        emit linkClicked(url);
        return false;
    case LinkRoute::Refused:
        break;
    }
    qCWarning(lcAppkit) << "refused to open" << url.toDisplayString() << "in the web view";
    return false;
}

} // namespace appkit
