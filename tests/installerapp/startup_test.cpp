// The real ovinstaller.exe started as a child process from a program folder
// of its own (a link to the built program), against the publisher on
// 127.0.0.1: hand-over to the mini downloader, the launch token, the run
// mutex probe, the fall-back download and the elevated restart. Boxes are
// recorded (and answered) through the program's test boxes.
#include "platform/NamedMutex.h"
#include "tests/installerapp/InstallerTestSupport.h"
#include "tests/platform/StandInPlayer.h"
#include "tests/transfer/PublisherProcess.h"
#include "worker/MessageTable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <zlib.h>

namespace {

// Given to the installer through TAVRO_LAUNCH_TOKEN and, in some tests, as its first argument; the
// start-up test below shows that only an exact match counts.
const QString kToken = QStringLiteral("Tv2Run");

// Polls every 10 ms until the condition holds or the deadline passes. The condition is checked
// before the deadline, so one that already holds returns true even with a zero time-out.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// zlib's CRC-32 of the data as eight upper-case hex digits with leading zeros, the form written
// into minilauncher.lst. For example, empty data gives CRC 0 and so "00000000".
QString CrcText(const QByteArray& data) {
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size()));
    return QStringLiteral("%1").arg(static_cast<quint32>(crc), 8, 16, QLatin1Char('0')).toUpper();
}

