// A game folder of root's, written through the folder writer "ovwriter": the
// only program that runs as root, started by the stand-in pkexec (set-user-ID
// root, as the real one after the password). The stand-in player (uid 65534)
// runs the real installer and launcher; their windows, the web engine, the
// report sender and the game client stay the player's. Whatever the player's
// umask, root leaves nothing that others may write; no root process has the
// player's display; a link of the player's re-pointed while the password is
// asked never leads root to the player's program; and input the writer does
// not expect ends its run with the resume point kept.
#include "tests/e2e/SampleGame.h"
#include "tests/platform/StandInPlayer.h"
#include "tests/worker/LockHolder.h"
#include "worker/LauncherThread.h"
#include "worker/MessageBoxAnswer.h"
#include "worker/OwnFiles.h"
#include "worker/ReplyWait.h"
#include "worker/WorkerHost.h"
#include "worker/WriterConnection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using stand_in::kPlayer;

const QString kToken = QStringLiteral("Tv2Run");
const QByteArray kSecret = "root's own bytes\n";

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes, mode_t mode) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// What ran as root among the descendants of one process of the player's,
// looked at again and again while it runs: the program of every process that
// has root's user id (real, effective or saved), and each of those that had a
// display in its environment.
class RootWatch {
public:
    void Look(pid_t ancestor) {
        std::map<pid_t, pid_t> parents;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& entry : entries) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            if (!number)
                continue;
            const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
            const qsizetype close = stat.lastIndexOf(')');
            if (close < 0)
                continue;
            const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
            if (fields.size() > 1)
                parents[pid] = fields[1].toInt();
        }
        for (const auto& [pid, parent] : parents) {
            pid_t up = pid;
            for (int depth = 0; up > 1 && up != ancestor && depth < 64; ++depth)
                up = parents.count(up) ? parents[up] : 0;
            if (up != ancestor || !IsRoot(pid))
                continue;
            const QString program = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
            if (!program.isEmpty())
                programs.insert(program);
            for (const QByteArray& variable :
                 ReadAll(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0'))
                for (const char* name : {"DISPLAY=", "XAUTHORITY=", "WAYLAND_DISPLAY="})
                    if (variable.startsWith(name))
                        displays.insert(program + " " + QString::fromUtf8(variable));
            if (program.endsWith(QStringLiteral("/ovwriter")))
                writers.insert(pid);
            const QString descriptors = QStringLiteral("/proc/%1/fd").arg(pid);
            for (const QString& fd : QDir(descriptors).entryList(QDir::System))
                if (const QString file = QFile::symLinkTarget(descriptors + "/" + fd);
                    file.endsWith(QStringLiteral("/mutex-Tavro2")))
                    mutexes.insert(program + " " + file);
        }
    }

    std::set<QString> programs;
    std::set<QString> displays;
    std::set<pid_t> writers;
    // Root processes that held the run mutex "Tavro2".
    std::set<QString> mutexes;

private:
    static bool IsRoot(pid_t pid) {
        for (const QByteArray& line :
             ReadAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
            if (!line.startsWith("Uid:"))
                continue;
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            for (int i = 0; i < 3 && i < ids.size(); ++i)
                if (ids[i] == "0")
                    return true;
        }
        return false;
    }
};

// The player's host of a worker run from this test: nothing to start or record.
class QuietHost final : public WorkerHost {
public:
    void StartReportSender(const QString&) override {}
    bool TakeFirstRunFlag() override { return false; }
    void RecordInstallFolder(const QString&) override {}
};

