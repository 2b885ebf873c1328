/*
 * Saves window screenshots as PNG files in a folder named by the environment or a build default,
 * grouped by program and named by state. A failed write becomes a GoogleTest failure and an empty
 * path.
 */
#include "appkit/testkit/Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace appkit::test {

namespace {

QString Save(const QPixmap& pixmap, const QString& program, const QString& state) {
    const QString folder = ScreenshotFolder() + QLatin1Char('/') + program;
    const QString path = folder + QLatin1Char('/') + state + QStringLiteral(".png");
    // A null pixmap, a folder that cannot be made, or a failed save each add one failure and
    // return an empty path.
    if (pixmap.isNull() || !QDir().mkpath(folder) || !pixmap.save(path, "PNG")) {
        ADD_FAILURE() << "cannot write the screenshot " << path.toStdString();
        return {};
    }
    return path;
}

} // namespace

QString ScreenshotFolder() {
    const QString fromEnvironment = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(TAVRO_SCREENSHOT_DEFAULT_DIR)
                                     : fromEnvironment;
}

QString SaveScreenshot(QWidget& widget, const QString& program, const QString& state) {
    // Pending events are handled first, so queued updates and layout changes are applied before
    // the widget renders itself.
    QCoreApplication::processEvents();
    return Save(widget.grab(), program, state);
}

} // namespace appkit::test
