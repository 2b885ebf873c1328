#include "appkit/BuildSettings.h"
#include "appkit/ElevationChoice.h"
#include "appkit/ProgramStart.h"
#include "appkit/RunMutexProbe.h"
#include "platform/NamedMutex.h"
#include "platform/ProgramPath.h"
#include "platform/UniqueFd.h"
#include "tests/platform/ImmutableFile.h"
#include "worker/MessageTable.h"
#include "worker/RunMutex.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = QByteArray(old);
        ::setenv(name, value.constData(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->constData(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

TEST(ProgramStart, ProgramFolderComesFromArgv0AndTheCurrentFolder) {
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("게임/bin"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QByteArray argv0 = QByteArrayLiteral("게임/bin/ovlauncher.exe");
    const QByteArray id = QByteArrayLiteral("홍길동@vorn");
    const char* argv[] = {argv0.constData(), "Tv2Run", "-id", id.constData(), "two words", ""};
    const appkit::ProgramStart start = appkit::ReadProgramStart(6, argv);
    ASSERT_TRUE(QDir::setCurrent(before));

    EXPECT_EQ(start.folder.absolutePath(),
              QDir(folder.path()).absoluteFilePath(QStringLiteral("게임/bin")));
    EXPECT_EQ(start.programFile, start.folder.absoluteFilePath(QStringLiteral("ovlauncher.exe")));
    EXPECT_EQ(start.arguments,
              (QStringList{QStringLiteral("Tv2Run"), QStringLiteral("-id"),
                           QStringLiteral("홍길동@vorn"), QStringLiteral("two words"), QString()}));

    ASSERT_TRUE(appkit::EnterProgramFolder(start).ok);
    EXPECT_EQ(QDir::currentPath(), start.folder.absolutePath());
    ASSERT_TRUE(QDir::setCurrent(before));
}

TEST(ProgramStart, BareProgramNameWasFoundOnThePath) {
    const char* argv[] = {"ovlauncher.exe"};
    const appkit::ProgramStart start = appkit::ReadProgramStart(1, argv);
    EXPECT_EQ(start.programFile, platform::ProgramFilePath());
    EXPECT_EQ(start.folder.absolutePath(), platform::ProgramFolder());
    EXPECT_TRUE(start.arguments.isEmpty());
}

TEST(ProgramStart, LaunchTokenMustBeTheFirstArgumentExactly) {
#ifndef TAVRO_TEST_BUILD
    GTEST_SKIP() << "the environment overrides exist only in test builds";
#endif
    const ScopedEnv token("TAVRO_LAUNCH_TOKEN", "Ab3#xZ");
    ASSERT_EQ(appkit::LaunchToken(), QStringLiteral("Ab3#xZ"));
    const struct {
        QStringList arguments;
        bool token;
    } cases[] = {
        {{}, false},
        {{QStringLiteral("Ab3#xZ")}, true},
        {{QStringLiteral("Ab3#xZ"), QStringLiteral("-id"), QStringLiteral("x")}, true},
        {{QStringLiteral("ab3#xZ")}, false}, // case of one letter
        {{QStringLiteral("Ab3#xz")}, false},
        {{QStringLiteral("Ab3#x")}, false},   // one short
        {{QStringLiteral("Ab3#xZ ")}, false}, // one long
        {{QStringLiteral("\"Ab3#xZ\"")}, false},
        {{QString()}, false},
        {{QStringLiteral("-id"), QStringLiteral("Ab3#xZ")}, false}, // not first
    };
    for (const auto& c : cases)
        EXPECT_EQ(appkit::HasLaunchToken(c.arguments), c.token)
            << c.arguments.join(',').toStdString();
}

TEST(ProgramStart, BuildTokenIsSixCharactersWithoutTheOverride) {
    ::unsetenv("TAVRO_LAUNCH_TOKEN");
    EXPECT_EQ(appkit::LaunchToken().size(), 6);
    EXPECT_EQ(appkit::LaunchToken(), QStringLiteral(TAVRO_LAUNCH_TOKEN_VALUE));
}

TEST(BuildSettings, PageAddressesFollowTheEnvironment) {
#ifndef TAVRO_TEST_BUILD
    GTEST_SKIP() << "the environment overrides exist only in test builds";
#endif
    const ScopedEnv ad("TAVRO_AD_PAGE_URL", "http://127.0.0.1:9/ad/event.html");
    const ScopedEnv installer("TAVRO_INSTALLER_PAGE_URL", "http://127.0.0.1:9/");
    EXPECT_EQ(appkit::AdvertisingPageUrl(QStringLiteral("201110114843761")),
              QUrl(QStringLiteral("http://127.0.0.1:9/ad/event.html?event=201110114843761")));
    EXPECT_EQ(
        appkit::InstallerPageUrl(),
        QUrl(QStringLiteral("http://127.0.0.1:9/tavro2/launcher/downloader/downloader.html")));
}

TEST(Elevation, RestartGetsTheArgumentVectorAndTheProgramPath) {
    appkit::RecordingElevation needed(true);
    const QStringList arguments{QStringLiteral("Tv2Run"), QStringLiteral("a \"quoted\" one"),
                                QStringLiteral("홍길동")};
    const appkit::ElevationStep step = appkit::RestartElevatedIfNeeded(
        needed, QStringLiteral("/opt/game/ovlauncher.exe"), QStringLiteral("/opt/game"), arguments);
    EXPECT_EQ(step.outcome, appkit::ElevationStep::Elevated);
    EXPECT_EQ(step.ExitCode(), 0);
    ASSERT_EQ(needed.Restarts().size(), 1);
    EXPECT_EQ(needed.Restarts()[0].program, QStringLiteral("/opt/game/ovlauncher.exe"));
    EXPECT_EQ(needed.Restarts()[0].arguments, arguments);

    appkit::RecordingElevation notNeeded(false);
    EXPECT_FALSE(appkit::RestartElevatedIfNeeded(notNeeded,
                                                 QStringLiteral("/opt/game/ovlauncher.exe"),
                                                 QStringLiteral("/opt/game"), arguments)
                     .Ends());
    EXPECT_TRUE(notNeeded.Restarts().isEmpty());
}

// An elevation that answers as told, and counts its restarts.
class ScriptedElevation final : public platform::Elevation {
public:
    ScriptedElevation(platform::FolderCheck check, platform::ElevatedRun run)
        : check_(std::move(check)), run_(std::move(run)) {}
    platform::FolderCheck CheckFolder(const QString&) const override { return check_; }
    platform::ElevatedRun RestartElevated(const QString&, const QStringList&) override {
        ++restarts;
        return run_;
    }
    int restarts = 0;

private:
    platform::FolderCheck check_;
    platform::ElevatedRun run_;
};

TEST(Elevation, NoElevationThatCanBeHadEndsTheProgramWithABoxThatSaysWhy) {
    using platform::ElevatedRun;
    using platform::FolderAccess;
    using Step = appkit::ElevationStep;
    const ElevatedRun ran{ElevatedRun::Ran, 0, {}};
    const ElevatedRun refused{ElevatedRun::Refused, 0, "pkexec: exit 126"};
    const ElevatedRun failed{ElevatedRun::Failed, 0, "pkexec not found"};
    const struct {
        const char* name;
        platform::FolderCheck check;
        ElevatedRun run;
        Step::Outcome outcome;
        int restarts;
        int exitCode;
        QString text;
        QString reason;
    } cases[] = {
        {"writable", {FolderAccess::Writable, {}}, ran, Step::Continue, 0, 0, {}, {}},
        {"elevated copy ran",
         {FolderAccess::NeedsElevation, "Permission denied"},
         ran,
         Step::Elevated,
         1,
         0,
         {},
         {}},
        {"player declined",
         {FolderAccess::NeedsElevation, "Permission denied"},
         refused,
         Step::Refused,
         1,
         1,
         QString::fromUtf8("관리자 권한으로 다시 시작하지 못했습니다."),
         "pkexec: exit 126"},
        {"no pkexec",
         {FolderAccess::NeedsElevation, "Permission denied"},
         failed,
         Step::Refused,
         1,
         1,
         QString::fromUtf8("관리자 권한으로 다시 시작하지 못했습니다."),
         "pkexec not found"},
        {"root on a read-only folder",
         {FolderAccess::NotWritable, "Read-only file system"},
         ran,
         Step::NotWritable,
         0,
         1,
         QString::fromUtf8("\"/opt/game\" 폴더에 쓸 수 없습니다."),
         "Read-only file system"},
        {"folders that others than root could change",
         {FolderAccess::Unprotected, "\"/home/kim\" belongs to user 1000, not to root"},
         ran,
         Step::NotWritable,
         0,
         1,
         QString::fromUtf8("\"/opt/game\" 폴더에 쓸 수 없습니다."),
         "(\"/home/kim\" belongs to user 1000, not to root)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedElevation elevation(c.check, c.run);
        const Step step = appkit::RestartElevatedIfNeeded(
            elevation, QStringLiteral("/opt/game/ovinstaller.exe"), QStringLiteral("/opt/game"),
            {QStringLiteral("Tv2Run")});
        EXPECT_EQ(step.outcome, c.outcome);
        EXPECT_EQ(elevation.restarts, c.restarts);
        EXPECT_EQ(step.Ends(), c.outcome != Step::Continue);
        if (!step.Ends())
            continue;
        EXPECT_EQ(step.ExitCode(), c.exitCode);
        if (c.text.isEmpty())
            continue;
        const appkit::BoxRequest box = step.Box(nullptr, QIcon());
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.title, GetMessageText(3));
        EXPECT_EQ(box.text, c.text);
        EXPECT_TRUE(box.informativeText.contains(c.reason)) << box.informativeText.toStdString();
        ASSERT_EQ(box.buttons.size(), 1);
        EXPECT_EQ(box.buttons[0].text, GetMessageText(4));
    }
}

// The elevated copy whose folder repair stopped (here at a file of the
// player's that not even root may remove) ends at its folder check with the
// box that it cannot write its folder and the repair's reason, though the
// folder itself could be written; any other process goes on.
TEST(Elevation, ARepairThatStopsEndsTheElevatedCopyWithTheBox) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the elevated copy is root";
    QTemporaryDir game;
    ASSERT_TRUE(game.isValid());
    const QByteArray open = QFile::encodeName(game.filePath(QStringLiteral("open")));
    ASSERT_EQ(::mkdir(open.constData(), 0700), 0);
    ASSERT_EQ(::chmod(open.constData(), 0777), 0);
    const QByteArray file = open + "/f";
    {
        const platform::UniqueFd fd(::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd);
        ASSERT_EQ(::fchown(fd.get(), 65534, 65534), 0);
    }
    const testing_support::ImmutableFile immutable(file.toStdString());
    if (!immutable.IsSet())
        GTEST_SKIP() << "no immutable files here: " << immutable.Why();
    const QByteArray argv0 = QFile::encodeName(game.filePath(QStringLiteral("ovlauncher.exe")));
    const char* argv[] = {argv0.constData(), "Tv2Run"};
    const appkit::ProgramStart start = appkit::ReadProgramStart(2, argv);
    const QString before = QDir::currentPath();
    const appkit::RecordingElevation writable(false);
    const struct {
        const char* name;
        bool elevated;
        appkit::ElevationStep::Outcome outcome;
    } cases[] = {
        {"the player's program", false, appkit::ElevationStep::Continue},
        {"the elevated copy", true, appkit::ElevationStep::NotWritable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScopedEnv> elevated;
        if (c.elevated)
            elevated.emplace("PKEXEC_UID", "65534");
        const platform::RootStart prepared = appkit::EnterProgramFolder(start);
        ASSERT_TRUE(QDir::setCurrent(before));
        EXPECT_EQ(prepared.ok, !c.elevated) << prepared.reason;
        const appkit::ElevationStep step =
            appkit::CheckElevatedCopyFolder(writable, game.path(), prepared);
        EXPECT_EQ(step.outcome, c.outcome);
        if (!step.Ends())
            continue;
        EXPECT_EQ(step.ExitCode(), 1);
        const appkit::BoxRequest box = step.Box(nullptr, QIcon());
        EXPECT_EQ(box.text, QString::fromUtf8("\"%1\" 폴더에 쓸 수 없습니다.").arg(game.path()));
        EXPECT_TRUE(box.informativeText.contains(
            QStringLiteral("(cannot remove the entry of another user %1: Operation not permitted)")
                .arg(QFile::decodeName(file))))
            << box.informativeText.toStdString();
    }
}

TEST(Elevation, TestBuildRecordsTheRestartOfAProgramInAFile) {
#ifndef TAVRO_TEST_BUILD
    GTEST_SKIP() << "the environment overrides exist only in test builds";
#endif
    QTemporaryDir folder;
    const QString record = folder.filePath(QStringLiteral("restart.jsonl"));
    std::unique_ptr<platform::Elevation> elevation;
    {
        const ScopedEnv env("TAVRO_TEST_ELEVATION", QFile::encodeName(record));
        elevation = appkit::MakeElevation();
    }
    EXPECT_EQ(appkit::RestartElevatedIfNeeded(*elevation, QStringLiteral("/g/ovinstaller.exe"),
                                              QStringLiteral("/g"), {QStringLiteral("Tv2Run")})
                  .outcome,
              appkit::ElevationStep::Elevated);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
    EXPECT_EQ(line.value("program").toString(), QStringLiteral("/g/ovinstaller.exe"));
    EXPECT_EQ(line.value("arguments").toArray(), QJsonArray{QStringLiteral("Tv2Run")});

    ::unsetenv("TAVRO_TEST_ELEVATION");
    EXPECT_EQ(dynamic_cast<appkit::RecordingElevation*>(appkit::MakeElevation().get()), nullptr);
}

// Each test gets a runtime folder of its own, so that the run mutexes of other
// tests running at the same time do not count. The process's handles to the
// name go with the test.
class RunMutexProbeTest : public ::testing::Test {
protected:
    void TearDown() override { RunMutex::LetGo(); }

    QTemporaryDir runtime_;
    ScopedEnv env_{"XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path())};
};

// A free name stays taken from the probe on: a second program started at the
// same moment finds it held. Letting go (the hand-over to a new mini
// downloader) frees it; otherwise the first run takes the probe's handle as
// its own and frees the name when it ends.
TEST_F(RunMutexProbeTest, FreeMutexStaysTakenUntilTheFirstRunEnds) {
    EXPECT_FALSE(appkit::RunMutexProbe::Probe().AlreadyRunning());
    EXPECT_TRUE(platform::NamedMutex::Create(RunMutex::kName).alreadyExisted())
        << "the probe let go of the name before a run took it";
    RunMutex::LetGo();
    EXPECT_FALSE(platform::NamedMutex::Create(RunMutex::kName).alreadyExisted());

    EXPECT_FALSE(appkit::RunMutexProbe::Probe().AlreadyRunning());
    {
        RunMutex run;
        EXPECT_TRUE(RunMutex::IsHeld());
        {
            RunMutex nested; // the file check inside a patch run
        }
        EXPECT_TRUE(RunMutex::IsHeld()) << "a nested run left the handle to the outer one";
        EXPECT_TRUE(platform::NamedMutex::Create(RunMutex::kName).alreadyExisted());
    }
    EXPECT_FALSE(RunMutex::IsHeld());
    const platform::NamedMutex next = platform::NamedMutex::Create(RunMutex::kName);
    ASSERT_TRUE(next.isValid());
    EXPECT_FALSE(next.alreadyExisted()) << "the run's end freed the name";
}

// A name another program holds is kept, owning nothing, until the program
// lets go of it (or ends), also after the other program has ended.
TEST_F(RunMutexProbeTest, HeldMutexIsSeenAndKeptUntilTheProgramLetsGo) {
    std::optional<platform::NamedMutex> other = platform::NamedMutex::Create(RunMutex::kName);
    ASSERT_TRUE(other->isValid());
    const appkit::RunMutexProbe probe = appkit::RunMutexProbe::Probe();
    EXPECT_TRUE(probe.AlreadyRunning());
    other.reset(); // the other program ends
    {
        RunMutex run;
        EXPECT_FALSE(RunMutex::IsHeld()) << "the run goes on without owning the name";
    }
    EXPECT_TRUE(platform::NamedMutex::Create(RunMutex::kName).alreadyExisted())
        << "the probe let go of its handle";
    RunMutex::LetGo();
    EXPECT_FALSE(platform::NamedMutex::Create(RunMutex::kName).alreadyExisted());
}

} // namespace
