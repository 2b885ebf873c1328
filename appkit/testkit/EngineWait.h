#pragma once

#include <QDeadlineTimer>

namespace appkit {
class EngineView;
class WebView;
} // namespace appkit

namespace appkit::test {

// The engine's view of a window's page area, once the area has made it
// (after its window was first drawn); null when that did not happen before
// `deadline`.
EngineView* WaitForEngine(WebView& area, QDeadlineTimer deadline);

} // namespace appkit::test
