/*
 * Waits, processing events, until a page area has made its engine view, then returns that view as
 * an EngineView; a passed deadline becomes a zero wait.
 */
#include "appkit/testkit/EngineWait.h"

#include "appkit/WebView.h"
#include "appkit/webengine/EngineView.h"

#include <QTest>

#include <algorithm>

namespace appkit::test {

EngineView* WaitForEngine(WebView& area, QDeadlineTimer deadline) {
    const int wait = static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
    if (!QTest::qWaitFor([&] { return area.EngineStarted(); }, wait))
        return nullptr;
    return qobject_cast<EngineView*>(area.Engine());
}

} // namespace appkit::test
