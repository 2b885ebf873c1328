// The elevated copy of a program, as root in a test run: a stand-in player
// (uid 65534 through setpriv) restarts the probe through the stand-in pkexec,
// which clears the environment as the real one does. Root gets the display
// and nothing else of the player's session, keeps its lock files in the
// player's own /run/user folder, starts what does not write the game folder
// as the player, and its end is never taken for pkexec's refusal.
#include "platform/NamedMutex.h"
#include "platform/ProcessStart.h"

#include "ProbeReport.h"
#include "StandInPlayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using stand_in::kPlayer;

class ElevatedCopyTest : public testing::Test {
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

    struct Restart {
        int outcome = -1;
        int exitCode = -1;
        QString reason;
        QString startMark; // the name of the start mark of the player's program
    };
    // The player restarts the probe elevated with `arguments`.
    Restart RestartAsPlayer(const QStringList& arguments, const QProcessEnvironment& environment) {
        return ReadRestart(stand_in::RunAsPlayer(
            QStringList{PLATFORM_PROBE, "elevate", PLATFORM_PROBE} + arguments, environment));
    }
    // The same in a session without /run/user: in a mount namespace of its
    // own, an empty folder hides it from the player and from root.
    Restart RestartAsPlayerWithoutRunUser(const QStringList& arguments,
                                          const QProcessEnvironment& environment) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("unshare"),
                      QStringList{"-m", "sh", "-c",
                                  "mount -t tmpfs -o mode=0755 none /run/user && exec \"$@\"", "sh",
                                  "/usr/bin/setpriv"} +
                          stand_in::AsPlayer(
                              QStringList{PLATFORM_PROBE, "elevate", PLATFORM_PROBE} + arguments));
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the player's program did not end";
            return {};
        }
        EXPECT_EQ(process.exitCode(), 0);
        return ReadRestart(process.readAllStandardOutput());
    }
    static Restart ReadRestart(const QByteArray& output) {
        Restart restart;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("outcome="))
                restart.outcome = line.mid(8).toInt();
            else if (line.startsWith("exit="))
                restart.exitCode = line.mid(5).toInt();
            else if (line.startsWith("reason="))
                restart.reason = QString::fromUtf8(line.mid(7));
            else if (line.startsWith("pid="))
                restart.startMark = "elevated-" + QString::fromUtf8(line.mid(4));
        }
        return restart;
    }

    QString PlayerFile(const QString& name) const { return tools_.filePath("player/" + name); }

    QTemporaryDir tools_;
    QString pkexec_;
    std::map<std::string, std::optional<QByteArray>> saved_;
};

// What the player's session holds that root must not act on: a bus address
// that runs a program, language values that lead glibc to the player's own
// catalogues, a runtime folder, and a PATH with its own "pkexec" and "env".
TEST_F(ElevatedCopyTest, RootGetsTheDisplayAndNothingElseOfTheSession) {
    ASSERT_TRUE(QDir(tools_.path()).mkdir("decoys"));
    for (const char* name : {"pkexec", "env"}) {
        QFile decoy(tools_.filePath(QStringLiteral("decoys/") + name));
        ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
        decoy.write("#!/bin/sh\ntouch \"$0.ran\"\nexit 0\n");
        decoy.close();
        ASSERT_TRUE(decoy.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadOther | QFileDevice::ExeOther));
    }
    QProcessEnvironment environment = PlayerEnvironment();
    environment.insert("PATH", tools_.filePath("decoys") + ":/usr/bin:/bin");
    environment.insert("DISPLAY", ":5");
    environment.insert("XAUTHORITY", "/run/user/65534/xauth_Qw3");
    environment.insert("DBUS_SESSION_BUS_ADDRESS",
                       "unixexec:path=/bin/sh,argv1=-c,argv2=touch%20/tmp/owned");
    environment.insert("XDG_RUNTIME_DIR", PlayerFile(""));
    environment.insert("LANG", "ko_KR.UTF-8");
    environment.insert("LANGUAGE", "../../../" + PlayerFile("catalogue"));
    environment.insert("LC_MESSAGES", "ko_KR/../../x");
    environment.insert("LC_ALL", "ko%n");

    const QString report = tools_.filePath("elevated.report");
    const Restart restart = RestartAsPlayer({"report", report}, environment);
    EXPECT_EQ(restart.outcome, 0) << restart.reason.toStdString();
    EXPECT_FALSE(QFile::exists(tools_.filePath("decoys/pkexec.ran"))) << "pkexec taken from PATH";
    EXPECT_FALSE(QFile::exists(tools_.filePath("decoys/env.ran"))) << "env taken from PATH";
    const std::optional<ProbeReport> elevated = ProbeReport::WaitFor(report, 0);
    ASSERT_TRUE(elevated) << "the elevated copy did not run";
    EXPECT_EQ(elevated->euid, 0);
    EXPECT_EQ(elevated->Variable("PKEXEC_UID"), std::to_string(kPlayer));
    EXPECT_EQ(elevated->Variable("DISPLAY"), ":5");
    EXPECT_EQ(elevated->Variable("XAUTHORITY"), "/run/user/65534/xauth_Qw3");
    EXPECT_EQ(elevated->Variable("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/dev/null");
    EXPECT_EQ(elevated->Variable("LANG"), "ko_KR.UTF-8");
    for (const char* refused : {"LANGUAGE", "LC_MESSAGES", "LC_ALL", "XDG_RUNTIME_DIR"})
        EXPECT_EQ(elevated->Variable(refused), std::nullopt) << refused;
}

