#pragma once

#include <QString>

class QWidget;

namespace appkit::test {

// The folder screenshots of the window tests go to:
// <build folder>/screenshots, or TAVRO_SCREENSHOT_DIR when set.
QString ScreenshotFolder();

// Renders `widget` (a whole window with its children, transparency kept) and
// writes it as <folder>/<program>/<state>.png. Returns the file's path, empty
// (and a GoogleTest failure) when it could not be written.
QString SaveScreenshot(QWidget& widget, const QString& program, const QString& state);

// The whole screen, with every window and box on it, as above (needs a real
// display, e.g. Xvfb; the offscreen platform has no screen contents). Tests
// that share one Xvfb may see each other's windows: prefer SaveScreenshot of
// the window or box itself.
QString SaveScreenScreenshot(const QString& program, const QString& state);

} // namespace appkit::test
