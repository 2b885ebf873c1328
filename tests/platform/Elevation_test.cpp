#include "platform/ElevatedEnvironment.h"
#include "platform/FolderAccess.h"
#include "platform/ProgramElevation.h"

#include "ProbeReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::ElevatedRun;
using platform::FolderAccess;
using platform::PkexecProgramElevation;

// The elevation as the mini downloader asks for it, with Qt's strings.
class PkexecElevation {
public:
    platform::FolderCheck CheckFolder(const QString& folder) const {
        return PkexecProgramElevation().CheckFolder(QFile::encodeName(folder).toStdString());
    }
    ElevatedRun RestartElevated(const QString& program, const QStringList& arguments) {
        std::vector<std::string> vector;
        for (const QString& argument : arguments)
            vector.push_back(argument.toLocal8Bit().toStdString());
        return PkexecProgramElevation().RestartElevated(QFile::encodeName(program).toStdString(),
                                                        vector);
    }
};

namespace {

constexpr uid_t kNobody = 65534;

struct FolderCase {
    const char* name;
    mode_t mode; // 0 for a folder that does not exist
    bool needsElevation;
};

const FolderCase kFolders[] = {
    {"writable", 0777, false},
    {"read-only", 0555, true},
    {"not searchable", 0666, true},
    {"missing", 0, true},
};

struct Outcome {
    bool needs;
    bool canWrite;
};

// The decision for each folder beside what really happens when the same
// user tries to create a file there.
std::vector<Outcome> Evaluate(const std::vector<QString>& folders) {
    const PkexecElevation elevation;
    std::vector<Outcome> outcomes;
    for (const QString& folder : folders) {
        const QByteArray file = QFile::encodeName(folder + "/probe-file");
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(file.constData());
        }
        const FolderAccess access = elevation.CheckFolder(folder).access;
        // Root is never offered an elevation: it already has it.
        if (::geteuid() == 0 && access == FolderAccess::NeedsElevation)
            ADD_FAILURE() << "root asked to elevate for " << folder.toStdString();
        outcomes.push_back({access != FolderAccess::Writable, fd >= 0});
    }
    return outcomes;
}

// Evaluate() as the unprivileged user "nobody", in a child process.
std::vector<Outcome> EvaluateAsNobody(const std::vector<QString>& folders) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(1);
        for (const Outcome& outcome : Evaluate(folders)) {
            const char bytes[2] = {char(outcome.needs), char(outcome.canWrite)};
            if (::write(pipeFds[1], bytes, 2) != 2)
                ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::vector<Outcome> outcomes;
    char bytes[2];
    while (::read(pipeFds[0], bytes, 2) == 2)
        outcomes.push_back({bytes[0] != 0, bytes[1] != 0});
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return outcomes;
}

TEST(PkexecElevation, NeedsElevationExactlyWhereTheProgramFolderCannotBeWritten) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    std::vector<QString> folders;
    for (const FolderCase& c : kFolders) {
        folders.push_back(base.filePath(c.name));
        if (c.mode == 0)
            continue;
        ASSERT_TRUE(QDir().mkdir(folders.back()));
        ASSERT_EQ(::chmod(QFile::encodeName(folders.back()).constData(), c.mode), 0);
    }

    // Root writes wherever it likes: the decision must say so too.
    const bool root = ::geteuid() == 0;
    const std::vector<Outcome> mine = Evaluate(folders);
    for (size_t i = 0; i < folders.size(); ++i)
        EXPECT_EQ(mine[i].needs, !mine[i].canWrite) << kFolders[i].name;

    // The folders as an ordinary user sees them.
    const std::vector<Outcome> user = root ? EvaluateAsNobody(folders) : mine;
    ASSERT_EQ(user.size(), folders.size()) << "the unprivileged check did not run";
    for (size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(user[i].needs, kFolders[i].needsElevation) << kFolders[i].name;
        EXPECT_EQ(user[i].needs, !user[i].canWrite) << kFolders[i].name;
    }
}

