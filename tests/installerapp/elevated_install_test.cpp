// The installer's elevated copy installs the sample game from the local
// publisher into a game folder of root's: the stand-in player (uid 65534)
// starts the real ovinstaller.exe through the stand-in pkexec, which keeps
// the player's umask. Whatever that umask, and whatever an earlier run left
// open, root's install leaves nothing that others may write, and it never
// writes through a link that the player placed.
#include "tests/e2e/SampleGame.h"
#include "tests/platform/StandInPlayer.h"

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

#include <sys/stat.h>
#include <unistd.h>

namespace {

using stand_in::kPlayer;

const QString kToken = QStringLiteral("Tv2Run");
const QByteArray kSecret = "root's own bytes\n";

class ElevatedInstall : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the elevated copy is root";
        // Under the build tree: every folder above the game folder is root's
        // and closed to others, as a system-wide install has it.
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(stand_in::PreparePlayerRunFolder());
        for (const char* folder : {"game", "config", "tools", "secret"})
            ASSERT_TRUE(QDir(m_root.path()).mkdir(QLatin1String(folder)));
        for (const char* folder : {"", "/game", "/config", "/tools"})
            ASSERT_EQ(::chmod(QFile::encodeName(m_root.path() + folder).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(Path("secret")).constData(), 0700), 0);
        m_pkexec = stand_in::InstallPkexec(Path("tools"));
        ASSERT_FALSE(m_pkexec.isEmpty());
    }

    QString Path(const QString& name) const { return m_root.filePath(name); }
    QString Game(const QString& name = {}) const {
        return Path("game") + (name.isEmpty() ? QString() : "/" + name);
    }

    // The player's game folder as a system-wide install holds it before the
    // first run: the installer, the engine module and the publisher's mini
    // downloader, all root's.
    void PlaceProgram(const e2e::SampleGame& game) {
        ASSERT_TRUE(QFile::link(QStringLiteral(OVINSTALLER_PROGRAM), Game("ovinstaller.exe")));
        ASSERT_TRUE(QFile::link(QStringLiteral(PAK_MODULE_FOLDER) + "/pak.dll", Game("pak.dll")));
        ASSERT_TRUE(QFile::copy(game.Site() + "/info/tavro2.exe_", Game("tavro2.exe")));
        ASSERT_EQ(::chmod(QFile::encodeName(Game("tavro2.exe")).constData(), 0755), 0);
    }

    // A file of root's outside the game folder that nobody else can read.
    QString Secret(const QString& name) const {
        const QString path = Path("secret/" + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kSecret);
        file.close();
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }

    // The player, with `umask`, starts the installer with the launch token
    // through pkexec; the elevated copy runs until the game is ready (its
    // start is counted in root's registry) and is ended there, or until it
    // ends by itself (m_exitCode). False when neither happened in time. With
    // `readOnly`, that folder is mounted read-only for the player's program
    // and root's copy, in a mount namespace of their own.
    bool InstallElevated(const e2e::SampleGame& game, const char* umask,
                         const QString& readOnly = {}) {
        {
            QSettings registry(Path("config/Morvale/TAVRO2.ini"), QSettings::IniFormat);
            registry.setValue("KorInstallPath", Game());
        }
        QProcessEnvironment environment;
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (own.contains(name))
                environment.insert(name, own.value(name));
        environment.insert("PATH", "/usr/bin:/bin");
        // The test build's settings reach root as the restart hands over the
        // display: as arguments of env(1), which pkexec runs.
        const QStringList settings{
            "QT_QPA_PLATFORM=offscreen",
            "QTWEBENGINE_DISABLE_SANDBOX=1",
            "XDG_CONFIG_HOME=" + Path("config"),
            "TAVRO_LAUNCH_TOKEN=" + kToken,
            "TAVRO_INFO_SERVER_URL=" + game.InfoUrl(),
            "TAVRO_INSTALLER_PAGE_URL=" + game.Base(),
            "TAVRO_TEST_BOXES=" + Path("boxes.jsonl"),
            "no_proxy=127.0.0.1",
            "NO_PROXY=127.0.0.1",
        };
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(Path("tools"));
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        const QStringList player =
            QStringList{"/usr/bin/setpriv"} +
            stand_in::AsPlayer(QStringList{m_pkexec, "/usr/bin/env"} + settings +
                               QStringList{Game("ovinstaller.exe"), kToken});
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
        const QDeadlineTimer deadline(100000);
        const auto ready = [&] {
            return QSettings(Path("config/Morvale/TAVRO2.ini"), QSettings::IniFormat)
                       .value("RunCount")
                       .toInt() > 0;
        };
        while (!process.waitForFinished(50)) {
            if (ready() || deadline.hasExpired()) {
                process.kill();
                process.waitForFinished();
                break;
            }
        }
        m_exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return ready() || !deadline.hasExpired();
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

    QTemporaryDir m_root{QStringLiteral(TEST_FOLDER_BASE "/elevated-XXXXXX")};
    QString m_pkexec;
    int m_exitCode = -1;
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ElevatedInstall, WithThePlayersUmaskZeroNothingIsOpenToOthers) {
    const e2e::SampleGame game(m_root.path());
    PlaceProgram(game);
    ASSERT_TRUE(InstallElevated(game, "000")) << "the elevated install did not end";

    EXPECT_TRUE(ReadAll(Path("boxes.jsonl")).isEmpty())
        << "the install did not go through: " << ReadAll(Path("boxes.jsonl")).toStdString()
        << ReadAll(Game("ovlauncher.log")).toStdString();
    EXPECT_TRUE(QFileInfo(Game("Bin32/tavro2main.exe")).isFile());
    EXPECT_TRUE(QFileInfo(Game("Data")).isDir());
    const QStringList open = OpenToOthers();
    EXPECT_TRUE(open.isEmpty()) << open.join('\n').toStdString();
}

