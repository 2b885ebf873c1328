// Two workers on one game folder: the launcher, left at "game ready", checks
// the files while the installer, started on the same folder (the player chose
// to go on at its "already running" box), patches a pak to a newer version.
// The launcher's window runs here with its real worker; the installer is the
// real program. Its engine module is the copy that stops the process right
// after the first bytes of its pak update reach the file, so that the
// launcher's check meets the pak halfway through that update: the check ends
// with its error line instead of taking the pak for broken, and once the
// installer's update has ended, every packed file is the newer version's.
#include "WindowFixture.h"

#include "tests/e2e/SampleGame.h"
#include "worker/MessageTable.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>

namespace {

using launcher_test::ProcessUntil;
using launcher_test::ReadAll;
using launcher_test::WindowFixture;
using launcher_test::WriteFile;

constexpr char kToken[] = "Tw0Wrk";
constexpr char kNewestVersion[] = "  <version value=\"1.0.0.1\">";

// The process state letter of /proc/<pid>/stat ('T' once it stopped itself).
char ProcessState(qint64 pid) {
    const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    return end < 0 || end + 2 >= stat.size() ? '?' : stat.at(end + 2);
}

class TwoWorkers : public WindowFixture {
protected:
    const ovlauncherClass& ui() const { return window->Form(); }
    int Left() const { return static_cast<int>(std::max<qint64>(0, deadline.remainingTime())); }
    std::string Log() const {
        return "; the worker log:\n" + ReadAll(Game("ovlauncher.log")).right(4000).toStdString();
    }

    // Every wait of the test draws on this, well under the CTest time-out.
    const QDeadlineTimer deadline{55000};
};

TEST_F(TwoWorkers, CheckDuringAnotherWorkersPakUpdateFailsCleanlyAndThePakStaysWhole) {
    const e2e::SampleGame game(folder.path(), {}, {}, {}, REWRITTEN_PAK_GAME);
    // The publisher lists the newer version only once the launcher is ready.
    const QString versionList = game.Site() + "/version/versionlist.xml";
    const QByteArray newest = ReadAll(versionList);
    const qsizetype from = newest.indexOf(kNewestVersion);
    ASSERT_GT(from, 0);
    const qsizetype to = newest.indexOf("</version>", from) + qstrlen("</version>\n");
    WriteFile(versionList, QByteArray(newest).remove(from, to - from));

    // The player's folder: the mini downloader, and the installer with the
    // engine module that stops halfway through its first pak update.
    ASSERT_TRUE(QFile::copy(game.Site() + "/info/tavro2.exe_", Game("tavro2.exe")));
    QFile::setPermissions(Game("tavro2.exe"), launcher_test::kExecutable);
    ASSERT_TRUE(QFile::copy(OVINSTALLER_PROGRAM, Game("ovinstaller.exe")));
    ASSERT_TRUE(QFile::copy(PAK_STOP_MODULE, Game("pak.dll")));

    // The launcher installs the game and is left at "game ready".
    qputenv("TAVRO_INFO_SERVER_URL", game.InfoUrl().toUtf8());
    window->Worker().SetEngineModuleFolder(QStringLiteral(PAK_MODULE_FOLDER));
    window->show();
    window->StartPatch();
    ASSERT_TRUE(ProcessUntil(
        [&] { return ui().bt_filecheck->isEnabled() && window->Worker().isFinished(); }, Left()))
        << "the launcher did not get ready" << Log();
    const QString pak = Game("game/Big.pak");
    ASSERT_TRUE(QFile::exists(pak));
    WriteFile(versionList, newest);

    // The check is held right before it looks into the pak for its first
    // changed file, after it listed the pak's parts and found the files
    // before it good.
    std::atomic<bool> held = false;
    QSemaphore go;
    const auto releaseCheck = qScopeGuard([&] { go.release(); });
    QObject::connect(
        &window->Worker(), &LauncherThread::SigMessageLabel, &window->Worker(),
        [&](const QString& label) {
            if (label.startsWith(QStringLiteral("b_large_00.bin ")) && !held.exchange(true))
                go.tryAcquire(1, Left());
        },
        Qt::DirectConnection);
    QTest::mouseClick(ui().bt_filecheck, Qt::LeftButton);
    ASSERT_TRUE(ProcessUntil([&] { return held.load(); }, Left()))
        << "the check did not reach the pak" << Log();

    // The installer, told to go on at the box of the running check, patches
    // the pak and stops once the first bytes of its update are in it. The
    // check has brought the client, which every version rebuilds, up to the
    // newer version already: the checkpoint of an earlier run, cut off in the
    // newer version's step, tells the installer where the game stands.
    WriteFile(Game("resume.dat"), QByteArray::number(Q_UINT64_C(1) << 48));
    const QString installerConfig = folder.filePath("installer-config");
    QSettings(installerConfig + "/Morvale/TAVRO2.ini", QSettings::IniFormat)
        .setValue("KorInstallPath", Game());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", installerConfig);
    environment.insert("TAVRO_LAUNCH_TOKEN", kToken);
    environment.insert("TAVRO_INFO_SERVER_URL", game.InfoUrl());
    environment.insert("TAVRO_INSTALLER_PAGE_URL", "http://127.0.0.1:9/installer/index.html");
    environment.insert("TAVRO_TEST_BOXES", folder.filePath("installer-boxes.jsonl"));
    environment.insert("TAVRO_TEST_BOX_ANSWERS", GetMessageText(5));
    environment.insert("PAKMODULE_STOP_AT", "entry@1");
    environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess installer;
    installer.setProcessEnvironment(environment);
    installer.setWorkingDirectory(folder.path());
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start(Game("ovinstaller.exe"), {kToken});
    ASSERT_TRUE(installer.waitForStarted());
    const qint64 pid = installer.processId();
    const auto endInstaller = qScopeGuard([&] {
        if (installer.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(pid), SIGCONT);
            installer.kill();
            installer.waitForFinished();
        }
    });
    const bool stopped = ProcessUntil(
        [&] { return ProcessState(pid) == 'T' || installer.state() == QProcess::NotRunning; },
        Left());
    if (!stopped || ProcessState(pid) != 'T')
        go.release();
    ASSERT_EQ(ProcessState(pid), 'T') << "the installer did not reach its pak update" << Log();
    ASSERT_TRUE(QFile::exists(pak + ".journal")) << "the installer's update is under way";