TEST(FolderAccess, ElevationIsOfferedOnlyForLackOfRightsAndNeverToRoot) {
    const struct {
        bool canWrite;
        int error;
        bool root;
        FolderAccess access;
    } cases[] = {
        {true, 0, false, FolderAccess::Writable},
        {true, 0, true, FolderAccess::Writable},
        {false, EACCES, false, FolderAccess::NeedsElevation},
        {false, EACCES, true, FolderAccess::NotWritable},
        {false, EROFS, false, FolderAccess::NotWritable},
        {false, EPERM, false, FolderAccess::NotWritable},
        {false, EROFS, true, FolderAccess::NotWritable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::DecideFolderAccess(c.canWrite, c.error, c.root), c.access)
            << "can write " << c.canWrite << ", error " << c.error << ", root " << c.root;
}

// A folder that root itself cannot write: a read-only bind mount in a mount
// namespace of a child process. The child writes the access it found, or
// 'S' when the mount cannot be made here.
TEST(FolderAccess, RootInAReadOnlyFolderIsToldSoAndNotOfferedElevation) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.path());
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        char answer = 'S';
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0 &&
            ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) == 0) {
            const platform::FolderCheck check = platform::CheckFolderAccess(path.toStdString());
            answer = static_cast<char>('0' + static_cast<int>(check.access));
            if (check.reason.find("Read-only") == std::string::npos)
                answer = 'R';
        }
        ::_exit(::write(pipeFds[1], &answer, 1) == 1 ? 0 : 1);
    }
    ::close(pipeFds[1]);
    char answer = 0;
    const ssize_t got = ::read(pipeFds[0], &answer, 1);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(got, 1);
    if (answer == 'S')
        GTEST_SKIP() << "no read-only bind mount can be made here";
    EXPECT_NE(answer, 'R') << "the reason does not name the read-only file system";
    EXPECT_EQ(answer, '0' + static_cast<int>(FolderAccess::NotWritable));
    EXPECT_EQ(platform::CheckFolderAccess(path.toStdString()).access, FolderAccess::Writable);
}

TEST(ElevatedRun, PkexecRefusalsAreToldFromTheProgramsOwnEnd) {
    const struct {
        int status;
        ElevatedRun::Outcome outcome;
        int exitCode;
    } cases[] = {
        {0 << 8, ElevatedRun::Ran, 0},
        {3 << 8, ElevatedRun::Ran, 3},
        {126 << 8, ElevatedRun::Refused, 0},
        {127 << 8, ElevatedRun::Refused, 0},
        {SIGKILL, ElevatedRun::Ran, 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        const ElevatedRun run = ElevatedRun::FromPkexecStatus(c.status);
        EXPECT_EQ(run.outcome, c.outcome) << c.status;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.status;
        EXPECT_EQ(run.reason.empty(), c.outcome == ElevatedRun::Ran && !WIFSIGNALED(c.status))
            << c.status;
    }
}

TEST(ElevatedEnvironment, PassesTheDisplayAndNothingElseOfTheSession) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::string homePath = home.path().toStdString();
    QFile xauthority(home.filePath(".Xauthority"));
    ASSERT_TRUE(xauthority.open(QIODevice::WriteOnly));
    xauthority.close();

    const std::string noBus = "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null";
    using Env = std::map<std::string, std::string>;
    const struct {
        const char* name;
        Env environment;
        std::vector<std::string> expected;
    } cases[] = {
        {"X11 session",
         {{"DISPLAY", ":0"},
          {"XAUTHORITY", "/run/user/1000/gdm/Xauthority"},
          {"XDG_RUNTIME_DIR", "/run/user/1000"},
          {"DBUS_SESSION_BUS_ADDRESS", "unixexec:path=/home/player/run,argv1=x"},
          {"LANG", "ko_KR.UTF-8"},
          {"LANGUAGE", "../../home/player/locale"},
          {"LC_ALL", "ko_KR.UTF-8"},
          {"LC_MESSAGES", "ko%n"},
          {"HOME", "/home/player"},
          {"PATH", "/home/player/bin:/usr/bin"},
          {"TAVRO_SECRET", "do not pass"},
          {"SSH_AUTH_SOCK", "/tmp/ssh"}},
         {"DISPLAY=:0", "XAUTHORITY=/run/user/1000/gdm/Xauthority", noBus}},
        {"Wayland session: the display by its full path, empty values dropped",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {"WAYLAND_DISPLAY=/run/user/1000/wayland-0", noBus}},
        {"Wayland display without a runtime folder", {{"WAYLAND_DISPLAY", "wayland-0"}}, {noBus}},
        {"values pkexec would refuse",
         {{"DISPLAY", ":0%s"}, {"XAUTHORITY", "/run/user/1000/../../root/x"}},
         {noBus}},
        {"no XAUTHORITY: the player's own file",
         {{"DISPLAY", ":1"}, {"HOME", homePath}},
         {"DISPLAY=:1", "XAUTHORITY=" + homePath + "/.Xauthority", noBus}},
        {"no XAUTHORITY and no file of the player",
         {{"DISPLAY", ":1"}, {"HOME", homePath + "/missing"}},
         {"DISPLAY=:1", noBus}},
        {"nothing", {}, {noBus}},
    };
    for (const auto& c : cases) {
        const Env& environment = c.environment;
        const std::vector<std::string> assignments =
            platform::ElevatedEnvironment([&](const char* name) -> const char* {
                const auto found = environment.find(name);
                return found == environment.end() ? nullptr : found->second.c_str();
            });
        EXPECT_EQ(assignments, c.expected) << c.name;
    }
}

class RestartElevatedTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tools_.isValid());
        for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                 "DBUS_SESSION_BUS_ADDRESS", "LANG", "TAVRO_PKEXEC_PATH"})
            Keep(name);
        Keep("PATH");
        Keep("HOME");
        Keep("TAVRO_SECRET");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    void Keep(const char* name) {
        saved_[name] =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qunsetenv(name);
    }

    // Makes a recording "pkexec" (the probe, which reports how it was started
    // and ends with the code in "pkexec.exit") the build's pkexec.
    void InstallPkexec() {
        ASSERT_TRUE(QFile::link(QStringLiteral(PLATFORM_PROBE), tools_.filePath("pkexec")));
        qputenv("TAVRO_PKEXEC_PATH", tools_.filePath("pkexec").toLocal8Bit());
    }
    void PkexecEndsWith(int code) {
        QFile exit(tools_.filePath("pkexec.exit"));
        ASSERT_TRUE(exit.open(QIODevice::WriteOnly));
        exit.write(QByteArray::number(code));
    }
    QString reportPath() const { return tools_.filePath("pkexec.report"); }
    // A program file in a folder of its own (root's, as the test is).
    QString MakeProgram(const QString& name, uid_t owner = 0) {
        QDir().mkpath(tools_.filePath("game"));
        const QString path = tools_.filePath("game/" + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        const QByteArray bytes = QFile::encodeName(path);
        EXPECT_EQ(::chmod(bytes.constData(), 0755), 0);
        EXPECT_EQ(::chown(bytes.constData(), owner, owner), 0);
        return path;
    }

    QTemporaryDir tools_;
    std::map<std::string, std::optional<QByteArray>> saved_;
};

