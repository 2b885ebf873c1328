#include "appkit/AppFonts.h"

#include <QCoreApplication>
#include <QFont>

namespace appkit {

void PrepareApplication() {
    // Qt WebEngine wants the application's shared OpenGL context (made
    // without a graphics driver, see SetProgramEnvironment).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void InstallFontSubstitutes() {
    const QString korean = QString::fromUtf8(kKoreanFontFamily);
    QFont::insertSubstitution(QString::fromUtf8(kFormFontFamily), korean);
    QFont::insertSubstitution(QStringLiteral("Dotum"), korean);
}

} // namespace appkit
