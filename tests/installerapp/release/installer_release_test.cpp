// The real installer, as the player's build makes it, installs the sample
// game from the local publisher under X and starts the game client on a click
// of its start button. Built without the sanitizers it routes every
// allocation (Qt's, WebEngine's and libtorrent's threads included) through
// the engine module "pak.dll" beside it.
#include "platform/NamedMutex.h"
#include "tests/e2e/SampleGame.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>


namespace {

const QString kToken = QStringLiteral("Tr7Ins");
constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString RunTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (exitCode != nullptr)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class InstallerRelease : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        for (const char* name : {"game", "config/Morvale", "run"})
            ASSERT_TRUE(QDir(m_folder.path()).mkpath(QLatin1String(name)));
        QFile::setPermissions(Path("run"), kExecutable);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("XDG_CONFIG_HOME", Path("config"));
        m_environment.insert("XDG_RUNTIME_DIR", Path("run"));
        m_environment.insert("TAVRO_LAUNCH_TOKEN", kToken);
        m_environment.insert("TAVRO_TEST_BOXES", Path("boxes.jsonl"));
        m_environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        m_environment.insert("no_proxy", "127.0.0.1");
        m_environment.insert("NO_PROXY", "127.0.0.1");
    }
    QString Path(const QString& name) const { return m_folder.filePath(name); }
    QString Game(const QString& name = {}) const {
        return Path("game") + (name.isEmpty() ? QString() : "/" + name);
    }
    QString Registry() const { return Path("config/Morvale/TAVRO2.ini"); }

    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
};

