#include "appkit/AppFonts.h"

#include <QCoreApplication>
#include <QFont>

namespace appkit {

namespace {

constexpr char kXcbGlIntegration[] = "QT_XCB_GL_INTEGRATION";
// The program set kXcbGlIntegration for its own start only.
bool g_glIntegrationSet = false;

} // namespace

void PrepareApplication() {
    // Qt WebEngine wants the application's shared OpenGL context. The pages
    // are drawn in software (see EngineView), so on X the context is made
    // without a graphics driver: loading one would cost the start about a
    // quarter of a second and tens of MiB that stay for the program's life.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!qEnvironmentVariableIsSet(kXcbGlIntegration)) {
        qputenv(kXcbGlIntegration, "none");
        g_glIntegrationSet = true;
    }
}

void FinishApplicationPreparation() {
    // Read while the application was built; the programs it starts (the game
    // client among them) get the environment as it was.
    if (g_glIntegrationSet) {
        qunsetenv(kXcbGlIntegration);
        g_glIntegrationSet = false;
    }
}

void InstallFontSubstitutes() {
    const QString korean = QString::fromUtf8(kKoreanFontFamily);
    QFont::insertSubstitution(QString::fromUtf8(kFormFontFamily), korean);
    QFont::insertSubstitution(QStringLiteral("Dotum"), korean);
}

} // namespace appkit
