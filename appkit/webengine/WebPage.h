#pragma once

#include "appkit/LinkPolicy.h"

#include <QElapsedTimer>
#include <QWebEnginePage>

namespace appkit {

// The page of a window's web view: it follows the navigations its link
// policy keeps in the view and reports the links that go to the desktop
// through linkClicked(QUrl), without following them. Links that would open a
// new window are routed the same way, as clicks. Only the player's input
// sends a link to the desktop, and one input sends one link at most: the
// player's click (or Enter, Space, tap) in the view lets the page send the
// first link that it asks for while it handles that input, as a browser's
// pop-up blocker lets a page open one window per click. A script of the page
// that opens a window or clicks a link on its own (from a timer, while
// loading, after an earlier link used the click) sends nothing there.
// Schemes other than http and https are refused (the empty page
// "about:blank" aside).
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit WebPage(LinkPolicy policy, QObject* parent = nullptr);

    // How long after the player's click or key press in the view its link may
    // still go to the desktop: the page handles the input on its own time,
    // but a script that waits longer acts on its own.
    static constexpr qint64 kPlayerInputMs = 1000;

    LinkPolicy policy() const { return policy_; }

    // Routes a clicked link of this page: followed in the view, reported
    // through linkClicked, or refused.
    void RouteClick(const QUrl& url);

signals:
    // A clicked http or https link that goes to the desktop; the page stays.
    void linkClicked(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Accept(const QUrl& url, bool clicked);
    // True once for the player's last input, when it came no longer than
    // kPlayerInputMs ago: the link that asks now uses it up.
    bool TakePlayerInput();

    const LinkPolicy policy_;
    QElapsedTimer playerInput_; // invalid until the player's input, and again once it is used
};

} // namespace appkit