TEST_F(InstallerRelease, InstallsTheSampleGameAndStartsTheClientOnAClick) {
    // Every wait of the test draws on this, well under the CTest time-out.
    const QDeadlineTimer deadline(90000);
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "runs under X (xvfb-run)";
    // The sample game with the sample client, beside the installer page.
    const e2e::SampleGame game(
        m_folder.path(), {}, {},
        [](const QString& site) {
            const QString page = QStringLiteral("/tavro2/launcher/downloader/downloader.html");
            QDir().mkpath(QFileInfo(site + page).absolutePath());
            EXPECT_TRUE(QFile::copy(QStringLiteral(PAGES_SITE) + page, site + page));
        },
        SAMPLE_GAME_DESCRIPTION, {"--client-program", SAMPLE_CLIENT_PROGRAM});
    // The player's folder: the installer, the engine module and the
    // publisher's mini downloader.
    ASSERT_TRUE(QFile::copy(OVINSTALLER_PROGRAM, Game("ovinstaller.exe")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PAK_MODULE_FOLDER) + "/pak.dll", Game("pak.dll")));
    ASSERT_TRUE(QFile::copy(game.Site() + "/info/tavro2.exe_", Game("tavro2.exe")));
    QFile::setPermissions(Game("tavro2.exe"), kExecutable);
    // The game was installed here before: its starts are counted.
    {
        QSettings registry(Registry(), QSettings::IniFormat);
        registry.setValue("KorInstallPath", Game());
    }

    m_environment.insert("QT_QPA_PLATFORM", "xcb");
    m_environment.insert("TAVRO_INFO_SERVER_URL", game.Base() + "info/");
    m_environment.insert("TAVRO_INSTALLER_PAGE_URL", game.Base());
    m_environment.insert("TAVRO_SAMPLE_CLIENT_RECORD", Path("client.json"));
    m_environment.insert("TAVRO_SAMPLE_CLIENT_QUIT_MS", "100");
    QProcess installer;
    installer.setProcessEnvironment(m_environment);
    installer.setWorkingDirectory(m_folder.path());
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start(Game("ovinstaller.exe"), {kToken});
    ASSERT_TRUE(installer.waitForStarted());

    // Game ready counts a start in the registry; from then on the start
    // button takes the place of the pause button, and it is clicked until
    // the installer has started the client and ended.
    const auto ready = [&] {
        return QSettings(Registry(), QSettings::IniFormat).value("RunCount").toInt() > 0;
    };
    qputenv("XDG_RUNTIME_DIR", Path("run").toUtf8());
    bool checkedMutex = false;
    bool windowSeen = false;
    int clicks = 0;
    while (!installer.waitForFinished(300) && !deadline.hasExpired()) {
        if (!ready())
            continue;
        if (!checkedMutex) {
            // The run is over and the window waits for the player: neither
            // the start-up nor the run holds the run mutex any more, so the
            // mini downloader could take it.
            checkedMutex = true;
            const platform::NamedMutex probe = platform::NamedMutex::Create("Tavro2");
            EXPECT_TRUE(probe.isValid());
            EXPECT_FALSE(probe.alreadyExisted()) << "the run mutex is still held at game ready";
        }
        // This installer's window only: other tests may show theirs on the display.
        const QString found = RunTool("xdotool", {"search", "--onlyvisible", "--pid",
                                                  QString::number(installer.processId()), "--name",
                                                  "TAVRO 2 Installer"})
                                  .trimmed();
        const QString window = found.section('\n', 0, 0);
        if (window.isEmpty())
            continue;
        windowSeen = true;
        ++clicks;
        // The click lands on whatever lies at that spot of the screen: the
        // window is raised over the other tests' windows first.
        RunTool("xdotool", {"windowraise", window, "mousemove", "--window", window, "609", "530",
                            "click", "1"});
    }
    if (installer.state() != QProcess::NotRunning) {
        ADD_FAILURE() << "the installer did not end; game ready: " << ready()
                      << ", its window seen: " << windowSeen << ", clicks: " << clicks << "; log:\n"
                      << ReadAll(Game("ovlauncher.log")).toStdString();
        installer.kill();
        installer.waitForFinished();
        return;
    }
    EXPECT_EQ(installer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(installer.exitCode(), 0);
    EXPECT_TRUE(checkedMutex);
    EXPECT_TRUE(ReadAll(Path("boxes.jsonl")).isEmpty())
        << ReadAll(Path("boxes.jsonl")).toStdString();
    EXPECT_EQ(QSettings(Registry(), QSettings::IniFormat).value("RunCount").toInt(), 1);

    int compared = -1;
    const QString differences =
        RunTool("python3", {COMPARE_SCRIPT, game.Site() + "/expected", Game()}, &compared);
    EXPECT_EQ(compared, 0) << differences.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Game("launcher")));
    EXPECT_FALSE(ReadAll(Game("ovlauncher.log")).contains("[Error]"))
        << ReadAll(Game("ovlauncher.log")).toStdString();

    // The client ran from the game folder with "ovts" alone.
    while (!QFile::exists(Path("client.json")) && !deadline.hasExpired())
        QThread::msleep(20);
    const QJsonObject client = QJsonDocument::fromJson(ReadAll(Path("client.json"))).object();
    ASSERT_FALSE(client.isEmpty()) << "the client did not start";
    EXPECT_EQ(client["arguments"].toArray(), QJsonArray{"ovts"});
    EXPECT_EQ(client["version"].toString(), "1.0.0.4");
}

TEST_F(InstallerRelease, ProgramWithoutItsEngineModuleEndsBeforeAnythingIsBuilt) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "sanitizer builds keep their own allocator";
#endif
    ASSERT_TRUE(QFile::copy(OVINSTALLER_PROGRAM, Game("ovinstaller.exe")));
    QProcess installer;
    m_environment.insert("QT_QPA_PLATFORM", "offscreen");
    installer.setProcessEnvironment(m_environment);
    installer.setProcessChannelMode(QProcess::MergedChannels);
    installer.start(Game("ovinstaller.exe"), {});
    ASSERT_TRUE(installer.waitForFinished(60000));
    EXPECT_EQ(installer.exitCode(), 1);
    EXPECT_TRUE(installer.readAll().contains("Memory Manager"));
    EXPECT_FALSE(QFile::exists(Game("ovinstaller_trace.log")));
}

} // namespace
