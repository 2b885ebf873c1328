#pragma once

#include <QString>

class QWidget;

namespace appkit::test {

// The folder screenshots of the window tests go to:
// <build folder>/screenshots, or TAVRO_SCREENSHOT_DIR when set.
QString ScreenshotFolder();

// Renders `widget` (a whole window with its children, transparency kept) and
// writes it as <folder>/<program>/<state>.png. Returns the file's path, empty
// (and a GoogleTest failure) when it could not be written. The widget draws
// itself: the display tests share one Xvfb, where a grab of the screen could
// show another test's window.
QString SaveScreenshot(QWidget& widget, const QString& program, const QString& state);

} // namespace appkit::test
