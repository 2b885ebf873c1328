#pragma once

#include "appkit/LinkPolicy.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace appkit {

// The page area of the installer and launcher windows. It holds the web
// engine's view (appkit::EngineView, from the web engine module; see
// WebEngineModule) with the window's link policy, no context menu, and
// "about:blank" as its first page. Clicked links that go to the desktop
// arrive through linkClicked(QUrl); the window opens them with
// appkit::OpenOnDesktop.
//
// Starting the web engine takes the better part of a second, so the area
// makes its view only once its window has been drawn: the window appears at
// once and the page follows. An address loaded before then is kept and
// loaded as the page's first. Without the module the area stays empty and
// the reason is logged.
class WebView : public QWidget {
    Q_OBJECT
public:
    explicit WebView(LinkPolicy policy, QWidget* parent = nullptr);

    // The engine's view (an appkit::EngineView, a QWebEngineView); null
    // until the engine has started.
    QWidget* Engine() const { return engine_; }
    bool EngineStarted() const { return engine_ != nullptr; }

    // Loads `url` now, or as the first page once the engine has started
    // (a later call replaces an earlier one).
    void load(const QUrl& url);
    // The address last asked for, loaded or still waiting for the engine.
    QUrl RequestedUrl() const;

    // Makes the engine's view now, if the area has none yet.
    void StartEngine();

signals:
    void linkClicked(const QUrl& url);
    // The engine's view exists: Engine() is no longer null.
    void engineStarted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const LinkPolicy policy_;
    QPointer<QWidget> engine_; // a child of this area, once made
    QUrl pending_{QStringLiteral("about:blank")};
    bool startTried_ = false;
    bool startQueued_ = false;
};

} // namespace appkit