// Each test gets its own temporary root with a program folder, a config folder, a runtime folder
// and a publisher site. The environment is built in SetUp and adjusted by each test before Start
// or Run hands it to the child.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* folder : {"program", "config", "run", "site/info"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QLatin1String(folder)));
        // Owner-only access (0700), which the XDG base directory rules ask of a runtime folder.
        QFile::setPermissions(Path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
        // The program folder holds a link to the built installer. Files the tests expect beside
        // the program, such as ovinstaller_trace.log and tavro2.exe, are looked for in this
        // folder.
        ASSERT_TRUE(QFile::link(QStringLiteral(OVINSTALLER_PROGRAM), Program()));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("XDG_CONFIG_HOME", Path("config"));
        m_environment.insert("XDG_RUNTIME_DIR", Path("run"));
        m_environment.insert("TAVRO_TEST_BOXES", Path("boxes.jsonl"));
        m_environment.insert("TAVRO_LAUNCH_TOKEN", kToken);
        // Both URLs point at a port from ClosedPort() by default, so a run ends with the download
        // error unless PublishMiniDownloader replaces the information server URL.
        m_environment.insert("TAVRO_INFO_SERVER_URL", ClosedServer());
        m_environment.insert("TAVRO_INSTALLER_PAGE_URL", ClosedServer());
        m_environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        m_environment.insert("no_proxy", "127.0.0.1");
        m_environment.insert("NO_PROXY", "127.0.0.1");
        // Qt WebEngine's own objects are freed with a size of their base class.
        m_environment.insert("ASAN_OPTIONS", m_environment.value("ASAN_OPTIONS", "detect_leaks=0") +
                                                 ":new_delete_type_mismatch=0");
        // These may come from the outer environment. They are removed so that only tests that set
        // them get elevation or scripted box answers.
        m_environment.remove("TAVRO_TEST_ELEVATION");
        m_environment.remove("TAVRO_TEST_BOX_ANSWERS");
    }

    QString Path(const QString& name) const { return m_root.filePath(name); }
    QString ProgramFolder() const { return Path("program"); }
    QString InFolder(const QString& name) const { return ProgramFolder() + "/" + name; }
    QString Program() const { return InFolder("ovinstaller.exe"); }
    // Built from the port testing_support::ClosedPort() returns; the tests below use it as a
    // server that cannot be reached.
    static QString ClosedServer() {
        return QStringLiteral("http://127.0.0.1:%1/").arg(testing_support::ClosedPort());
    }

    // One answer per recorded box, in order, joined with '|'. The go-on test passes two answers
    // for its two boxes.
    void Answers(const QStringList& answers) {
        m_environment.insert("TAVRO_TEST_BOX_ANSWERS", answers.join(QLatin1Char('|')));
    }

    // ASSERT in a void helper only leaves the helper, so the calling test goes on after a failed
    // open. The executable flag adds only the owner's execute bit.
    static void WriteFile(const QString& path, const QByteArray& data, bool executable = false) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    // One JSON object per line of boxes.jsonl, in the order the boxes were shown. A line that does
    // not parse gives an empty object, which fails the field checks.
    QList<QJsonObject> Boxes() const {
        QList<QJsonObject> boxes;
        for (const QString& line : installer_test::ReadLines(Path("boxes.jsonl")))
            boxes << QJsonDocument::fromJson(line.toUtf8()).object();
        return boxes;
    }

    // The information server: "tavro2.exe_" with the CRC listed for it.
    void PublishMiniDownloader(const QByteArray& program, const QByteArray& listed) {
        // The served file and the file the CRC is taken from are passed separately, so a test can
        // make them differ on purpose.
        WriteFile(Path("site/info/tavro2.exe_"), program);
        WriteFile(Path("site/info/minilauncher.lst"),
                  QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<update>\n"
                                 "  <file name=\"tavro2.exe\" crc=\"%1\"/>\n</update>\n")
                      .arg(CrcText(listed))
                      .toUtf8());
        // The publisher starts only after the files are written. m_faults is passed along as it
        // stands, and the tests here leave it empty.
        m_publisher = std::make_unique<testing_support::PublisherProcess>(
            Path("site").toStdString(), m_faults);
        // Replaces the unreachable default, so only the information server becomes reachable.
        m_environment.insert("TAVRO_INFO_SERVER_URL",
                             QString::fromStdString(m_publisher->Url("/info/")));
    }

    void Start(const QStringList& arguments) {
        m_process.setProcessEnvironment(m_environment);
        // The child's output goes straight to the test's own output and is not captured.
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(Program(), arguments);
        ASSERT_TRUE(m_process.waitForStarted());
    }
    // Runs the program to its end; its exit code.
    int Run(const QStringList& arguments) {
        // After 90 s the child is killed and -1 is returned, so the caller's check on the exit
        // code fails as well.
        Start(arguments);
        if (!m_process.waitForFinished(90000)) {
            m_process.kill();
            m_process.waitForFinished();
            ADD_FAILURE() << "ovinstaller.exe did not end";
            return -1;
        }
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        return m_process.exitCode();
    }

    // Checks every field of one recorded box. Titles and texts are compared with the program's
    // message table through GetMessageText, and the buttons are compared in order.
    void ExpectBox(const QJsonObject& box, const char* icon, unsigned title, const QString& text,
                   const QString& informative, const QStringList& buttons) const {
        EXPECT_EQ(box.value("parent").toString(), QStringLiteral("ovinstallerClass"));
        EXPECT_TRUE(box.value("windowIcon").toBool());
        EXPECT_EQ(box.value("icon").toString(), QLatin1String(icon));
        EXPECT_EQ(box.value("title").toString(), GetMessageText(title));
        EXPECT_EQ(box.value("text").toString(), text);
        EXPECT_EQ(box.value("informativeText").toString(), informative);
        QStringList texts;
        for (const QJsonValue& button : box.value("buttons").toArray())
            texts << button.toString();
        EXPECT_EQ(texts, buttons);
    }

    // The temporary root holds all files, including the box record, and is removed together with
    // the fixture.
    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    QProcess m_process;
    std::vector<std::string> m_faults;
    std::unique_ptr<testing_support::PublisherProcess> m_publisher;
};

