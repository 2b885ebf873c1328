#include "appkit/webengine/EngineView.h"

#include "appkit/webengine/WebPage.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace appkit {

namespace {

// The page is drawn by the processor, not the graphics card: the program
// starts without loading any graphics driver, and the card stays with the
// game.
void DrawPagesInSoftware() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace

EngineView::EngineView(LinkPolicy policy, QWidget* parent)
    : QWebEngineView(parent), page_((DrawPagesInSoftware(), new WebPage(policy, this))) {
    setContextMenuPolicy(Qt::NoContextMenu);
    setPage(page_);
    connect(page_, &WebPage::linkClicked, this, &EngineView::linkClicked);
    load(QUrl(QStringLiteral("about:blank")));
}

void EngineView::LoadPage(const QUrl& url) {
    load(url);
}

QUrl EngineView::RequestedUrl() const {
    return page_->requestedUrl();
}

} // namespace appkit