class FolderWriter : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the folder writer is root";
        // Under the build tree: every folder above the game folder is root's
        // and closed to others, as a system-wide install has it.
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(stand_in::PreparePlayerRunFolder());
        for (const char* folder : {"game", "tools", "player"})
            ASSERT_TRUE(QDir(m_root.path()).mkdir(QLatin1String(folder)));
        for (const char* folder : {"", "/game", "/tools"})
            ASSERT_EQ(::chmod(QFile::encodeName(m_root.path() + folder).constData(), 0755), 0);
        ASSERT_EQ(::chown(QFile::encodeName(Player()).constData(), kPlayer, kPlayer), 0);
        m_pkexec = stand_in::InstallPkexec(Path("tools"));
        ASSERT_FALSE(m_pkexec.isEmpty());
        LayOutGame();
        // The worker runs of this process keep their log out of the way.
        qputenv("XDG_STATE_HOME", QFile::encodeName(Path("state")));
        own_files::KeepInPlayersFolder();
    }
    void TearDown() override {
        // A writer whose player's program was killed ends on its own.
        for (pid_t writer : m_watch.writers) {
            const QDeadlineTimer deadline(30000);
            while (::kill(writer, 0) == 0 && !deadline.hasExpired())
                QThread::msleep(10);
        }
    }

    // The game folder as a system-wide install holds it: root's, with the
    // writer and the engine module.
    void LayOutGame() {
        ASSERT_TRUE(QDir(Game()).removeRecursively());
        ASSERT_TRUE(QDir().mkdir(Game()));
        ASSERT_EQ(::chmod(QFile::encodeName(Game()).constData(), 0755), 0);
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVWRITER_PROGRAM), Game("ovwriter")));
        ASSERT_EQ(::chmod(QFile::encodeName(Game("ovwriter")).constData(), 0755), 0);
        ASSERT_TRUE(QFile::link(QStringLiteral(PAK_MODULE_FOLDER) + "/pak.dll", Game("pak.dll")));
    }

    static bool Until(const std::function<bool()>& condition, int timeoutMs = 60000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    QString Path(const QString& name) const { return m_root.filePath(name); }
    QString Game(const QString& name = {}) const {
        return Path("game") + (name.isEmpty() ? QString() : "/" + name);
    }
    QString Player(const QString& name = {}) const {
        return Path("player") + (name.isEmpty() ? QString() : "/" + name);
    }

    // The player's folders and the environment of a program of theirs, with
    // a display of theirs that root must never get.
    QProcessEnvironment PlayersEnvironment(const e2e::SampleGame* game) {
        for (const char* folder : {"config", "state", "home"}) {
            QDir().mkpath(Player(folder));
            ::chown(QFile::encodeName(Player(folder)).constData(), kPlayer, kPlayer);
        }
        QProcessEnvironment environment;
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (own.contains(name))
                environment.insert(name, own.value(name));
        environment.insert("PATH", "/usr/bin:/bin");
        environment.insert("HOME", Player("home"));
        environment.insert("XDG_CONFIG_HOME", Player("config"));
        environment.insert("XDG_STATE_HOME", Player("state"));
        environment.insert("XDG_RUNTIME_DIR", stand_in::PlayerRunFolder());
        environment.insert("DISPLAY", "127.0.0.1:97");
        environment.insert("XAUTHORITY", Player("home/.Xauthority"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        environment.insert("TAVRO_LAUNCH_TOKEN", kToken);
        environment.insert("TAVRO_PKEXEC_PATH", m_pkexec);
        environment.insert("TAVRO_TEST_BOXES", Player("boxes.jsonl"));
        environment.insert("TAVRO_TEST_BOX_ANSWERS", QString::fromUtf8("확인"));
        environment.insert("TAVRO_INFO_SERVER_URL",
                           game ? game->InfoUrl() : QStringLiteral("http://127.0.0.1:9/info/"));
        environment.insert("TAVRO_AD_PAGE_URL", "http://127.0.0.1:9/ad/event.html");
        if (game)
            environment.insert("TAVRO_INSTALLER_PAGE_URL", game->Base());
        environment.insert("no_proxy", "127.0.0.1");
        environment.insert("NO_PROXY", "127.0.0.1");
        return environment;
    }

    // Runs `command` as the player with `umask` until it ends (its exit code
    // in m_exitCode) or `done` holds (then it is killed), watching what runs
    // as root meanwhile. False when neither happened in time. With
    // `readOnly`, that folder is mounted read-only for the player's program
    // and what it starts (the writer too), in a mount namespace of their own.
    bool RunPlayersProgram(const QStringList& command, const QProcessEnvironment& environment,
                           const char* umask, const std::function<bool()>& done,
                           const QString& readOnly = {}) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(Player());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        const QStringList player = QStringList{"/usr/bin/setpriv"} + stand_in::AsPlayer(command);
        if (readOnly.isEmpty())
            process.start(
                "/bin/sh",
                QStringList{"-c", QStringLiteral("umask %1 && exec \"$@\"").arg(umask), "sh"} +
                    player);
        else
            process.start("unshare",
                          QStringList{"-m", "/bin/sh", "-c",
                                      QStringLiteral("mount --bind \"$1\" \"$1\" && "
                                                     "mount -o remount,bind,ro \"$1\" && shift && "
                                                     "umask %1 && exec \"$@\"")
                                          .arg(umask),
                                      "sh", readOnly} +
                              player);
        if (!process.waitForStarted())
            return false;
        m_exitCode = -1;
        const QDeadlineTimer deadline(120000);
        while (!process.waitForFinished(20)) {
            m_watch.Look(static_cast<pid_t>(process.processId()));
            if (done() || deadline.hasExpired()) {
                process.kill();
                process.waitForFinished();
                return !deadline.hasExpired();
            }
        }
        m_exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return true;
    }

    // Every entry of the game folder that is not root's alone.
    QStringList OpenToOthers() const {
        QStringList open;
        QDirIterator entries(Game(),
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            struct stat info {};
            if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
                open << path + " (gone)";
                continue;
            }
            if (info.st_uid != 0 || (!S_ISLNK(info.st_mode) && (info.st_mode & 022) != 0))
                open << QStringLiteral("%1 %2 %3")
                            .arg(path)
                            .arg(info.st_uid)
                            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
        }
        return open;
    }

    // Every entry of the game folder, by its path there.
    QStringList Entries() const {
        QStringList entries;
        QDirIterator all(Game(),
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
        while (all.hasNext())
            entries << all.next().mid(Game().size() + 1);
        entries.sort();
        return entries;
    }

    // The installer and the publisher's mini downloader in the game folder.
    void PlaceInstaller(const e2e::SampleGame& game) {
        ASSERT_TRUE(QFile::link(QStringLiteral(OVINSTALLER_PROGRAM), Game("ovinstaller.exe")));
        ASSERT_TRUE(QFile::copy(game.Site() + "/info/tavro2.exe_", Game("tavro2.exe")));
        ASSERT_EQ(::chmod(QFile::encodeName(Game("tavro2.exe")).constData(), 0755), 0);
    }

    // The player, with umask 000, starts the installer with the launch token;
    // it runs until the game is ready (its start is counted in the player's
    // settings) and is ended there. False when that did not happen in time.
    bool InstallAsThePlayer(const e2e::SampleGame& game) {
        const QProcessEnvironment environment = PlayersEnvironment(&game);
        const QString registry = Player("config/Morvale/TAVRO2.ini");
        QSettings(registry, QSettings::IniFormat).setValue("KorInstallPath", Game());
        for (const QString& path : {Player("config/Morvale"), registry})
            EXPECT_EQ(::chown(QFile::encodeName(path).constData(), kPlayer, kPlayer), 0);
        const auto ready = [&] {
            return QSettings(registry, QSettings::IniFormat).value("RunCount").toInt() > 0;
        };
        return RunPlayersProgram({Game("ovinstaller.exe"), kToken}, environment, "000", ready) &&
               ready();
    }

    // A file of root's outside the game folder that nobody else can read.
    QString Secret(const QString& name) const {
        QDir().mkpath(Path("secret"));
        ::chmod(QFile::encodeName(Path("secret")).constData(), 0700);
        const QString path = Path("secret/" + name);
        WriteFile(path, kSecret, 0600);
        return path;
    }

    // What ran as root that is neither the writer nor the stand-in pkexec.
    QStringList OtherRootPrograms() const {
        QStringList others;
        for (const QString& program : m_watch.programs)
            if (program != Game("ovwriter") && program != m_pkexec)
                others << program;
        return others;
    }

    static QString Compare(const e2e::SampleGame& game, const QString& folder) {
        const e2e::ProcessResult compared =
            e2e::Run("python3", {COMPARE_SCRIPT, game.Expected(), folder});
        return compared.exitCode == 0 ? QString() : compared.output;
    }

    QTemporaryDir m_root{QStringLiteral(TEST_FOLDER_BASE "/elevated-XXXXXX")};
    QString m_pkexec;
    RootWatch m_watch;
    int m_exitCode = -1;
};

// The real installer of the player, with the player's umask 000: the game
// comes out as the publisher's, nothing in it open to others, and nothing
// but the writer (and pkexec on its way) ran as root, without a display and
// without the run mutex, which is the player's.
TEST_F(FolderWriter, TheInstallerInstallsTheGameAndRootRunsOnlyTheWindowlessWriter) {
    const e2e::SampleGame game(m_root.path());
    PlaceInstaller(game);
    ASSERT_TRUE(InstallAsThePlayer(game)) << "the install did not end";
    EXPECT_TRUE(ReadAll(Player("boxes.jsonl")).isEmpty())
        << ReadAll(Player("boxes.jsonl")).toStdString();
    EXPECT_EQ(Compare(game, Game()).toStdString(), "");
    const QStringList open = OpenToOthers();
    EXPECT_TRUE(open.isEmpty()) << open.join('\n').toStdString();
    // The player's window starts the client, which it cannot change: the
    // writer made it executable.
    EXPECT_TRUE(QFileInfo(Game("Bin32/tavro2main.exe")).permissions() & QFileDevice::ExeOther);

    EXPECT_FALSE(m_watch.writers.empty()) << "no writer was seen";
    EXPECT_TRUE(OtherRootPrograms().isEmpty()) << OtherRootPrograms().join('\n').toStdString();
    EXPECT_TRUE(m_watch.displays.empty()) << m_watch.displays.begin()->toStdString();
    EXPECT_TRUE(m_watch.mutexes.empty()) << m_watch.mutexes.begin()->toStdString();
    // The window's own trace file is the player's, in the player's folder.
    EXPECT_FALSE(QFileInfo::exists(Game("ovinstaller_trace.log")));
    EXPECT_TRUE(QFileInfo::exists(Player("state/tavro2/ovinstaller_trace.log")));
}

// An earlier run with the player's umask 000 left folders open: the player
// put links to root's own files where root writes the publisher's lists and
// a game file. The writer repairs the folder before it writes, writes through
// none of the links and leaves no folder open.
TEST_F(FolderWriter, LinksThePlayerPlacedInFoldersLeftOpenAreNeverWrittenThrough) {
    const e2e::SampleGame game(m_root.path());
    PlaceInstaller(game);
    for (const char* folder : {"launcher", "Bin32", "Data"}) {
        ASSERT_TRUE(QDir(Game()).mkdir(QLatin1String(folder)));
        ASSERT_EQ(::chmod(QFile::encodeName(Game(folder)).constData(), 0777), 0);
    }
    // The publisher's two first lists, fetched over HTTP, and the game client.
    const QStringList linked{"launcher/minilauncher.lst", "launcher/versionlist.xml",
                             "Bin32/tavro2main.exe"};
    QStringList secrets;
    for (const QString& name : linked) {
        secrets << Secret(QFileInfo(name).fileName());
        stand_in::RunAsPlayer({"/bin/ln", "-s", secrets.last(), Game(name)}, {});
        ASSERT_TRUE(QFileInfo(Game(name)).isSymLink()) << name.toStdString();
    }
    stand_in::RunAsPlayer({"/bin/mkdir", Game("Data/player")}, {});
    ASSERT_TRUE(QFileInfo(Game("Data/player")).isDir());

    ASSERT_TRUE(InstallAsThePlayer(game)) << "the install did not end";
    for (const QString& secret : secrets)
        EXPECT_EQ(ReadAll(secret), kSecret) << "written through a link: " << secret.toStdString();
    EXPECT_TRUE(ReadAll(Player("boxes.jsonl")).isEmpty())
        << ReadAll(Player("boxes.jsonl")).toStdString();
    EXPECT_FALSE(QFileInfo(Game("Bin32/tavro2main.exe")).isSymLink());
    EXPECT_EQ(ReadAll(Game("Bin32/tavro2main.exe")),
              ReadAll(game.Expected() + "/Bin32/tavro2main.exe"));
    const QStringList open = OpenToOthers();
    EXPECT_TRUE(open.isEmpty()) << open.join('\n').toStdString();
}

// An update through the writer, from the worker of a window (this test): a
// file the update deletes is held by another program, so the writer asks the
// window; the window pauses, the player frees the file, answers "retry" and
// continues, and the game comes out as the publisher's newest.
class WriterRun : public FolderWriter {
protected:
    struct Run {
        std::unique_ptr<LauncherThread> worker;
        std::atomic<int> questions = 0;
        std::atomic<int> errors = 0;
        std::atomic<int> ready = 0;
    };

    // A worker of this process whose runs go to a writer of the game folder,
    // started through the stand-in pkexec.
    void Start(Run& run, const e2e::SampleGame& game) {
        qputenv("TAVRO_PKEXEC_PATH", QFile::encodeName(m_pkexec));
        qputenv("TAVRO_INFO_SERVER_URL", game.InfoUrl().toUtf8());
        writer::WriterOpening opening;
        std::shared_ptr<writer::WriterConnection> connection = writer::WriterConnection::Open(
            QFile::encodeName(Game()).toStdString(), "installer", &opening);
        ASSERT_TRUE(connection) << opening.reason;
        m_connection = connection;
        run.worker = std::make_unique<LauncherThread>(&m_wait);
        run.worker->SetHost(&m_host);
        run.worker->SetWriter(connection);
        QObject::connect(
            run.worker.get(), &LauncherThread::SigShowMessageBox, run.worker.get(),
            [&run](quint32 id, const QString&) {
                if (id == 33)
                    ++run.questions;
            },
            Qt::DirectConnection);
        QObject::connect(
            run.worker.get(), &LauncherThread::SigError, run.worker.get(),
            [&run](const QString&) { ++run.errors; }, Qt::DirectConnection);
        QObject::connect(
            run.worker.get(), &LauncherThread::SigGameReady, run.worker.get(),
            [&run] { ++run.ready; }, Qt::DirectConnection);
    }

    // The older game installed through the writer, then the update to the
    // newer one begun with "Data/new_feature.cfg" held: true once the writer
    // asks about that file, mid-step, with its resume point written.
    bool UpdateUntilTheQuestion(Run& run, const e2e::SampleGame& older,
                                const e2e::SampleGame& newer, std::unique_ptr<LockHolder>& held) {
        // An install made earlier in this test is copied, as root's.
        const QString installed = Path("installed-older");
        if (QFileInfo::exists(installed)) {
            EXPECT_TRUE(QDir(Game()).removeRecursively());
            EXPECT_EQ(e2e::Run("cp", {"-a", installed, Game()}).exitCode, 0);
        } else {
            // The publisher's mini downloader, as the player's folder holds it.
            EXPECT_TRUE(QFile::copy(older.Site() + "/info/tavro2.exe_", Game("tavro2.exe")));
            Run install;
            Start(install, older);
            install.worker->BeginInstall(QDir(Game()));
            EXPECT_TRUE(install.worker->wait(120000));
            EXPECT_EQ(install.errors, 0) << ReadAll(Game("ovlauncher.log")).toStdString();
            EXPECT_EQ(Compare(older, Game()).toStdString(), "")
                << ReadAll(Game("ovlauncher.log")).toStdString();
            EXPECT_EQ(e2e::Run("cp", {"-a", Game(), installed}).exitCode, 0);
        }
        held = std::make_unique<LockHolder>(Game("Data/new_feature.cfg"), LockHolder::Kind::Writer);
        Start(run, newer);
        run.worker->BeginPatch(QDir(Game()));
        return Until([&] { return run.questions > 0 || run.worker->isFinished(); }) &&
               run.questions > 0 && QFileInfo::exists(Game("resume.dat"));
    }

    // Whether the process has ended (a zombie not yet reaped has).
    static bool Ended(pid_t pid) {
        const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        return close < 0 || stat.mid(close + 2, 1) == "Z";
    }

    ReplyWait m_wait;
    QuietHost m_host;
    std::shared_ptr<writer::WriterConnection> m_connection;
};

TEST_F(WriterRun, AnUpdateAsksPausesAndContinuesAndEndsAsThePublishersGame) {
    const e2e::SampleGame older(Path("older"), "1.0.0.2");
    const e2e::SampleGame newer(Path("newer"));
    Run run;
    std::unique_ptr<LockHolder> held;
    ASSERT_TRUE(UpdateUntilTheQuestion(run, older, newer, held));
    run.worker->Pause();
    held.reset();
    m_wait.WakeWorker(answer::kRetry);
    run.worker->Unpause();
    ASSERT_TRUE(run.worker->wait(120000));
    EXPECT_EQ(run.errors, 0) << ReadAll(Game("ovlauncher.log")).toStdString();
    EXPECT_EQ(run.ready, 1);
    EXPECT_EQ(run.questions, 1);
    EXPECT_EQ(Compare(newer, Game()).toStdString(), "");
    EXPECT_FALSE(QFileInfo::exists(Game("resume.dat")));
    const QStringList open = OpenToOthers();
    EXPECT_TRUE(open.isEmpty()) << open.join('\n').toStdString();
}

// Input the writer does not take, sent while its worker waits mid-step: the
// worker is aborted as the window's abort does it, the writer ends, and the
// resume point stays for the next run.
TEST_F(WriterRun, UnexpectedInputMidUpdateAbortsTheRunAndKeepsTheResumePoint) {
    const e2e::SampleGame older(Path("older"), "1.0.0.2");
    const e2e::SampleGame newer(Path("newer"));
    const struct {
        const char* name;
        QByteArray bytes; // empty: the input closes
    } cases[] = {
        {"an unknown message", QByteArray::fromHex("01000000ee")},
        {"an oversized frame", QByteArray::fromHex("ffffff7f02")},
        {"the input closed", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run run;
        std::unique_ptr<LockHolder> held;
        ASSERT_TRUE(UpdateUntilTheQuestion(run, older, newer, held));
        const QByteArray resume = ReadAll(Game("resume.dat"));
        RootWatch watch;
        watch.Look(::getpid());
        ASSERT_EQ(watch.writers.size(), 1u);
        const pid_t writer = *watch.writers.begin();
        if (c.bytes.isEmpty())
            m_connection->CloseInput();
        else
            ASSERT_EQ(::write(m_connection->WriteFd(), c.bytes.constData(),
                              static_cast<size_t>(c.bytes.size())),
                      c.bytes.size());
        // The writer ends by itself, its question still open in the window.
        ASSERT_TRUE(Until([&] { return Ended(writer); }, 20000)) << "the writer went on";
        // The player answers it; the run ends with the writer's end, and
        // the answer came too late to change anything.
        m_wait.WakeWorker(answer::kRetry);
        ASSERT_TRUE(run.worker->wait(60000));
        EXPECT_EQ(run.ready, 0);
        EXPECT_EQ(ReadAll(Game("resume.dat")), resume);
        EXPECT_FALSE(resume.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(Game("Data/new_feature.cfg")));
        held.reset();
        run.worker.reset();
        m_connection.reset();
    }
}

// The player starts the launcher through a link of theirs to the game folder
// and, while pkexec asks for the password, points the link at a folder of
// their own with programs of the same names. Root runs the writer of the
// game folder all the same, never the player's program; the launcher's run
// fails on the closed publisher, and its report sender runs as the player.
TEST_F(FolderWriter, ALinkRepointedWhilePkexecWaitsNeverRunsThePlayersProgramAsRoot) {
    ASSERT_TRUE(QFile::link(QStringLiteral(OVLAUNCHER_PROGRAM), Game("ovlauncher.exe")));
    ASSERT_TRUE(QDir(Game()).mkdir("ovtools"));
    ASSERT_EQ(::chmod(QFile::encodeName(Game("ovtools")).constData(), 0755), 0);
    const QString reportRecord = Player("report-sender-uid");
    WriteFile(Game("ovtools/OVRapsend.exe"),
              "#!/bin/sh\nid -u > '" + QFile::encodeName(reportRecord) + "'\n", 0755);
    QProcessEnvironment environment = PlayersEnvironment(nullptr);
    const QString prompt = Player("prompt");
    environment.insert("TAVRO_TEST_PKEXEC_WAIT", prompt);

    const QString own = Player("own");
    const QString link = Player("mygame");
    const QString ran = Player("own-program-ran");
    stand_in::RunAsPlayer({"/bin/mkdir", own}, {});
    stand_in::RunAsPlayer({"/bin/ln", "-s", Game(), link}, {});
    const QByteArray script = "#!/bin/sh\nid -u >> '" + QFile::encodeName(ran) + "'\n";
    for (const char* name : {"ovwriter", "ovlauncher.exe"})
        stand_in::RunAsPlayer({"/bin/sh", "-c",
                               QStringLiteral("printf '%s' \"$1\" > \"$2\" && chmod 755 \"$2\""),
                               "sh", QString::fromUtf8(script), own + "/" + name},
                              {});
    bool repointed = false;
    const auto repoint = [&] {
        if (!repointed && QFileInfo::exists(prompt + ".waiting")) {
            stand_in::RunAsPlayer({"/bin/ln", "-sfn", own, link}, {});
            repointed = QFileInfo(link).symLinkTarget() == own;
            WriteFile(prompt, "", 0644);
        }
        return false;
    };

    ASSERT_TRUE(RunPlayersProgram({link + "/ovlauncher.exe", kToken}, environment, "022", repoint))
        << "the launcher did not end";
    EXPECT_TRUE(repointed) << "pkexec was never asked";
    EXPECT_FALSE(QFileInfo::exists(ran)) << "the player's program ran: " << ReadAll(ran).data();
    EXPECT_FALSE(m_watch.writers.empty()) << "no writer was seen";
    EXPECT_TRUE(OtherRootPrograms().isEmpty()) << OtherRootPrograms().join('\n').toStdString();
    EXPECT_TRUE(m_watch.displays.empty()) << m_watch.displays.begin()->toStdString();
    ASSERT_TRUE(Until([&] { return QFileInfo::exists(reportRecord); }))
        << ReadAll(Game("ovlauncher.log")).toStdString();
    EXPECT_EQ(ReadAll(reportRecord), QByteArray::number(kPlayer) + "\n");
}

// A folder of the player's, left in a folder that an earlier run left open to
// others, that root cannot make its own (a read-only mount here): the
// writer's repair stops, the writer refuses to work there, and the player's
// installer shows the box that it cannot write its folder, with the repair's
// reason, and ends with 1; nothing was written in the game folder.
TEST_F(FolderWriter, ARepairThatStopsEndsTheInstallerBeforeItWritesAnything) {
    if (QProcess::execute(QStringLiteral("unshare"), {"-m", "true"}) != 0)
        GTEST_SKIP() << "no mount namespace for a read-only folder here";
    const e2e::SampleGame game(m_root.path());
    PlaceInstaller(game);
    ASSERT_TRUE(QDir(Game()).mkdir(QStringLiteral("Data")));
    ASSERT_EQ(::chmod(QFile::encodeName(Game("Data")).constData(), 0777), 0);
    stand_in::RunAsPlayer({"/bin/mkdir", Game("Data/player")}, {});
    ASSERT_TRUE(QFileInfo(Game("Data/player")).isDir());
    const QStringList before = Entries();

    // A window built means the writer went to work: the installer is ended.
    const auto windowBuilt = [&] {
        return QFileInfo::exists(Player("state/tavro2/ovinstaller_trace.log"));
    };
    ASSERT_TRUE(RunPlayersProgram({Game("ovinstaller.exe"), kToken}, PlayersEnvironment(&game),
                                  "000", windowBuilt, Game("Data/player")))
        << "the installer did not end";
    EXPECT_FALSE(windowBuilt()) << "the installer went on with the writer";

    EXPECT_EQ(m_exitCode, 1);
    const QByteArray boxes = ReadAll(Player("boxes.jsonl"));
    ASSERT_EQ(boxes.count('\n'), 1) << boxes.toStdString();
    const QJsonObject box = QJsonDocument::fromJson(boxes).object();
    EXPECT_EQ(box.value("text").toString(),
              QString::fromUtf8("\"%1\" 폴더에 쓸 수 없습니다.").arg(Game()));
    EXPECT_TRUE(box.value("informativeText")
                    .toString()
                    .contains("(cannot make the folder root's " + Game("Data/player") +
                              ": Read-only file system)"))
        << boxes.toStdString();
    EXPECT_EQ(Entries(), before) << "root wrote in the game folder";
}

} // namespace