TEST_F(StartupTest, WithoutTheTokenHandsOverToTheMiniDownloader) {
    // Each start differs from the token by one change: no argument, a missing or extra character,
    // letter case, a trailing space, or the token in second place. Every one of them must still
    // lead to the hand-over.
    const QList<QStringList> starts = {{},          {"Tv2Ru"},   {"tv2Run"},    {"Tv2RuN"},
                                       {"Tv2Run "}, {"Tv2Runs"}, {"", "Tv2Run"}};
    for (const QStringList& arguments : starts) {
        SCOPED_TRACE(arguments.join(QLatin1Char(',')).toStdString());
        // Reset on each pass, so every check below concerns this start alone.
        QFile::remove(Path("started.txt"));
        QFile::remove(InFolder("ovinstaller_trace.log"));
        WriteFile(InFolder("tavro2.exe"), installer_test::RecordingScript(Path("started.txt")),
                  true);
        // Gives the worker log 25 bytes, so a size of zero afterwards shows that building the
        // worker truncated it.
        WriteFile(InFolder("ovlauncher.log"), "a line of an earlier run\n");

        EXPECT_EQ(Run(arguments), 0);
        // Polled because the recording script may write after the installer has already ended.
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Path("started.txt")); }));
        // The only recorded line is the program path, which means it was started without
        // arguments.
        EXPECT_EQ(installer_test::ReadLines(Path("started.txt")),
                  QStringList{InFolder("tavro2.exe")})
            << "started without arguments";
        // The window was built (and with it the worker), never shown.
        EXPECT_EQ(QFileInfo(InFolder("ovlauncher.log")).size(), 0);
        EXPECT_TRUE(QFile::exists(InFolder("ovinstaller_trace.log")));
        EXPECT_TRUE(Boxes().isEmpty());
    }
}

TEST_F(StartupTest, TokenWithTheMutexFreeShowsTheWindowAndPatchesWithoutABox) {
    // The information server cannot be reached: the run ends with its error
    // box, which the window shows and then closes.
    Answers({GetMessageText(4)});
    // Exit code 0 even though the run ended with an error box, once the box was answered.
    EXPECT_EQ(Run({kToken}), 0);
    const QList<QJsonObject> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1) << "no box about a running program";
    ExpectBox(boxes[0], "Critical", 3, GetMessageText(26), GetMessageText(27), {GetMessageText(4)});
    EXPECT_FALSE(installer_test::ReadLines(InFolder("ovinstaller_trace.log")).isEmpty())
        << "the run traced its start";
}

TEST_F(StartupTest, TokenWithTheMutexHeldAndConfirmEndsWithoutTheWindow) {
    // Sets the test process's own runtime folder to the child's, so the mutex created here is in
    // the same place the installer probes.
    qputenv("XDG_RUNTIME_DIR", Path("run").toUtf8());
    const platform::NamedMutex held = platform::NamedMutex::Create("Tavro2");
    ASSERT_TRUE(held.isValid());
    WriteFile(InFolder("tavro2.exe"), installer_test::RecordingScript(Path("started.txt")), true);
    Answers({GetMessageText(4)});

    // With the mutex held, the single answer given to the warning box ends the program without a
    // run.
    EXPECT_EQ(Run({kToken}), 0);
    const QList<QJsonObject> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1);
    ExpectBox(boxes[0], "Warning", 2, GetMessageText(38), GetMessageText(39),
              {GetMessageText(4), GetMessageText(5)});
    // Neither a run (its trace lines) nor the hand-over happened.
    EXPECT_TRUE(installer_test::ReadLines(InFolder("ovinstaller_trace.log")).isEmpty());
    // The recording script never ran, so no hand-over happened either.
    EXPECT_FALSE(QFile::exists(Path("started.txt")));
}

TEST_F(StartupTest, TokenWithTheMutexHeldAndGoOnShowsTheWindowAndPatches) {
    qputenv("XDG_RUNTIME_DIR", Path("run").toUtf8());
    const platform::NamedMutex held = platform::NamedMutex::Create("Tavro2");
    ASSERT_TRUE(held.isValid());
    // The information server cannot be reached: the run ends with its error box.
    Answers({GetMessageText(5), GetMessageText(4)});

    // The first answer goes to the mutex warning and the second to the error box of the failed
    // run.
    EXPECT_EQ(Run({kToken}), 0);
    const QList<QJsonObject> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2);
    ExpectBox(boxes[0], "Warning", 2, GetMessageText(38), GetMessageText(39),
              {GetMessageText(4), GetMessageText(5)});
    ExpectBox(boxes[1], "Critical", 3, GetMessageText(26), GetMessageText(27), {GetMessageText(4)});
    // The detail text begins with "[http err]" because the information server cannot be reached.
    EXPECT_TRUE(boxes[1].value("detailedText").toString().startsWith("[http err]"))
        << boxes[1].value("detailedText").toString().toStdString();
    EXPECT_FALSE(installer_test::ReadLines(InFolder("ovinstaller_trace.log")).isEmpty())
        << "the run traced its start";
}

