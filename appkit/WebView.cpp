/*
 * Holds a page area whose engine view is made from the web engine module only after the area's
 * first paint. Until then, load and RequestedUrl work on a kept pending address. paintEvent queues
 * StartEngine once. StartEngine tries once, connects the engine's signal, lays the view out and
 * loads the pending address. The engine is reached only by method and signal names through Qt's
 * meta-object.
 */
#include "appkit/WebView.h"

#include "appkit/AppkitLog.h"
#include "appkit/WebEngineModule.h"

#include <QTimer>
#include <QVBoxLayout>

namespace appkit {

namespace {

void LoadInto(QWidget* engine, const QUrl& url) {
    // invokeMethod fails when the engine has no invokable LoadPage taking a QUrl; that failure is
    // only logged.
    if (!QMetaObject::invokeMethod(engine, "LoadPage", Q_ARG(QUrl, url)))
        qCCritical(lcAppkit) << "the web engine's view does not load pages";
}

} // namespace

WebView::WebView(LinkPolicy policy, QWidget* parent) : QWidget(parent), policy_(policy) {
    setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void WebView::load(const QUrl& url) {
    if (engine_ == nullptr) {
        pending_ = url;
        return;
    }
    LoadInto(engine_, url);
}

QUrl WebView::RequestedUrl() const {
    if (engine_ == nullptr)
        return pending_;
    QUrl url;
    // When the call fails, the empty QUrl is returned.
    QMetaObject::invokeMethod(engine_, "RequestedUrl", Q_RETURN_ARG(QUrl, url));
    return url;
}

void WebView::StartEngine() {
    if (startTried_)
        return;
    // Set before the attempt, so a failed module load is not retried on later paints or calls.
    startTried_ = true;
    QWidget* const engine = WebEngineModule::MakeView(policy_, this);
    if (engine == nullptr)
        return;
    engine_ = engine;
    // A string-based connect, since the engine's type is not known here; the area passes the
    // engine's linkClicked on as its own.
    connect(engine, SIGNAL(linkClicked(QUrl)), this, SIGNAL(linkClicked(QUrl)));
    layout()->addWidget(engine);
    // The address kept by load, or "about:blank" when none was asked for.
    LoadInto(engine, pending_);
    emit engineStarted();
}

// The first drawing of the area goes to the screen with its window; the
// engine starts right after it, when the event loop comes round again.
void WebView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Once a start is queued or tried, later paints only draw.
    if (startTried_ || startQueued_)
        return;
    startQueued_ = true;
    QTimer::singleShot(0, this, &WebView::StartEngine);
}

} // namespace appkit
