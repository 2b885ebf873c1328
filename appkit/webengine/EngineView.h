#pragma once

#include "appkit/LinkPolicy.h"

#include <QUrl>
#include <QWebEngineView>

namespace appkit {

class WebPage;

// The web engine's view inside a window's page area (appkit::WebView): a
// page with the window's link policy (see WebPage), no context menu, and
// "about:blank" as its first page. Clicked links that go to the desktop
// arrive through linkClicked(QUrl).
//
// It lives in the web engine module, which the programs load only once their
// window is on screen; the page area reaches it through its meta-object.
class EngineView : public QWebEngineView {
    Q_OBJECT
public:
    explicit EngineView(LinkPolicy policy, QWidget* parent = nullptr);

    WebPage* webPage() const { return page_; }

    // Loads `url` into the page.
    Q_INVOKABLE void LoadPage(const QUrl& url);
    // The address last asked for, loaded or not.
    Q_INVOKABLE QUrl RequestedUrl() const;

signals:
    void linkClicked(const QUrl& url);

private:
    WebPage* page_; // a child of this view
};

} // namespace appkit