TEST_F(StartupTest, MissingMiniDownloaderIsFetchedVerifiedAndStarted) {
    const QByteArray program = installer_test::RecordingScript(Path("started.txt"));
    // The same bytes are served and listed, so the CRC check passes.
    PublishMiniDownloader(program, program);

    EXPECT_EQ(Run({}), 0);
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Path("started.txt")); }));
    EXPECT_EQ(installer_test::ReadLines(Path("started.txt")), QStringList{InFolder("tavro2.exe")});
    QFile fetched(InFolder("tavro2.exe"));
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), program);
    EXPECT_TRUE(fetched.permissions() & QFileDevice::ExeOwner);
    // No file whose name contains ".part", hidden ones included, is left in the program folder.
    EXPECT_EQ(QDir(ProgramFolder()).entryList(QDir::Files | QDir::Hidden).filter(".part"),
              QStringList());
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(StartupTest, FetchedMiniDownloaderThatDoesNotMatchItsListIsNeverStarted) {
    const QByteArray program = installer_test::RecordingScript(Path("started.txt"));
    // The served file has an extra line while the CRC comes from the original, so the listed CRC
    // cannot match.
    PublishMiniDownloader(program + "echo tampered\n", program);
    Answers({GetMessageText(4)});

    EXPECT_EQ(Run({}), 0);
    const QList<QJsonObject> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].value("text").toString(), GetMessageText(32));
    EXPECT_TRUE(boxes[0].value("informativeText").toString().contains("CRC"));
    // The file that did not match is not kept in the program folder.
    EXPECT_FALSE(QFile::exists(InFolder("tavro2.exe")));
    EXPECT_FALSE(QFile::exists(Path("started.txt")));
}

TEST_F(StartupTest, MissingMiniDownloaderAndNoServerShowsTheDownloadFailure) {
    Answers({GetMessageText(4)});
    EXPECT_EQ(Run({}), 0);
    const QList<QJsonObject> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1);
    // The informative text comes from the downloader itself and is read back from the box. Passing
    // it to ExpectBox therefore only checks that it is not empty and that the other fields match.
    const QString downloaderText = boxes[0].value("informativeText").toString();
    EXPECT_FALSE(downloaderText.isEmpty()) << "the downloader's own error text";
    ExpectBox(boxes[0], "Critical", 3, GetMessageText(32), downloaderText, {GetMessageText(4)});
    EXPECT_FALSE(QFile::exists(InFolder("tavro2.exe")));
}

// An installer that cannot write its folder asks pkexec for the folder
// writer, with its job alone and before anything is built. pkexec refused
// here: the player is told why.
TEST_F(StartupTest, WithoutRightsTheFolderWriterIsAskedForBeforeAnythingIsBuilt) {
    // Skipped unless the test runs as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the folder writer's path is checked root-only";
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVWRITER_PROGRAM), InFolder("ovwriter")));
    ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("bin")));
    WriteFile(Path("bin/pkexec"),
              installer_test::RecordingScript(Path("pkexec.txt")) + "exit 126\n", true);
    // Makes the program take the elevation path, even though root could write the folder.
    m_environment.insert("TAVRO_TEST_ELEVATION", "needed");
    m_environment.insert("TAVRO_PKEXEC_PATH", Path("bin/pkexec"));
    WriteFile(InFolder("ovlauncher.log"), "a line of an earlier run\n");
    Answers({GetMessageText(4)});
    // Extra arguments are given, but the expectation below shows pkexec receiving only the
    // writer's path and "installer".
    EXPECT_EQ(Run({kToken, "-id", "player@vorn", "second argument"}), 1);

    // The writer's path uses the canonical form of the folder, so a temporary root reached through
    // a linked path still matches.
    EXPECT_EQ(
        installer_test::ReadLines(Path("pkexec.txt")),
        (QStringList{Path("bin/pkexec"),
                     QFileInfo(ProgramFolder()).canonicalFilePath() + "/ovwriter", "installer"}));
    // Nothing was built: the worker log and the trace file are untouched.
    EXPECT_EQ(QFileInfo(InFolder("ovlauncher.log")).size(), 25);
    EXPECT_FALSE(QFile::exists(InFolder("ovinstaller_trace.log")));
    const QList<QJsonObject> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].value("icon").toString(), QStringLiteral("Critical"));
    EXPECT_EQ(boxes[0].value("title").toString(), GetMessageText(3));
}

