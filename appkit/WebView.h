#pragma once

#include "appkit/LinkPolicy.h"

#include <QUrl>
#include <QWebEngineView>

namespace appkit {

class WebPage;

// The web view of the installer and launcher windows: a page with the
// window's link policy (see WebPage), no context menu, and "about:blank" as
// its first page. Clicked links that go to the desktop arrive through
// linkClicked(QUrl); the window opens them with appkit::OpenOnDesktop.
//
// Starting the web engine takes the better part of a second, so the view
// makes its page only once its window has been drawn: the window appears at
// once and the page follows. An address loaded before then is kept and
// loaded as the page's first.
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit WebView(LinkPolicy policy, QWidget* parent = nullptr);

    // The view's page; null until the engine has started.
    WebPage* webPage() const { return page_; }
    bool EngineStarted() const { return page_ != nullptr; }

    // Loads `url` now, or as the first page once the engine has started
    // (a later call replaces an earlier one).
    void load(const QUrl& url);
    // The address last asked for, loaded or still waiting for the engine.
    QUrl RequestedUrl() const;

    // Makes the page now, if the view has none yet.
    void StartEngine();

signals:
    void linkClicked(const QUrl& url);
    // The page exists: webPage() is no longer null.
    void engineStarted();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const LinkPolicy policy_;
    WebPage* page_ = nullptr; // a child of this view, once made
    QUrl pending_{QStringLiteral("about:blank")};
    bool startQueued_ = false;
};

} // namespace appkit
