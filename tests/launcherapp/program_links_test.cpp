// The launcher and the installer link neither the web engine nor the
// transfer libraries: a library they link is loaded and set up before their
// first line runs, and would hold their windows back. They load the web
// engine module, libcurl and the BitTorrent module (libtorrent, OpenSSL)
// when first used.
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(ProgramLinks, TheWindowsProgramsLeaveTheWebEngineAndTheTransfersToLaterLoads) {
    const char* const late[] = {"WebEngine|Quick", "libcurl", "libtorrent", "libcrypto|libssl"};
    for (const char* program : {OVLAUNCHER_PROGRAM, OVINSTALLER_PROGRAM}) {
        QProcess readelf;
        readelf.start("readelf", {"--dynamic", "--wide", program});
        ASSERT_TRUE(readelf.waitForFinished(30000)) << readelf.errorString().toStdString();
        ASSERT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
        const QString needed = QString::fromLocal8Bit(readelf.readAllStandardOutput());
        ASSERT_TRUE(needed.contains("libQt6Widgets")) << needed.toStdString();
        for (const char* library : late)
            EXPECT_FALSE(needed.contains(
                QRegularExpression(QStringLiteral("\\(NEEDED\\).*(%1)").arg(library))))
                << program << " links " << library << ":\n"
                << needed.toStdString();
    }
}

} // namespace