    // The launcher's check goes on while the installer's update holds the pak.
    QSignalSpy errors(&window->Worker(), &LauncherThread::SigError);
    go.release();
    ASSERT_TRUE(ProcessUntil([&] { return window->Worker().isFinished(); }, Left()))
        << "the check did not end" << Log();
    EXPECT_TRUE(QFile::exists(pak)) << "the check removed the pak under update";
    EXPECT_TRUE(QFile::exists(pak + ".journal")) << "the installer's update was undone";
    ASSERT_EQ(errors.size(), 1) << "the check ended without its error line" << Log();
    EXPECT_TRUE(ReadAll(Game("ovlauncher.log")).contains("\"RunFileCheck\" failed.")) << Log();
    EXPECT_TRUE(ProcessUntil([&] { return !window->isVisible(); }, Left()))
        << "the launcher's error did not end it";
    EXPECT_EQ(boxes.Shown().size(), 1) << "the player was told of the error";

    const QList<QByteArray> installerBoxes =
        ReadAll(folder.filePath("installer-boxes.jsonl")).trimmed().split('\n');
    EXPECT_EQ(QJsonDocument::fromJson(installerBoxes.front()).object()["text"].toString(),
              GetMessageText(38))
        << "the installer started without its already-running box";

    // The installer goes on and ends its update as if it had been alone:
    // every packed file of the pak is the newer version's.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGCONT), 0);
    ASSERT_TRUE(ProcessUntil(
        [&] {
            return !QFile::exists(pak + ".journal") || installer.state() == QProcess::NotRunning;
        },
        Left()));
    ASSERT_FALSE(QFile::exists(pak + ".journal")) << "the installer's update did not end" << Log();
    QTemporaryDir expected;
    ASSERT_TRUE(expected.isValid());
    ASSERT_TRUE(QDir().mkpath(expected.filePath("game")));
    ASSERT_TRUE(QFile::copy(game.Expected() + "/game/Big.pak", expected.filePath("game/Big.pak")));
    const e2e::ProcessResult compared =
        e2e::Run("python3", {COMPARE_SCRIPT, expected.path(), Game()}, Left());
    EXPECT_EQ(compared.exitCode, 0) << compared.output.toStdString() << Log();
}

} // namespace
