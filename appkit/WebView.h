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
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit WebView(LinkPolicy policy, QWidget* parent = nullptr);

    WebPage* webPage() const { return page_; }

signals:
    void linkClicked(const QUrl& url);

private:
    WebPage* page_; // a child of this view
};

} // namespace appkit
