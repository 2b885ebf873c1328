// The launcher and the installer do not link the web engine: a library they
// link is loaded and set up before their first line runs, and the engine
// would hold their windows back. They load the web engine module later.
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(ProgramLinks, TheWindowsProgramsLeaveTheWebEngineToItsModule) {
    for (const char* program : {OVLAUNCHER_PROGRAM, OVINSTALLER_PROGRAM}) {
        QProcess readelf;
        readelf.start("readelf", {"--dynamic", "--wide", program});
        ASSERT_TRUE(readelf.waitForFinished(30000)) << readelf.errorString().toStdString();
        ASSERT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
        const QString needed = QString::fromLocal8Bit(readelf.readAllStandardOutput());
        ASSERT_TRUE(needed.contains("libQt6Widgets")) << needed.toStdString();
        EXPECT_FALSE(needed.contains(QRegularExpression("\\(NEEDED\\).*(WebEngine|Quick)")))
            << program << " links:\n"
            << needed.toStdString();
    }
}

} // namespace
