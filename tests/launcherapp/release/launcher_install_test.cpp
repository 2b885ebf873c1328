// The real launcher, as the player's build makes it, installs the sample game
// from the local publisher under X: HTTP lists, BitTorrent archives, pak
// patching, the advertising page, then a click on the start button starts
// the game client. Built without the sanitizers the launcher routes every
// allocation (Qt's, WebEngine's and libtorrent's threads included) through
// the engine module "pak.dll" beside it, and reports its counters at the end.
#include "tests/e2e/SampleGame.h"
#include "tests/launcherapp/LauncherProcess.h"

#include <QJsonArray>

#include <algorithm>
#include <iostream>

namespace {

using launcher_test::kToken;
using launcher_test::ReadAll;

QString RunTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (exitCode != nullptr)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

[[maybe_unused]] long long Counter(const QByteArray& report, const char* name) {
    for (const QByteArray& line : report.split('\n'))
        if (line.startsWith(QByteArray(name) + ' '))
            return line.mid(qstrlen(name) + 1).toLongLong();
    return -1;
}

TEST(LauncherRelease, InstallsTheSampleGameAndStartsTheClientOnAClick) {
    // Every wait of the test draws on this, well under the CTest time-out.
    const QDeadlineTimer deadline(90000);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "runs under X (xvfb-run)";
    // The sample game with the sample client program, beside a small
    // advertising page with one external link.
    const e2e::SampleGame game(
        folder.path(), {}, {},
        [](const QString& site) {
            launcher_test::WriteFile(site + "/ad/event.html",
                                     "<html><body><h1>TAVRO 2</h1><p>advertising page</p>"
                                     "<a href=\"http://127.0.0.2:9/\">elsewhere</a></body></html>");
        },
        SAMPLE_GAME_DESCRIPTION, {"--client-program", SAMPLE_CLIENT_PROGRAM});
    launcher_test::LauncherProcess launcher(folder.path());
    // The player's folder holds the publisher's mini downloader already.
    ASSERT_TRUE(QFile::copy(game.Site() + "/info/tavro2.exe_", launcher.Game("tavro2.exe")));
    QFile::setPermissions(launcher.Game("tavro2.exe"), launcher_test::kExecutable);

    QProcessEnvironment& environment = launcher.Environment();
    environment.remove("TAVRO_TEST_BOXES"); // real boxes: none may come up
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("TAVRO_INFO_SERVER_URL", game.Base() + "info/");
    environment.insert("TAVRO_AD_PAGE_URL", game.Base() + "ad/event.html");
    environment.insert("TAVRO_MEMORY_REPORT", folder.filePath("memory.txt"));
    environment.insert("TAVRO_SAMPLE_CLIENT_RECORD", folder.filePath("client.json"));
    environment.insert("TAVRO_SAMPLE_CLIENT_QUIT_MS", "100");

    const QStringList arguments{kToken, "-id", "테스터@vorn", "-key", "k \"1\""};
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(launcher.Game("ovlauncher.exe"), arguments);
    ASSERT_TRUE(process.waitForStarted());

    // The start button does nothing until the game is ready: it is clicked
    // until the launcher has started the client and ended.
    while (!process.waitForFinished(300) && !deadline.hasExpired()) {
        // This launcher's window only, raised over whatever other tests show
        // on the same display before the click lands.
        const QString found =
            RunTool("xdotool", {"search", "--onlyvisible", "--pid",
                                QString::number(process.processId()), "--name", "TAVRO 2 Launcher"})
                .trimmed();
        const QString window = found.section('\n', 0, 0);
        if (!window.isEmpty())
            RunTool("xdotool", {"windowraise", window, "mousemove", "--window", window, "709",
                                "484", "click", "1"});
    }
    if (process.state() != QProcess::NotRunning) {
        ADD_FAILURE() << "the launcher did not end; log:\n"
                      << ReadAll(launcher.Game("ovlauncher.log")).toStdString();
        process.kill();
        process.waitForFinished();
        return;
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    // The installed game is the publisher's newest one, and the work folder
    // "launcher/" is gone.
    int compared = -1;
    const QString differences =
        RunTool("python3", {COMPARE_SCRIPT, game.Site() + "/expected", launcher.Game()}, &compared);
    EXPECT_EQ(compared, 0) << differences.toStdString();
    EXPECT_FALSE(QFileInfo::exists(launcher.Game("launcher")));
    EXPECT_FALSE(ReadAll(launcher.Game("ovlauncher.log")).contains("[Error]"))
        << ReadAll(launcher.Game("ovlauncher.log")).toStdString();

    // The client ran from the game folder with the launcher's arguments and "ovts".
    const std::optional<QStringList> recorded = launcher_test::WaitForRecord(
        folder.filePath("client.json"),
        static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
    ASSERT_TRUE(recorded) << "the client did not start";
    const QJsonObject client =
        QJsonDocument::fromJson(ReadAll(folder.filePath("client.json"))).object();
    QStringList clientArguments;
    for (const QJsonValue& value : client["arguments"].toArray())
        clientArguments << value.toString();
    EXPECT_EQ(clientArguments, arguments + QStringList{"ovts"});
    EXPECT_EQ(client["version"].toString(), "1.0.0.4");

    // Allocations went through the module: libtorrent's and the web view's
    // make many megabytes, and nearly all of them were given back.
    const QByteArray report = ReadAll(folder.filePath("memory.txt"));
    std::cout << "module memory counters of the launcher:\n" << report.toStdString();
    ASSERT_FALSE(report.isEmpty());
#ifndef __SANITIZE_ADDRESS__ // sanitizer builds keep the sanitizer's allocator
    EXPECT_GT(Counter(report, "allocations"), 100000) << report.toStdString();
    EXPECT_GT(Counter(report, "allocated"), 0);
    EXPECT_GT(Counter(report, "freed"), 0);
#endif
}

// Without "pak.dll" beside it the routed program cannot allocate: it ends
// with code 1 before its main function builds anything.
TEST(LauncherRelease, EndsWithCodeOneWithoutItsEngineModule) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "sanitizer builds keep the sanitizer's allocator";
#else
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    launcher_test::LauncherProcess launcher(folder.path());
    ASSERT_TRUE(QFile::remove(launcher.Game("pak.dll")));
    launcher.Environment().insert("QT_QPA_PLATFORM", "offscreen");
    const launcher_test::LauncherRun run = launcher.Run({kToken});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains("Memory Manager")) << run.output.toStdString();
    EXPECT_TRUE(run.boxes.isEmpty());
    EXPECT_FALSE(QFile::exists(launcher.Game("ovlauncher_trace.log")));
    EXPECT_FALSE(QFile::exists(launcher.Game("ovlauncher.log")));
#endif
}

} // namespace
