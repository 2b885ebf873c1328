#include "appkit/AppFonts.h"

#include "appkit/AppkitLog.h"

#include <QCoreApplication>
#include <QFont>

#include <unistd.h>

namespace appkit {

void PrepareApplication() {
    // Qt WebEngine shares its OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The copy that runs elevated is root, and WebEngine's sandbox refuses to
    // run as root: the web page would end the program before its window shows.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qCInfo(lcAppkit) << "running as root: the web page runs without its sandbox";
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

void InstallFontSubstitutes() {
    const QString korean = QString::fromUtf8(kKoreanFontFamily);
    QFont::insertSubstitution(QString::fromUtf8(kFormFontFamily), korean);
    QFont::insertSubstitution(QStringLiteral("Dotum"), korean);
}

} // namespace appkit
