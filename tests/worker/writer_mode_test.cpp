// The worker's writer mode against the real folder writer, run as root in a
// root-owned game folder: the writer's events come out as the worker's own
// signals, what is not a folder write comes back to the player's host, and
// the launcher folder is removed by the writer. The run mutex is the
// player's: the writer's runs never take it, nor touch the player's runtime
// folder where it lives.
#include "WorkerTestSupport.h"
#include "platform/NamedMutex.h"
#include "platform/UniqueFd.h"
#include "tests/platform/StandInPlayer.h"
#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"
#include "worker/WorkerHost.h"
#include "worker/WriterConnection.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The player's host: records what the writer hands back.
class RecordingHost final : public WorkerHost {
public:
    void StartReportSender(const QString& argument) override { reports.append(argument); }
    bool TakeFirstRunFlag() override { return false; }
    void RecordInstallFolder(const QString& path) override { folders.append(path); }

    QStringList reports;
    QStringList folders;
};

class WriterModeTest : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the writer runs as root";
        ASSERT_TRUE(base_.isValid());
        ::chmod(QFile::encodeName(base_.path()).constData(), 0755);
        game_ = base_.filePath(QStringLiteral("game"));
        ASSERT_TRUE(QDir().mkpath(game_));
        ::chmod(QFile::encodeName(game_).constData(), 0755);
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVWRITER_PROGRAM), game_ + "/ovwriter"));
        ::chmod(QFile::encodeName(game_ + "/ovwriter").constData(), 0755);
    }

    // The writer started as pkexec would start it, and the player's end.
    std::shared_ptr<writer::WriterConnection> StartWriter() {
        int in[2];
        int out[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in), 0);
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out), 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string program = QFile::encodeName(game_ + "/ovwriter").toStdString();
        std::string job = "launcher";
        std::string uid = "PKEXEC_UID=65534";
        std::string asan = "ASAN_OPTIONS=detect_leaks=0";
        char* argv[] = {program.data(), job.data(), nullptr};
        char* envp[] = {uid.data(), asan.data(), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp), 0);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        auto connection = std::shared_ptr<writer::WriterConnection>(
            writer::WriterConnection::Adopt(platform::UniqueFd(out[0]), platform::UniqueFd(in[1])));
        const writer::ReceivedFrame ready = connection->Receive();
        EXPECT_TRUE(ready.ok() && ready.type == writer::Message::Ready) << ready.reason;
        return connection;
    }
    // The writer's end once its input has closed.
    int WriterExit() {
        int status = -1;
        ::waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    QTemporaryDir base_;
    QString game_;
    pid_t pid_ = -1;
};

TEST_F(WriterModeTest, TheWritersErrorIsTheWorkersAndItsReportSenderThePlayers) {
    ASSERT_TRUE(stand_in::PreparePlayerRunFolder());
    const QString mutexFile = stand_in::PlayerRunFolder() + "/" +
                              QString::fromStdString(platform::NamedMutex::FileNameFor("Tavro2"));
    QFile::remove(mutexFile);
    RecordingHost host;
    ReplyWait wait;
    {
        LauncherThread worker(&wait);
        worker.SetHost(&host);
        worker.SetWriter(StartWriter());
        QSignalSpy errors(&worker, &LauncherThread::SigError);
        // No engine module in the game folder: the writer's patch run fails
        // at its first step.
        worker.BeginPatch(QDir(game_));
        ASSERT_TRUE(worker.wait(60000));
        ASSERT_TRUE(ProcessEventsUntil([&] { return errors.count() > 0; }));
        EXPECT_TRUE(errors.front().front().toString().contains("InitCrySystem"))
            << errors.front().front().toString().toStdString();
        ASSERT_EQ(host.reports.size(), 1);
        EXPECT_TRUE(host.reports.front().contains("-comment=\"[LAUNCHER]\""))
            << host.reports.front().toStdString();
        EXPECT_FALSE(QFileInfo::exists(game_ + "/ovtools")) << "root started nothing";
        EXPECT_FALSE(QFileInfo::exists(mutexFile)) << "root took the player's run mutex";

        // The launcher folder goes through the writer.
        ASSERT_TRUE(QDir().mkpath(game_ + "/launcher/sub"));
        worker.RemoveLauncherDir();
        EXPECT_FALSE(QFileInfo::exists(game_ + "/launcher"));
    }
    EXPECT_EQ(WriterExit(), 0);
}

} // namespace
