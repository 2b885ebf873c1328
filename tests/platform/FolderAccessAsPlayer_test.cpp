// The folder check of a player's program, as a stand-in player (uid 65534
// through setpriv) in a test run as root, with the stand-in pkexec as the
// build's pkexec.
#include "StandInPlayer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using stand_in::kPlayer;

class FolderAccessAsPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        ASSERT_TRUE(stand_in::PreparePlayerRunFolder());
        ASSERT_TRUE(tools_.isValid());
        // The player enters the folder and writes in "player/".
        ASSERT_EQ(::chmod(QFile::encodeName(tools_.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir(tools_.path()).mkdir("player"));
        ASSERT_EQ(
            ::chown(QFile::encodeName(tools_.filePath("player")).constData(), kPlayer, kPlayer), 0);
        pkexec_ = stand_in::InstallPkexec(tools_.path());
        ASSERT_FALSE(pkexec_.isEmpty());
        for (const char* name : {"PKEXEC_UID", "XDG_RUNTIME_DIR"})
            saved_[name] =
                qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

    // The player's environment: the test run's own (sanitizer options,
    // platform) and the stand-in pkexec as the build's pkexec.
    QProcessEnvironment PlayerEnvironment() const {
        QProcessEnvironment environment;
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (own.contains(name))
                environment.insert(name, own.value(name));
        environment.insert("PATH", "/usr/bin:/bin");
        environment.insert("TAVRO_PKEXEC_PATH", pkexec_);
        return environment;
    }

    QString PlayerFile(const QString& name) const { return tools_.filePath("player/" + name); }

    QTemporaryDir tools_;
    QString pkexec_;
    std::map<std::string, std::optional<QByteArray>> saved_;
};

// A folder on a read-only file system: the player is told, never asked for
// the administrator's password, which could not help there.
TEST_F(FolderAccessAsPlayerTest, AReadOnlyFileSystemIsNotAMatterOfRights) {
    if (QProcess::execute(QStringLiteral("unshare"), {"-m", "true"}) != 0)
        GTEST_SKIP() << "no mount namespace for a read-only folder here";
    const QString folder = PlayerFile("game");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kPlayer, kPlayer), 0);
    QProcess process;
    process.setProcessEnvironment(PlayerEnvironment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("unshare"),
                  QStringList{"-m", "sh", "-c",
                              "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                              "shift && exec \"$@\"",
                              "sh", folder, "/usr/bin/setpriv"} +
                      stand_in::AsPlayer({PLATFORM_PROBE, "folder-access", folder}));
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray output = process.readAllStandardOutput();
    ASSERT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.startsWith("not-writable\n")) << output.toStdString();
    EXPECT_TRUE(output.contains("Read-only file system")) << output.toStdString();
    // Outside the mount the player writes there.
    EXPECT_EQ(stand_in::RunAsPlayer({PLATFORM_PROBE, "folder-access", folder}, PlayerEnvironment()),
              "writable\n\n");
}

} // namespace
