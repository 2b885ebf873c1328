/*
 * Tests startup steps. These read the program's folder and arguments from argv, check the launch
 * token, build page addresses, run the folder-writability step that may end the program with an
 * error box, and use the run mutex that tells whether another copy is running. ScopedEnv sets an
 * environment variable for one scope and then restores the earlier value, so tests that steer the
 * code through variables do not leak them into later tests. Tests that depend on environment
 * overrides skip outside test builds. The run-mutex tests each get their own XDG_RUNTIME_DIR and
 * let go of the process's handle after each test.
 */
#include "appkit/BuildSettings.h"
#include "appkit/ElevationChoice.h"
#include "appkit/ProgramStart.h"
#include "appkit/RunMutexProbe.h"
#include "platform/NamedMutex.h"
#include "platform/ProgramPath.h"
#include "worker/MessageTable.h"
#include "worker/RunMutex.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The previous value is copied before setenv, because the pointer from getenv may not stay
    // valid once the variable changes.
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = QByteArray(old);
        ::setenv(name, value.constData(), 1);
    }
    // A variable that did not exist before is removed rather than set to an empty value.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->constData(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // The caller's pointer is kept, not a copy, so the name must outlive the object; the string
    // literals used here do.
    const char* name_;
    std::optional<QByteArray> old_;
};

TEST(ProgramStart, ProgramFolderComesFromArgv0AndTheCurrentFolder) {
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("게임/bin"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    // argv[0] is relative, so the folder comes from joining it with the current folder. That is
    // why the test enters the temporary folder before reading and leaves it right after.
    const QByteArray argv0 = QByteArrayLiteral("게임/bin/ovlauncher.exe");
    const QByteArray id = QByteArrayLiteral("홍길동@vorn");
    // The arguments after argv[0] are kept as they are, including non-ASCII UTF-8, inner spaces
    // and a trailing empty string; the count of 6 covers every entry.
    const char* argv[] = {argv0.constData(), "Tv2Run", "-id", id.constData(), "two words", ""};
    const appkit::ProgramStart start = appkit::ReadProgramStart(6, argv);
    ASSERT_TRUE(QDir::setCurrent(before));

    EXPECT_EQ(start.folder.absolutePath(),
              QDir(folder.path()).absoluteFilePath(QStringLiteral("게임/bin")));
    EXPECT_EQ(start.programFile, start.folder.absoluteFilePath(QStringLiteral("ovlauncher.exe")));
    EXPECT_EQ(start.arguments,
              (QStringList{QStringLiteral("Tv2Run"), QStringLiteral("-id"),
                           QStringLiteral("홍길동@vorn"), QStringLiteral("two words"), QString()}));

    // EnterProgramFolder makes the program folder current. The previous folder is restored so
    // later tests are unaffected.
    ASSERT_TRUE(appkit::EnterProgramFolder(start));
    EXPECT_EQ(QDir::currentPath(), start.folder.absolutePath());
    ASSERT_TRUE(QDir::setCurrent(before));
}

// With no folder part in argv[0], the program file and folder come from platform::ProgramFilePath
// and ProgramFolder instead of the current folder.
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
    // The override replaces the build's token for this scope. The cases show an exact comparison
    // in which case, length, quotes and position all matter, and only the first argument is
    // considered.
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

// Without the override, the token is the build's TAVRO_LAUNCH_TOKEN_VALUE, which is six characters
// long.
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
    // The event number becomes the ad page's event query item. The installer address is a fixed
    // path under the installer base URL, as the expected values show.
    EXPECT_EQ(appkit::AdvertisingPageUrl(QStringLiteral("201110114843761")),
              QUrl(QStringLiteral("http://127.0.0.1:9/ad/event.html?event=201110114843761")));
    EXPECT_EQ(
        appkit::InstallerPageUrl(),
        QUrl(QStringLiteral("http://127.0.0.1:9/tavro2/launcher/downloader/downloader.html")));
}

// A folder step that cannot be had ends the program with a box that says
// why; pkexec is asked for nothing when the check settles it.
TEST(Elevation, NoFolderWriterThatCanBeHadEndsTheProgramWithABoxThatSaysWhy) {
    using platform::FolderAccess;
    using Step = appkit::ElevationStep;
    // Every case opens no writer. A writable folder gives Continue, and the other three give
    // NotWritable, which ends with exit code 1 and a critical box with one button.
    const struct {
        const char* name;
        platform::FolderCheck check;
        Step::Outcome outcome;
        QString text;
        QString reason;
    } cases[] = {
        {"writable", {FolderAccess::Writable, {}}, Step::Continue, {}, {}},
        {"root on a read-only folder",
         {FolderAccess::NotWritable, "Read-only file system"},
         Step::NotWritable,
         QString::fromUtf8("\"/opt/game\" 폴더에 쓸 수 없습니다."),
         "Read-only file system"},
        {"folders that others than root could change",
         {FolderAccess::Unprotected, "\"/home/kim\" belongs to user 1000, not to root"},
         Step::NotWritable,
         QString::fromUtf8("\"/opt/game\" 폴더에 쓸 수 없습니다."),
         "(\"/home/kim\" belongs to user 1000, not to root)"},
        {"no folder writer there",
         {FolderAccess::NeedsElevation, "Permission denied"},
         Step::NotWritable,
         QString::fromUtf8("\"/opt/game\" 폴더에 쓸 수 없습니다."),
         "/opt/game"},
    };
    // The informative text must contain the reason. That is the check's message as given, in
    // parentheses for Unprotected, and the folder path for NeedsElevation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const appkit::WriterStep opened =
            appkit::OpenWriterFor(c.check, QStringLiteral("/opt/game"), "installer");
        const Step& step = opened.step;
        EXPECT_EQ(step.outcome, c.outcome);
        EXPECT_EQ(opened.writer, nullptr);
        EXPECT_EQ(step.Ends(), c.outcome != Step::Continue);
        // Continue has no box or exit code to check.
        if (!step.Ends())
            continue;
        EXPECT_EQ(step.ExitCode(), 1);
        const appkit::BoxRequest box = step.Box(nullptr, QIcon());
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.title, GetMessageText(3));
        EXPECT_EQ(box.text, c.text);
        EXPECT_TRUE(box.informativeText.contains(c.reason)) << box.informativeText.toStdString();
        ASSERT_EQ(box.buttons.size(), 1);
        EXPECT_EQ(box.buttons[0].text, GetMessageText(4));
    }
}

