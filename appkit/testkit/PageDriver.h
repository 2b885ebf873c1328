#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QVariant>

#include <optional>

class QWebEngineView;

namespace appkit::test {

// Drives the page of a web view shown under X as a player would: waits for
// the document itself (not for load signals, which an aborted earlier load
// may send late), clicks its elements with real mouse events and checks
// that each click reached the page. Every wait draws on one deadline, so a
// slow step fails with its own message well before the test's time-out.
class PageDriver {
public:
    PageDriver(QWebEngineView& view, QDeadlineTimer deadline);

    // The value of `script` run in the page; nothing when no answer came
    // before the deadline (or `capMs`, if sooner).
    std::optional<QVariant> Evaluate(const QString& script, int capMs = -1);

    // Waits until the view shows a complete document for which the script
    // expression `condition` is true, drawn at least once, and records the
    // clicks that reach it. False at the deadline.
    bool WaitUntilShown(const QString& condition);

    // The same, for the document at `url`.
    bool WaitUntilShownAt(const QUrl& url);

    // A real left click in the middle of the element `id`. With `confirm`,
    // waits until the click reached the element (false when it did not
    // before the deadline); a click that leaves the page cannot confirm.
    bool Click(const QString& id, bool confirm = true);

    int RemainingMs() const;

private:
    QWebEngineView& view_;
    QDeadlineTimer deadline_;
};

} // namespace appkit::test
