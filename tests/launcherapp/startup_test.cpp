// Start-up of the real "ovlauncher.exe", run as a child process: the hand-over
// to the mini downloader without the launch token (fetching it when it is
// missing), the run mutex probe with the token, and the folder writer asked
// for when the player cannot write the game folder.
#include "tests/launcherapp/LauncherProcess.h"

#include "platform/NamedMutex.h"
#include "worker/MessageTable.h"

#include <QJsonArray>

#include <sys/stat.h>

namespace {

using launcher_test::kToken;
using launcher_test::LauncherProcess;
using launcher_test::LauncherRun;
using launcher_test::WaitForRecord;

class LauncherStartup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString Path(const QString& name) const { return folder.filePath(name); }

    // Serves "info/" with the launcher file list and, unless empty, the mini
    // downloader's file; returns the information server's URL.
    QString ServeInfo(const QByteArray& mini, quint32 listedCrc) {
        launcher_test::WriteFile(Path("site/info/minilauncher.lst"),
                                 launcher_test::LauncherFileList(listedCrc));
        if (!mini.isEmpty())
            launcher_test::WriteFile(Path("site/info/tavro2.exe_"), mini);
        publisher = std::make_unique<testing_support::PublisherProcess>(Path("site").toStdString());
        return QString::fromStdString(publisher->Url("/info/"));
    }

    QTemporaryDir folder;
    std::unique_ptr<testing_support::PublisherProcess> publisher;
};

// Arguments that a quoted command text would break: blanks, quotes, an
// empty one, non-ASCII text.
const QStringList kPlayerArguments{"-id", "김철수@vorn", "-key", "a \"b\" c", "", "ü'ß"};

TEST_F(LauncherStartup, WithoutTheTokenStartsTheMiniDownloaderWithTheArgumentList) {
    LauncherProcess launcher(folder.path());
    launcher_test::WriteFile(launcher.Game("tavro2.exe"),
                             launcher_test::RecordingScript(Path("mini-args")),
                             launcher_test::kExecutable);
    const QStringList cases[] = {
        {},
        kPlayerArguments,
        QStringList{QString::fromLatin1(kToken).toLower()} + kPlayerArguments,
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QFile::remove(Path("mini-args"));
        const LauncherRun run = launcher.Run(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.boxes.isEmpty());
        const std::optional<QStringList> received = WaitForRecord(Path("mini-args"));
        ASSERT_TRUE(received);
        EXPECT_EQ(*received, arguments);
    }
    EXPECT_FALSE(QFile::exists(launcher.Game("ovlauncher_trace.log")) &&
                 !launcher_test::ReadAll(launcher.Game("ovlauncher_trace.log")).isEmpty());
}

TEST_F(LauncherStartup, FetchesAMissingMiniDownloaderVerifiesAndStartsIt) {
    LauncherProcess launcher(folder.path());
    const QByteArray mini = launcher_test::RecordingScript(Path("mini-args"));
    launcher.Environment().insert("TAVRO_INFO_SERVER_URL",
                                  ServeInfo(mini, launcher_test::Crc(mini)));
    const LauncherRun run = launcher.Run(kPlayerArguments);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.boxes.isEmpty());
    const std::optional<QStringList> received = WaitForRecord(Path("mini-args"));
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, kPlayerArguments);
    EXPECT_EQ(launcher_test::ReadAll(launcher.Game("tavro2.exe")), mini);
    EXPECT_TRUE(QFileInfo(launcher.Game("tavro2.exe")).isExecutable());
    EXPECT_EQ(QDir(launcher.Game()).entryList({"*.part", "*.lst*"}, QDir::Files), QStringList());
}