TEST_F(StartupTest, FetchedMiniDownloaderThatCannotStartIsTold) {
    // Verified against its list, but not a program this system can run.
    const QByteArray program = "not a program\n";
    // The CRC matches, but the file has no interpreter line, so starting it fails with "Exec
    // format error" (ENOEXEC).
    PublishMiniDownloader(program, program);
    Answers({GetMessageText(4)});

    EXPECT_EQ(Run({}), 0);
    const QList<QJsonObject> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1);
    ExpectBox(boxes[0], "Critical", 3,
              QString::fromUtf8("\"tavro2.exe\" 프로그램을 실행할 수 없습니다."),
              QStringLiteral("(Exec format error)"), {GetMessageText(4)});
    // The verified file stays in place even though it could not be started.
    EXPECT_TRUE(QFile::exists(InFolder("tavro2.exe")));
}

// Root whose program folder is a read-only mount: no restart through pkexec
// (which would find the same folder), a box that says why instead.
TEST_F(StartupTest, RootThatCannotWriteItsFolderIsToldAndNeverElevates) {
    // Creating a mount namespace needs privileges. Where "unshare -m true" fails, the test is
    // skipped.
    if (QProcess::execute(QStringLiteral("unshare"), {"-m", "true"}) != 0)
        GTEST_SKIP() << "no mount namespace for a read-only folder here";
    ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("bin")));
    WriteFile(Path("bin/pkexec"), installer_test::RecordingScript(Path("pkexec.txt")), true);
    m_environment.insert("TAVRO_PKEXEC_PATH", Path("bin/pkexec"));
    Answers({GetMessageText(4)});

    m_process.setProcessEnvironment(m_environment);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The shell bind-mounts the program folder onto itself, remounts it read-only and then execs
    // the installer with the token. $1, $2 and $3 are the arguments that follow "sh" ($0). The
    // read-only mount exists only inside the new namespace, so the temporary root stays writable
    // outside it.
    m_process.start(QStringLiteral("unshare"),
                    {"-m", "sh", "-c",
                     "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                     "exec \"$2\" \"$3\"",
                     "sh", ProgramFolder(), Program(), kToken});
    ASSERT_TRUE(m_process.waitForFinished(90000));
    EXPECT_EQ(m_process.exitCode(), 1);

    const QList<QJsonObject> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].value("icon").toString(), QStringLiteral("Critical"));
    EXPECT_EQ(boxes[0].value("title").toString(), GetMessageText(3));
    EXPECT_EQ(boxes[0].value("text").toString(),
              QString::fromUtf8("\"%1\" 폴더에 쓸 수 없습니다.").arg(ProgramFolder()));
    EXPECT_TRUE(boxes[0].value("informativeText").toString().contains("Read-only file system"))
        << boxes[0].value("informativeText").toString().toStdString();
    EXPECT_FALSE(QFile::exists(Path("pkexec.txt"))) << "root asked pkexec to elevate it";
}