TEST(Elevation, TestBuildCanSayThatOnlyRootCanWriteTheFolder) {
#ifndef TAVRO_TEST_BUILD
    GTEST_SKIP() << "the environment overrides exist only in test builds";
#endif
    QTemporaryDir folder;
    {
        // With TAVRO_TEST_ELEVATION set to "needed", a writable temporary folder is reported as
        // needing elevation. The inner scope restores the variable before the second check.
        const ScopedEnv env("TAVRO_TEST_ELEVATION", "needed");
        EXPECT_EQ(appkit::CheckProgramFolder(folder.path()).access,
                  platform::FolderAccess::NeedsElevation);
    }
    ::unsetenv("TAVRO_TEST_ELEVATION");
    EXPECT_EQ(appkit::CheckProgramFolder(folder.path()).access, platform::FolderAccess::Writable);
}

// Each test gets a runtime folder of its own, so that the run mutexes of other
// tests running at the same time do not count. The process's handles to the
// name go with the test.
class RunMutexProbeTest : public ::testing::Test {
protected:
    // LetGo after each test drops any handle a probe or run left in the process, so the next test
    // starts with the name free.
    void TearDown() override { RunMutex::LetGo(); }

    QTemporaryDir runtime_;
    // Declared after runtime_, so the folder exists before the variable points at it, and the
    // variable is restored before the folder is removed.
    ScopedEnv env_{"XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path())};
};

// A free name stays taken from the probe on: a second program started at the
// same moment finds it held. Letting go (the hand-over to a new mini
// downloader) frees it; otherwise the first run takes the probe's handle as
// its own and frees the name when it ends.
TEST_F(RunMutexProbeTest, FreeMutexStaysTakenUntilTheFirstRunEnds) {
    // A probe on a free name keeps its handle, so creating the name again finds it existing until
    // LetGo.
    EXPECT_FALSE(appkit::RunMutexProbe::Probe().AlreadyRunning());
    EXPECT_TRUE(platform::NamedMutex::Create(RunMutex::kName).alreadyExisted())
        << "the probe let go of the name before a run took it";
    RunMutex::LetGo();
    EXPECT_FALSE(platform::NamedMutex::Create(RunMutex::kName).alreadyExisted());

    EXPECT_FALSE(appkit::RunMutexProbe::Probe().AlreadyRunning());
    {
        // A RunMutex made after a probe that found the name free becomes its holder. A nested
        // RunMutex neither takes the name nor releases it.
        RunMutex run;
        EXPECT_TRUE(RunMutex::IsHeld());
        {
            RunMutex nested; // the file check inside a patch run
        }
        EXPECT_TRUE(RunMutex::IsHeld()) << "a nested run left the handle to the outer one";
        EXPECT_TRUE(platform::NamedMutex::Create(RunMutex::kName).alreadyExisted());
    }
    // Destroying the outer run releases the name, so a fresh Create is the first holder again.
    EXPECT_FALSE(RunMutex::IsHeld());
    const platform::NamedMutex next = platform::NamedMutex::Create(RunMutex::kName);
    ASSERT_TRUE(next.isValid());
    EXPECT_FALSE(next.alreadyExisted()) << "the run's end freed the name";
}

// A name another program holds is kept, owning nothing, until the program
// lets go of it (or ends), also after the other program has ended.
TEST_F(RunMutexProbeTest, HeldMutexIsSeenAndKeptUntilTheProgramLetsGo) {
    // std::optional lets the test end the other holder partway through with reset.
    std::optional<platform::NamedMutex> other = platform::NamedMutex::Create(RunMutex::kName);
    ASSERT_TRUE(other->isValid());
    const appkit::RunMutexProbe probe = appkit::RunMutexProbe::Probe();
    EXPECT_TRUE(probe.AlreadyRunning());
    other.reset(); // the other program ends
    {
        RunMutex run;
        // After a probe that found the name held, a run never owns it, even once the other holder
        // is gone. The probe's own handle keeps the name existing until LetGo.
        EXPECT_FALSE(RunMutex::IsHeld()) << "the run goes on without owning the name";
    }
    EXPECT_TRUE(platform::NamedMutex::Create(RunMutex::kName).alreadyExisted())
        << "the probe let go of its handle";
    RunMutex::LetGo();
    EXPECT_FALSE(platform::NamedMutex::Create(RunMutex::kName).alreadyExisted());
}

} // namespace
