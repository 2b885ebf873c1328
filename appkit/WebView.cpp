#include "appkit/WebView.h"

#include "appkit/WebPage.h"

namespace appkit {

WebView::WebView(LinkPolicy policy, QWidget* parent)
    : QWebEngineView(parent), page_(new WebPage(policy, this)) {
    setPage(page_);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(page_, &WebPage::linkClicked, this, &WebView::linkClicked);
    load(QUrl(QStringLiteral("about:blank")));
}

} // namespace appkit
