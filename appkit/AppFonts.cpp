#include "appkit/AppFonts.h"

#include <QCoreApplication>
#include <QFont>

namespace appkit {

void PrepareApplication() {
    // Qt WebEngine shares its OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void InstallFontSubstitutes() {
    const QString korean = QString::fromUtf8(kKoreanFontFamily);
    QFont::insertSubstitution(QString::fromUtf8(kFormFontFamily), korean);
    QFont::insertSubstitution(QStringLiteral("Dotum"), korean);
}

} // namespace appkit
