#pragma once

#include "appkit/LinkPolicy.h"

#include <QWebEnginePage>

namespace appkit {

// The page of a window's web view: it follows the navigations its link
// policy keeps in the view and reports the links that go to the desktop
// through linkClicked(QUrl), without following them. Links that would open a
// new window are routed the same way, as clicks; a script opens a window only
// while the player's click is being handled, never on its own. Schemes other
// than http and https are refused (the empty page "about:blank" aside).
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit WebPage(LinkPolicy policy, QObject* parent = nullptr);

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

private:
    bool Accept(const QUrl& url, bool clicked);

    const LinkPolicy policy_;
};

} // namespace appkit