// An earlier run with the player's umask 000 left folders open: the player
// put links to root's own files where root writes the publisher's lists and
// a game file. The elevated run writes through none of them and leaves no
// folder open.
TEST_F(ElevatedInstall, LinksThePlayerPlacedInFoldersLeftOpenAreNeverWrittenThrough) {
    const e2e::SampleGame game(m_root.path());
    PlaceProgram(game);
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

    ASSERT_TRUE(InstallElevated(game, "000")) << "the elevated install did not end";

    for (const QString& secret : secrets)
        EXPECT_EQ(ReadAll(secret), kSecret) << "written through a link: " << secret.toStdString();
    EXPECT_TRUE(ReadAll(Path("boxes.jsonl")).isEmpty())
        << "the install did not go through: " << ReadAll(Path("boxes.jsonl")).toStdString()
        << ReadAll(Game("ovlauncher.log")).toStdString();
    EXPECT_FALSE(QFileInfo(Game("Bin32/tavro2main.exe")).isSymLink());
    EXPECT_EQ(ReadAll(Game("Bin32/tavro2main.exe")),
              ReadAll(game.Expected() + "/Bin32/tavro2main.exe"));
    const QStringList open = OpenToOthers();
    EXPECT_TRUE(open.isEmpty()) << open.join('\n').toStdString();
}

} // namespace

namespace {

// A folder of the player's, left in a folder that an earlier run left open to
// others, that root cannot make its own (a read-only mount here): the repair
// stops, and the elevated installer shows the box that it cannot write its
// folder, with the repair's reason, and ends with 1 before writing anything.
TEST_F(ElevatedInstall, ARepairThatStopsEndsTheInstallerBeforeItWritesAnything) {
    if (QProcess::execute(QStringLiteral("unshare"), {"-m", "true"}) != 0)
        GTEST_SKIP() << "no mount namespace for a read-only folder here";
    const e2e::SampleGame game(m_root.path());
    PlaceProgram(game);
    ASSERT_TRUE(QDir(Game()).mkdir(QStringLiteral("Data")));
    ASSERT_EQ(::chmod(QFile::encodeName(Game("Data")).constData(), 0777), 0);
    stand_in::RunAsPlayer({"/bin/mkdir", Game("Data/player")}, {});
    ASSERT_TRUE(QFileInfo(Game("Data/player")).isDir());
    const QStringList before = Entries();

    ASSERT_TRUE(InstallElevated(game, "000", Game("Data/player")))
        << "the elevated installer did not end";

    EXPECT_EQ(m_exitCode, 1);
    const QByteArray boxes = ReadAll(Path("boxes.jsonl"));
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