// Root's lock files go to the player's /run/user folder, whatever
// XDG_RUNTIME_DIR names: a folder of the player's (which the player could
// swap for a link at any moment), a link to a folder of root's, or a folder
// of root's.
TEST_F(ElevatedCopyTest, RootsMutexesLiveInThePlayersRunFolderOnly) {
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString rootFolder = other.filePath("root");
    ASSERT_TRUE(QDir().mkdir(rootFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(rootFolder).constData(), 0700), 0);
    const QString playerFolder = PlayerFile("run");
    ASSERT_TRUE(QDir().mkdir(playerFolder));
    ASSERT_EQ(::chown(QFile::encodeName(playerFolder).constData(), kPlayer, kPlayer), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(playerFolder).constData(), 0700), 0);
    const QString link = PlayerFile("link");
    ASSERT_TRUE(QFile::link(rootFolder, link));

    qputenv("PKEXEC_UID", QByteArray::number(kPlayer));
    const std::string name = "Tavro2-test-" + std::to_string(::getpid());
    const QString file = QString::fromStdString(platform::NamedMutex::FileNameFor(name));
    const QString expected = stand_in::PlayerRunFolder() + "/" + file;
    for (const QString& folder : {playerFolder, link, rootFolder}) {
        SCOPED_TRACE(folder.toStdString());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        QFile::remove(expected);
        {
            const platform::NamedMutex mutex = platform::NamedMutex::Create(name);
            ASSERT_TRUE(mutex.isValid());
            EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty())
                << "root made its lock file in the folder from the environment";
            EXPECT_TRUE(QDir(rootFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(expected).constData(), &info), 0);
            EXPECT_EQ(info.st_uid, kPlayer);
            EXPECT_TRUE(S_ISREG(info.st_mode));
        }
        QFile::remove(expected);
    }
}

// What the elevated copy starts that does not write the game folder runs as
// the player, with the player's groups and home; anywhere else it runs as
// the program itself.
TEST_F(ElevatedCopyTest, ProgramsForThePlayerRunAsThePlayer) {
    const struct {
        const char* name;
        bool elevated;
        long uid;
        std::optional<std::string> home;
    } cases[] = {{"elevated copy", true, kPlayer, "/nonexistent"},
                 {"root started otherwise", false, 0, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.elevated)
            qputenv("PKEXEC_UID", QByteArray::number(kPlayer));
        else
            qunsetenv("PKEXEC_UID");
        const QString report = PlayerFile(QStringLiteral("started-%1.report").arg(c.elevated));
        std::string error;
        ASSERT_TRUE(platform::StartDetachedProgramAsPlayer(
            PLATFORM_PROBE, {"report", report.toStdString()}, {}, nullptr, &error))
            << error;
        const std::optional<ProbeReport> started = ProbeReport::WaitFor(report);
        ASSERT_TRUE(started);
        EXPECT_EQ(started->uid, c.uid);
        EXPECT_EQ(started->euid, c.uid);
        EXPECT_EQ(started->gid, c.uid);
        EXPECT_EQ(started->egid, c.uid);
        if (c.elevated) {
            EXPECT_EQ(started->groups, std::vector<long>{kPlayer});
            EXPECT_EQ(started->Variable("HOME"), c.home);
            EXPECT_EQ(started->Variable("USER"), "nobody");
            EXPECT_EQ(started->Variable("PKEXEC_UID"), std::nullopt);
        }
    }
}