TEST_F(LauncherStartup, AMiniDownloaderThatCannotBeVerifiedIsNeitherKeptNorStarted) {
    const QByteArray mini = launcher_test::RecordingScript(Path("mini-args"));
    struct Case {
        const char* name;
        QByteArray served; // empty: the server answers 404
        quint32 listed;
    };
    const Case cases[] = {
        {"wrong CRC", mini, launcher_test::Crc(mini) ^ 1u},
        {"not on the server", QByteArray(), launcher_test::Crc(mini)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseFolder;
        LauncherProcess launcher(caseFolder.path());
        QDir(Path("site")).removeRecursively();
        launcher.Environment().insert("TAVRO_INFO_SERVER_URL", ServeInfo(c.served, c.listed));
        launcher.Answer({GetMessageText(4)});
        const LauncherRun run = launcher.Run(kPlayerArguments);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        ASSERT_EQ(run.boxes.size(), 1) << run.output.toStdString();
        const QJsonObject box = run.boxes[0];
        EXPECT_EQ(box["icon"].toString(), "Critical") << QJsonDocument(box).toJson().toStdString();
        EXPECT_EQ(box["title"].toString(), GetMessageText(3));
        EXPECT_EQ(box["text"].toString(), GetMessageText(32));
        EXPECT_FALSE(box["informativeText"].toString().isEmpty());
        EXPECT_FALSE(QFile::exists(launcher.Game("tavro2.exe")));
        EXPECT_EQ(QDir(launcher.Game()).entryList({"*.part", "tavro2*"}, QDir::Files),
                  QStringList());
        EXPECT_FALSE(QFile::exists(Path("mini-args")));
    }
}

// With the token and nobody holding "Tavro2" the window runs the worker: here
// it fails at once on a closed information server, and its error box ends
// the launcher.
TEST_F(LauncherStartup, WithTheTokenAndAFreeRunMutexTheWorkerRuns) {
    LauncherProcess launcher(folder.path());
    launcher.Answer({GetMessageText(4)});
    const LauncherRun run = launcher.Run({kToken, "-id", "x"});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    ASSERT_EQ(run.boxes.size(), 1) << run.output.toStdString();
    EXPECT_EQ(run.boxes[0]["text"].toString(), GetMessageText(26));
    EXPECT_FALSE(run.boxes[0]["detailedText"].toString().isEmpty());
    EXPECT_TRUE(launcher_test::ReadAll(launcher.Game("ovlauncher.log")).contains("[Error]"));
}

TEST_F(LauncherStartup, WithTheTokenAndAHeldRunMutexThePlayerChooses) {
    LauncherProcess launcher(folder.path());
    qputenv("XDG_RUNTIME_DIR", Path("run").toUtf8());
    const platform::NamedMutex held = platform::NamedMutex::Create("Tavro2");
    ASSERT_TRUE(held.isValid());

    // "확인": the launcher ends at once.
    launcher.Answer({GetMessageText(4)});
    LauncherRun run = launcher.Run({kToken});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    ASSERT_EQ(run.boxes.size(), 1);
    const QJsonObject box = run.boxes[0];
    EXPECT_EQ(box["icon"].toString(), "Warning");
    EXPECT_EQ(box["title"].toString(), GetMessageText(2));
    EXPECT_EQ(box["text"].toString(), GetMessageText(38));
    EXPECT_EQ(box["informativeText"].toString(), GetMessageText(39));
    EXPECT_EQ(box["buttons"].toArray().toVariantList(),
              (QVariantList{GetMessageText(4), GetMessageText(5)}));
    EXPECT_EQ(box["parent"].toString(), "ovlauncherClass");
    EXPECT_TRUE(box["windowIcon"].toBool());
    EXPECT_FALSE(QFile::exists(launcher.Game("ovlauncher.log")) &&
                 launcher_test::ReadAll(launcher.Game("ovlauncher.log")).contains("[Error]"));

    // "취소": it goes on, and its worker runs (and fails on the closed server).
    launcher.Answer({GetMessageText(5), GetMessageText(4)});
    run = launcher.Run({kToken});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    ASSERT_EQ(run.boxes.size(), 2);
    EXPECT_EQ(run.boxes[1]["text"].toString(), GetMessageText(26));
}

// A launcher that cannot write its folder asks pkexec for the folder writer
// of that folder, by its resolved path, with its job alone: nothing of the
// player's command line or display. pkexec refused here: the player is told,
// and nothing else starts.
TEST_F(LauncherStartup, WithoutRightsAsksPkexecForTheFolderWriterAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the folder writer's path is checked root-only";
    LauncherProcess launcher(folder.path());
    launcher.PlaceWriter();
    launcher_test::WriteFile(launcher.Game("tavro2.exe"),
                             launcher_test::RecordingScript(Path("mini-args")),
                             launcher_test::kExecutable);
    launcher_test::WriteFile(Path("bin/pkexec"),
                             "#!/bin/sh\nenv > '" + Path("pkexec-env").toUtf8() +
                                 "'\nfor a in \"$@\"; do printf '%s\\000' \"$a\"; done > '" +
                                 Path("pkexec-args").toUtf8() + "'\nexit 126\n",
                             launcher_test::kExecutable);
    launcher.Environment().insert("TAVRO_TEST_ELEVATION", "needed");
    launcher.Environment().insert("TAVRO_PKEXEC_PATH", Path("bin/pkexec"));
    launcher.Environment().insert("DISPLAY", "127.0.0.1:97");
    launcher.Environment().insert("XAUTHORITY", Path("Xauthority"));
    launcher.Answer({GetMessageText(4)});

    const LauncherRun run = launcher.Run(QStringList{kToken} + kPlayerArguments);
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    ASSERT_EQ(run.boxes.size(), 1) << run.output.toStdString();
    EXPECT_EQ(run.boxes[0]["icon"].toString(), "Critical");
    EXPECT_EQ(run.boxes[0]["title"].toString(), GetMessageText(3));
    EXPECT_TRUE(run.boxes[0]["windowIcon"].toBool());
    const QString game = QFileInfo(launcher.Game()).canonicalFilePath();
    EXPECT_EQ(launcher_test::RecordedArguments(Path("pkexec-args")),
              (QStringList{game + "/ovwriter", "launcher"}));
    const QByteArray environment = launcher_test::ReadAll(Path("pkexec-env"));
    EXPECT_FALSE(environment.contains("\nDISPLAY=")) << environment.toStdString();
    EXPECT_FALSE(environment.contains("\nXAUTHORITY=")) << environment.toStdString();
    EXPECT_FALSE(QFile::exists(Path("mini-args"))) << "nothing else starts";
    EXPECT_FALSE(QFile::exists(launcher.Game("ovlauncher_trace.log"))) << "no window was built";
}

} // namespace
