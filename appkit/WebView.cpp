#include "appkit/WebView.h"

#include "appkit/WebPage.h"

#include <QQuickWidget>
#include <QShowEvent>
#include <QTimer>

namespace appkit {

WebView::WebView(LinkPolicy policy, QWidget* parent) : QWebEngineView(parent), policy_(policy) {
    setContextMenuPolicy(Qt::NoContextMenu);
    // The page draws through a Qt Quick widget, which on most platforms
    // takes the window's GPU path. A window made without that path would be
    // made anew when the page arrives, and the player would see it blink:
    // this hidden stand-in of the same kind gives the window the path the
    // page needs from the start, without starting the engine.
    auto* standIn = new QQuickWidget(this);
    standIn->hide();
}

void WebView::load(const QUrl& url) {
    if (page_ == nullptr) {
        pending_ = url;
        return;
    }
    QWebEngineView::load(url);
}

QUrl WebView::RequestedUrl() const {
    return page_ != nullptr ? page_->requestedUrl() : pending_;
}

void WebView::StartEngine() {
    if (page_ != nullptr)
        return;
    page_ = new WebPage(policy_, this);
    setPage(page_);
    connect(page_, &WebPage::linkClicked, this, &WebView::linkClicked);
    if (isVisible()) {
        // The page learns here that its view is on screen; the view's own
        // show went by while it had none.
        QShowEvent shown;
        QWebEngineView::showEvent(&shown);
    }
    QWebEngineView::load(pending_);
    emit engineStarted();
}

// Without a page the base class would make a default one here.
void WebView::showEvent(QShowEvent* event) {
    if (page_ != nullptr)
        QWebEngineView::showEvent(event);
    else
        QWidget::showEvent(event);
}

void WebView::hideEvent(QHideEvent* event) {
    if (page_ != nullptr)
        QWebEngineView::hideEvent(event);
    else
        QWidget::hideEvent(event);
}

// The first drawing of the view goes to the screen with its window; the
// engine starts right after it, when the event loop comes round again.
void WebView::paintEvent(QPaintEvent* event) {
    QWebEngineView::paintEvent(event);
    if (page_ != nullptr || startQueued_)
        return;
    startQueued_ = true;
    QTimer::singleShot(0, this, &WebView::StartEngine);
}

} // namespace appkit
