/*
 * Picks Qt's offscreen platform when no display is named and tells whether the platform in use can
 * show a message box.
 */
#include "rapsend/HeadlessMode.h"

#include <QGuiApplication>
#include <QtGlobal>

namespace rapsend {

void UseOffscreenWithoutDisplay() {
    // An explicit QT_QPA_PLATFORM, even one naming a display platform, is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool CanShowMessageBoxes() {
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

} // namespace rapsend
