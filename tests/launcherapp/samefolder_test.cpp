// Two programs of the suite started at the same moment with the launch token
// on the same game folder, as real processes: the launcher twice, and the
// launcher with the installer. A barrier lets both programs go at once, so
// that their start-up probes of the run mutex "Tavro2" really race. Exactly
// one of them may run a worker (the publisher sees one fetch of the launcher
// file list); the other shows the already-running box and, told to quit, ends.
#include "tests/launcherapp/LauncherProcess.h"
#include "tests/transfer/PublisherProcess.h"
#include "worker/MessageTable.h"

#include <QDeadlineTimer>

#include <array>
#include <functional>
#include <memory>

namespace {

using launcher_test::kToken;

enum class Program { Launcher, Installer };

const char* NameOf(Program program) {
    return program == Program::Launcher ? "ovlauncher" : "ovinstaller";
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Waits until its "go" file exists, then becomes the program: both programs
// start their own code within a few milliseconds of each other.
constexpr char kBarrierScript[] = "#!/bin/sh\n"
                                  "ready=$1; go=$2; shift 2\n"
                                  ": > \"$ready\"\n"
                                  "while [ ! -e \"$go\" ]; do sleep 0.002; done\n"
                                  "exec \"$@\"\n";

// One of the two programs of a round, with boxes of its own.
struct Started {
    Program program = Program::Launcher;
    QString boxFile;
    QString readyFile;
    std::unique_ptr<QProcess> process;

    bool Finished() const {
        return process->state() == QProcess::NotRunning || process->waitForFinished(0);
    }
    QList<QJsonObject> Boxes() const {
        QList<QJsonObject> boxes;
        for (const QByteArray& line : launcher_test::ReadAll(boxFile).split('\n'))
            if (!line.trimmed().isEmpty())
                boxes << QJsonDocument::fromJson(line).object();
        return boxes;
    }
    QString Describe() const {
        QStringList texts;
        for (const QJsonObject& box : Boxes())
            texts << box["text"].toString();
        return QStringLiteral("%1 (boxes: %2)")
            .arg(QString::fromLatin1(NameOf(program)), texts.join(QStringLiteral(" / ")));
    }
};

class SameFolderStart : public ::testing::TestWithParam<std::array<Program, 2>> {
protected:
    // Starts both programs through the barrier and lets them go together.
    void StartTogether(const QString& root, launcher_test::LauncherProcess& folder,
                       std::array<Started, 2>& started) {
        const QString barrier = root + "/barrier.sh";
        launcher_test::WriteFile(barrier, kBarrierScript, launcher_test::kExecutable);
        ASSERT_TRUE(
            QFile::link(QStringLiteral(OVINSTALLER_PROGRAM), folder.Game("ovinstaller.exe")));
        for (std::size_t i = 0; i < started.size(); ++i) {
            Started& one = started[i];
            one.boxFile = QStringLiteral("%1/boxes-%2.jsonl").arg(root).arg(i);
            one.readyFile = QStringLiteral("%1/ready-%2").arg(root).arg(i);
            QProcessEnvironment environment = folder.Environment();
            environment.insert("TAVRO_TEST_BOXES", one.boxFile);
            // Whichever box comes first: quit at the already-running box,
            // close the error box of a worker whose server went away.
            environment.insert("TAVRO_TEST_BOX_ANSWERS", GetMessageText(4));
            one.process = std::make_unique<QProcess>();
            one.process->setProcessEnvironment(environment);
            one.process->setWorkingDirectory(root);
            one.process->setProcessChannelMode(QProcess::MergedChannels);
            const QString program =
                folder.Game(one.program == Program::Launcher ? QStringLiteral("ovlauncher.exe")
                                                             : QStringLiteral("ovinstaller.exe"));
            one.process->start(QStringLiteral("/bin/sh"),
                               {barrier, one.readyFile, root + "/go", program, kToken});
            ASSERT_TRUE(one.process->waitForStarted());
        }
        ASSERT_TRUE(WaitUntil(
            [&] {
                return QFile::exists(started[0].readyFile) && QFile::exists(started[1].readyFile);
            },
            30000));
        launcher_test::WriteFile(root + "/go", {});
    }

    static int ListFetches(const testing_support::PublisherProcess& publisher) {
        int fetches = 0;
        for (const std::string& line : publisher.LogLines())
            if (line.find("/info/minilauncher.lst") != std::string::npos)
                ++fetches;
        return fetches;
    }

    static void EndAll(std::array<Started, 2>& started) {
        for (Started& one : started) {
            if (one.process && one.process->state() != QProcess::NotRunning &&
                !one.process->waitForFinished(60000)) {
                ADD_FAILURE() << NameOf(one.program) << " did not end";
                one.process->kill();
                one.process->waitForFinished();
            }
        }
    }
};

TEST_P(SameFolderStart, ExactlyOneProgramRunsAWorkerAndTheOtherShowsTheBox) {
    const std::array<Program, 2> pair = GetParam();
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        launcher_test::LauncherProcess folder(root.path());
        folder.Environment().insert("TAVRO_INSTALLER_PAGE_URL",
                                    "http://127.0.0.1:9/installer/index.html");
        // The worker that runs stays in its first download, holding the
        // run mutex, until the publisher goes away.
        launcher_test::WriteFile(root.filePath("site/info/minilauncher.lst"),
                                 launcher_test::LauncherFileList(0));
        auto publisher = std::make_unique<testing_support::PublisherProcess>(
            root.filePath("site").toStdString(),
            std::vector<std::string>{"/info/minilauncher.lst delay-headers=forever"});
        folder.Environment().insert("TAVRO_INFO_SERVER_URL",
                                    QString::fromStdString(publisher->Url("/info/")));

        std::array<Started, 2> started;
        started[0].program = pair[0];
        started[1].program = pair[1];
        StartTogether(root.path(), folder, started);

        // One program ends at the already-running box while the other
        // waits for the list; or, wrongly, both fetch it.
        const bool settled = WaitUntil(
            [&] {
                return started[0].Finished() || started[1].Finished() ||
                       ListFetches(*publisher) >= 2;
            },
            90000);
        EXPECT_TRUE(settled);
        const bool firstEnded = started[0].Finished();
        const Started& loser = started[firstEnded ? 0 : 1];
        const Started& winner = started[firstEnded ? 1 : 0];
        if (settled && loser.Finished()) {
            // The one worker asks for the list (perhaps only now).
            EXPECT_TRUE(WaitUntil([&] { return ListFetches(*publisher) >= 1; }, 60000));
        }
        EXPECT_EQ(ListFetches(*publisher), 1) << "one worker fetches the list";
        EXPECT_FALSE(winner.Finished()) << winner.Describe().toStdString();

        // The server goes away: the running worker fails and its error
        // box ends that program too.
        publisher.reset();
        EndAll(started);

        const QList<QJsonObject> loserBoxes = loser.Boxes();
        ASSERT_EQ(loserBoxes.size(), 1) << loser.Describe().toStdString();
        EXPECT_EQ(loserBoxes[0]["text"].toString(), GetMessageText(38))
            << loser.Describe().toStdString();
        EXPECT_EQ(loser.process->exitCode(), 0);
        const QList<QJsonObject> winnerBoxes = winner.Boxes();
        ASSERT_EQ(winnerBoxes.size(), 1) << winner.Describe().toStdString();
        EXPECT_EQ(winnerBoxes[0]["text"].toString(), GetMessageText(26))
            << winner.Describe().toStdString();
        EXPECT_EQ(winner.process->exitCode(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, SameFolderStart,
                         ::testing::Values(std::array{Program::Launcher, Program::Launcher},
                                           std::array{Program::Launcher, Program::Installer},
                                           std::array{Program::Installer, Program::Launcher}),
                         [](const ::testing::TestParamInfo<std::array<Program, 2>>& info) {
                             return std::string(NameOf(info.param[0])) + "_" +
                                    NameOf(info.param[1]);
                         });

} // namespace
