#include "appkit/testkit/PageDriver.h"

#include <QPoint>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

namespace appkit::test {

namespace {

// Asks again this often while a document is not there yet.
constexpr int kPollMs = 25;
// One question to the page never waits longer than this: a document that
// goes away during a load may never answer.
constexpr int kAnswerCapMs = 5000;

QString JsString(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

PageDriver::PageDriver(QWebEngineView& view, QDeadlineTimer deadline)
    : view_(view), deadline_(deadline) {}

int PageDriver::RemainingMs() const {
    return static_cast<int>(std::max<qint64>(0, deadline_.remainingTime()));
}

std::optional<QVariant> PageDriver::Evaluate(const QString& script, int capMs) {
    // The answer may come after this call gave up: it lands in shared state.
    const auto answer = std::make_shared<std::optional<QVariant>>();
    view_.page()->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
    const int wait = capMs < 0 ? RemainingMs() : std::min(capMs, RemainingMs());
    (void)QTest::qWaitFor([&] { return answer->has_value(); }, wait);
    return *answer;
}

bool PageDriver::WaitUntilShown(const QString& condition) {
    // True once the document is complete, meets the condition and has been
    // drawn (two animation frames after it was first seen complete); the
    // first time, it starts recording the clicks that reach the document.
    const QString script =
        QStringLiteral("(function(){"
                       "if (document.readyState !== 'complete' || !(%1)) return false;"
                       "if (!window.tavroDrawn) { window.tavroDrawn = 'pending';"
                       "  requestAnimationFrame(function(){ requestAnimationFrame(function(){"
                       "    window.tavroDrawn = 'yes'; }); }); }"
                       "if (window.tavroDrawn !== 'yes') return false;"
                       "if (!window.tavroClicks) { window.tavroClicks = [];"
                       "  document.addEventListener('click', function(e){"
                       "    var t = e.target.closest ? e.target.closest('[id]') : null;"
                       "    window.tavroClicks.push(t ? t.id : ''); }, true); }"
                       "return true; })()")
            .arg(condition);
    while (RemainingMs() > 0) {
        const std::optional<QVariant> shown = Evaluate(script, kAnswerCapMs);
        if (shown && shown->toBool())
            return true;
        QTest::qWait(std::min(kPollMs, RemainingMs()));
    }
    return false;
}

bool PageDriver::WaitUntilShownAt(const QUrl& url) {
    return WaitUntilShown(
        QStringLiteral("location.href === %1").arg(JsString(url.toString(QUrl::FullyEncoded))));
}

bool PageDriver::Click(const QString& id, bool confirm) {
    const std::optional<QVariant> box =
        Evaluate(QStringLiteral("(function(){var e=document.getElementById(%1); if (!e) return [];"
                                "var r=e.getBoundingClientRect();"
                                "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                     .arg(JsString(id)));
    if (!box || box->toList().size() != 2)
        return false;
    const QVariantList at = box->toList();
    QWidget* target = view_.focusProxy() != nullptr ? view_.focusProxy() : &view_;
    const QPoint point(qRound(at[0].toDouble()), qRound(at[1].toDouble()));
    QTest::mouseMove(target, point);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, point);
    if (!confirm)
        return true;
    const QString arrived =
        QStringLiteral("(window.tavroClicks || []).indexOf(%1) >= 0").arg(JsString(id));
    while (RemainingMs() > 0) {
        const std::optional<QVariant> seen = Evaluate(arrived, kAnswerCapMs);
        if (seen && seen->toBool())
            return true;
        QTest::qWait(std::min(kPollMs, RemainingMs()));
    }
    return false;
}

} // namespace appkit::test