TEST_F(RestartElevatedTest, HandsTheDisplayTheProgramAndEachArgumentToPkexec) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the program file root runs is root's";
    InstallPkexec();
    qputenv("DISPLAY", ":7");
    qputenv("XAUTHORITY", "/run/user/1000/xauth_AbCd");
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    qputenv("LANG", "ko_KR.UTF-8");
    qputenv("TAVRO_SECRET", "never passed on");
    const std::vector<std::string> session = {"DISPLAY=:7", "XAUTHORITY=/run/user/1000/xauth_AbCd",
                                              "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null"};
    struct Case {
        QString program;
        QString expected;
    };
    const QString launcher = MakeProgram("ovlauncher");
    const QString installer = MakeProgram("ovinstaller");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tools_.filePath("game")));
    const Case cases[] = {
        {launcher, launcher},
        {"ovinstaller", installer},
    };
    const QStringList arguments = {"Tk9x2Q", "-id", "player@vorn", "with space", "", "\"x\""};
    for (const Case& c : cases) {
        QFile::remove(reportPath());
        PkexecElevation elevation;
        const ElevatedRun run = elevation.RestartElevated(c.program, arguments);
        EXPECT_EQ(run.outcome, ElevatedRun::Ran) << run.reason;
        // The restart waited for pkexec: its report is complete.
        ASSERT_TRUE(QFile::exists(reportPath())) << c.program.toStdString();
        const auto report = ProbeReport::WaitFor(reportPath());
        ASSERT_TRUE(report.has_value()) << c.program.toStdString();
        std::vector<std::string> expected = {tools_.filePath("pkexec").toStdString(),
                                             "/usr/bin/env"};
        expected.insert(expected.end(), session.begin(), session.end());
        expected.push_back(c.expected.toStdString());
        for (const QString& argument : arguments)
            expected.push_back(argument.toStdString());
        EXPECT_EQ(report->args, expected);
    }
    ASSERT_TRUE(QDir::setCurrent(previous));
}

TEST_F(RestartElevatedTest, RefusalIsToldAndTheElevatedCopysEndIsNot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the program file root runs is root's";
    InstallPkexec();
    const struct {
        int code;
        ElevatedRun::Outcome outcome;
    } cases[] = {{126, ElevatedRun::Refused},
                 {127, ElevatedRun::Refused},
                 {0, ElevatedRun::Ran},
                 {2, ElevatedRun::Ran}};
    const QString program = MakeProgram("ovlauncher");
    for (const auto& c : cases) {
        PkexecEndsWith(c.code);
        const ElevatedRun run = PkexecElevation().RestartElevated(program, {});
        EXPECT_EQ(run.outcome, c.outcome) << c.code;
        if (c.outcome == ElevatedRun::Refused)
            EXPECT_NE(run.reason.find(std::to_string(c.code)), std::string::npos) << run.reason;
        else
            EXPECT_EQ(run.exitCode, c.code);
    }
}

// Root would run the program file: one that someone else could replace is
// never handed to pkexec.
TEST_F(RestartElevatedTest, RefusesAProgramFileThatSomeoneElseCouldReplace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the program file away";
    InstallPkexec();
    const QString program = MakeProgram("ovlauncher", kNobody);
    const ElevatedRun run = PkexecElevation().RestartElevated(program, {"Tk9x2Q"});
    EXPECT_EQ(run.outcome, ElevatedRun::Failed);
    EXPECT_NE(run.reason.find('"' + program.toStdString() + "\" belongs to user 65534"),
              std::string::npos)
        << run.reason;
    EXPECT_FALSE(QFile::exists(reportPath())) << "pkexec was asked";
}

TEST_F(RestartElevatedTest, FailsWithoutPkexec) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    qputenv("TAVRO_PKEXEC_PATH", empty.filePath("pkexec").toLocal8Bit());
    PkexecElevation elevation;
    const ElevatedRun run = elevation.RestartElevated("/opt/tavro2/ovlauncher", {"Tk9x2Q"});
    EXPECT_EQ(run.outcome, ElevatedRun::Failed);
    EXPECT_NE(run.reason.find("pkexec"), std::string::npos) << run.reason;
}

TEST_F(RestartElevatedTest, RefusesAProgramPathThatEnvOrQuotingWouldMisread) {
    InstallPkexec();
    PkexecElevation elevation;
    for (const char* program : {"\"/opt/tavro2/ovlauncher\"", "/opt/a=b/ovlauncher"})
        EXPECT_EQ(elevation.RestartElevated(program, {}).outcome, ElevatedRun::Failed) << program;
    EXPECT_FALSE(QFile::exists(reportPath()));
}

} // namespace