// A game folder of root's inside a folder of the player's (uid 65534): while
// pkexec waited for the password, the player could put a folder of their own
// in its place, and root would run the player's program. The player is told
// and pkexec is never asked (the folder writer that finds itself there ends
// the same way before it writes anything).
TEST_F(StartupTest, AGameFolderInsideAFolderOfThePlayersIsNeverElevated) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give folders away";
    constexpr uid_t kPlayer = stand_in::kPlayer;
    // 0755 on the root lets the player's uid pass through it to its own folder.
    ASSERT_EQ(::chmod(QFile::encodeName(m_root.path()).constData(), 0755), 0);
    const QString player = Path("player");
    const QString game = player + "/game";
    // The player's folder, config and runtime folders are given to the player below, while the
    // game folder stays root's.
    for (const QString& folder : {player, player + "/config", player + "/run", game})
        ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& folder : {player, player + "/config", player + "/run"})
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kPlayer, kPlayer), 0);
    // The runtime folder gets 0700, the mode XDG requires of it.
    ASSERT_EQ(::chmod(QFile::encodeName(player + "/run").constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(game).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral(OVINSTALLER_PROGRAM), game + "/ovinstaller.exe"));
    // Left open to others by an earlier run: still nobody's business here.
    WriteFile(game + "/ovlauncher.ini", "[Launcher]\n");
    // World-writable on purpose. The listing below records this mode, so any change the installer
    // makes to it would show.
    ASSERT_EQ(::chmod(QFile::encodeName(game + "/ovlauncher.ini").constData(), 0666), 0);
    // Names with their permission bits in octal. lstat describes a link itself rather than its
    // target, so the installer link appears with the link's own mode. For example, the ini file
    // gives "ovlauncher.ini 666".
    const auto listing = [&game] {
        std::string text;
        for (const QString& name :
             QDir(game).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            struct stat info {};
            ::lstat(QFile::encodeName(game + "/" + name).constData(), &info);
            text += name.toStdString() + " " +
                    QString::number(info.st_mode & 07777, 8).toStdString() + "\n";
        }
        return text;
    };
    const std::string before = listing();
    ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("bin")));
    // WriteFile's flag adds only the owner's execute bit. The chmod to 0755 lets the player, who
    // is not the owner, run the script.
    WriteFile(Path("bin/pkexec"), installer_test::RecordingScript(player + "/pkexec.txt"));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("bin/pkexec")).constData(), 0755), 0);
    m_environment.insert("TAVRO_PKEXEC_PATH", Path("bin/pkexec"));
    // Every path the installer writes to outside the game folder lies in the player's folder, so a
    // run as the player can reach it.
    m_environment.insert("TAVRO_TEST_BOXES", player + "/boxes.jsonl");
    m_environment.insert("XDG_CONFIG_HOME", player + "/config");
    m_environment.insert("XDG_RUNTIME_DIR", player + "/run");
    m_environment.insert("HOME", player);
    Answers({GetMessageText(4)});

    {
        // setpriv runs the installer with the arguments stand_in::AsPlayer builds around the
        // command.
        const QStringList command = QStringList{QStringLiteral("/usr/bin/setpriv")} +
                                    stand_in::AsPlayer({game + "/ovinstaller.exe", kToken});
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(command.first(), command.mid(1));
        ASSERT_TRUE(process.waitForFinished(90000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);

        const QStringList lines = installer_test::ReadLines(player + "/boxes.jsonl");
        ASSERT_EQ(lines.size(), 1);
        const QJsonObject box = QJsonDocument::fromJson(lines[0].toUtf8()).object();
        EXPECT_EQ(box.value("icon").toString(), QStringLiteral("Critical"));
        EXPECT_EQ(box.value("title").toString(), GetMessageText(3));
        EXPECT_EQ(box.value("text").toString(),
                  QString::fromUtf8("\"%1\" 폴더에 쓸 수 없습니다.").arg(game));
        // The informative text names the player's folder and its owner's uid.
        EXPECT_TRUE(box.value("informativeText")
                        .toString()
                        .contains(QStringLiteral("(\"%1\" belongs to user 65534").arg(player)))
            << box.value("informativeText").toString().toStdString();
        EXPECT_FALSE(QFile::exists(player + "/pkexec.txt")) << "pkexec was asked";
        // The names and modes in the game folder match the snapshot taken before the run, so
        // nothing there was written.
        EXPECT_EQ(listing(), before) << "the game folder changed";
    }
}

} // namespace