// pkexec's refusals are 126 (dismissed) and 127 (not allowed); once the
// elevated copy has run, its own end is kept, 126, 127 and a crash included.
TEST_F(ElevatedCopyTest, TheElevatedCopysEndIsKeptAndOnlyPkexecsRefusalIsARefusal) {
    const struct {
        const char* answer;
        const char* end;
        int outcome;
        int exitCode;
    } cases[] = {
        {"", "0", 0, 0},           {"", "3", 0, 3},        {"", "126", 0, 126}, {"", "127", 0, 127},
        {"", "abort", 0, 128 + 6}, {"dismiss", "0", 1, 0}, {"deny", "0", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " " + c.end);
        QProcessEnvironment environment = PlayerEnvironment();
        if (*c.answer)
            environment.insert("TAVRO_TEST_PKEXEC_ANSWER", c.answer);
        const Restart restart = RestartAsPlayer({"elevated-end", c.end}, environment);
        EXPECT_EQ(restart.outcome, c.outcome) << restart.reason.toStdString();
        EXPECT_EQ(restart.exitCode, c.exitCode);
        // The player's runtime folder keeps no start mark.
        ASSERT_FALSE(restart.startMark.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(stand_in::PlayerRunFolder() + "/" + restart.startMark));
    }
}

// The player's program and its elevated copy find the start mark's folder
// the same way, without the environment: wherever XDG_RUNTIME_DIR points,
// and in a session without /run/user, the copy's own 127 is its end, and
// pkexec's refusal stays a refusal.
TEST_F(ElevatedCopyTest, TheStartMarkIsSharedWhereverTheSessionKeepsItsRuntimeFolder) {
    const QString runtime = PlayerFile("run");
    ASSERT_TRUE(QDir().mkdir(runtime));
    ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), kPlayer, kPlayer), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    const bool namespaces = QProcess::execute(QStringLiteral("unshare"), {"-m", "true"}) == 0;
    const QString fallback = QStringLiteral("/tmp/tavro-%1").arg(kPlayer);
    const struct {
        const char* session;
        bool runUser;
        const char* answer;
        int outcome;
        int exitCode;
    } cases[] = {
        {"XDG_RUNTIME_DIR elsewhere", true, "", 0, 127},
        {"XDG_RUNTIME_DIR elsewhere", true, "deny", 1, 0},
        {"no /run/user", false, "", 0, 127},
        {"no /run/user", false, "deny", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.session) + " " + c.answer);
        if (!c.runUser && !namespaces)
            GTEST_SKIP() << "no mount namespace for a session without /run/user here";
        QProcessEnvironment environment = PlayerEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime);
        if (*c.answer)
            environment.insert("TAVRO_TEST_PKEXEC_ANSWER", c.answer);
        const Restart restart =
            c.runUser ? RestartAsPlayer({"elevated-end", "127"}, environment)
                      : RestartAsPlayerWithoutRunUser({"elevated-end", "127"}, environment);
        EXPECT_EQ(restart.outcome, c.outcome) << restart.reason.toStdString();
        EXPECT_EQ(restart.exitCode, c.exitCode);
        ASSERT_FALSE(restart.startMark.isEmpty());
        for (const QString& folder : {runtime, stand_in::PlayerRunFolder(), fallback})
            EXPECT_FALSE(QFileInfo::exists(folder + "/" + restart.startMark))
                << "a start mark is left in " << folder.toStdString();
    }
}

// A folder on a read-only file system: the player is told, never asked for
// the administrator's password, which could not help there.
TEST_F(ElevatedCopyTest, AReadOnlyFileSystemIsNotAMatterOfRights) {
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
