/*
 * Tests platform::StartDetached by starting a probe program that writes a report of what it saw
 * (arguments, environment, descriptors, ids, session, working folder) to a file, then reading that
 * file back with ProbeReport::WaitFor. Each test gets a fresh temporary folder whose "report" file
 * is where the probe writes, and RunProbe joins the start and the wait. The tests cover exact
 * argument passing, the environment handed down as it was before StartEnvironment changed it, a
 * session of its own, descriptor inheritance, program lookup, refused starts and surviving the
 * starter.
 */
#include "platform/DetachedProcess.h"
#include "platform/StartEnvironment.h"

#include "ProbeReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using platform::StartDetached;

namespace {

const QString kProbe = QStringLiteral(PLATFORM_PROBE);

class StartDetachedTest : public testing::Test {
protected:
    // Every test writes its report inside this folder, so an invalid folder stops the test before
    // anything is started.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    QString reportPath() const { return folder_.filePath("report"); }

    // Starts the probe so that it reports to reportPath(), with `extra`
    // arguments after that.
    std::optional<ProbeReport> RunProbe(const QStringList& extra, const QString& workingDir = {},
                                        qint64* pid = nullptr) {
        const QStringList arguments = QStringList{"report", reportPath()} + extra;
        // A refused start records a failure and returns an empty optional, so each caller's
        // ASSERT_TRUE on the result ends the test before the report is used.
        if (!StartDetached(kProbe, arguments, workingDir, pid)) {
            ADD_FAILURE() << "the probe did not start";
            return std::nullopt;
        }
        return ProbeReport::WaitFor(reportPath());
    }

    QTemporaryDir folder_;
};

TEST_F(StartDetachedTest, ArgumentsArriveExactlyAsGiven) {
    const QStringList arguments = {
        "plain",
        "with space",
        "",
        "\"quoted\"",
        "it's",
        "$HOME",
        "a;b|c&&d `id`",
        "back\\slash",
        "new\nline",
        "-dir=\"C:/Game\"",
        "*",
        QString::fromUtf8("게임 폴더"),
    };
    qint64 pid = 0;
    const auto report = RunProbe(arguments, {}, &pid);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->pid, pid);
    // The probe's own arguments come first: args[0] is the program, args[1] "report" and args[2]
    // the report path, so with these 12 arguments the report holds 15 and argument i sits at i +
    // 3.
    ASSERT_EQ(report->args.size(), size_t(arguments.size()) + 3);
    // The probe reports its program as an absolute path, so the expected value is made absolute as
    // well.
    EXPECT_EQ(report->args[0], QFileInfo(kProbe).absoluteFilePath().toStdString());
    for (qsizetype i = 0; i < arguments.size(); ++i)
        EXPECT_EQ(report->args[size_t(i) + 3], arguments[i].toStdString()) << "argument " << i;
}

// What a program puts in its own environment at its start is its own: the
// programs it starts get the variables as they were.
TEST_F(StartDetachedTest, GetsTheEnvironmentAsItWasBeforeTheStartersOwnSettings) {
    using platform::StartEnvironment;
    qputenv("TAVRO_START_REPLACED", "as started");
    qunsetenv("TAVRO_START_ADDED");
    // Overwrite replaces the variable set just above and KeepExisting adds the one that was unset;
    // both now read "own" here, yet the probe must see neither change.
    StartEnvironment::Set("TAVRO_START_REPLACED", "own", StartEnvironment::Mode::Overwrite);
    StartEnvironment::Set("TAVRO_START_ADDED", "own", StartEnvironment::Mode::KeepExisting);
    ASSERT_EQ(qgetenv("TAVRO_START_REPLACED"), "own");
    ASSERT_EQ(qgetenv("TAVRO_START_ADDED"), "own");

    const auto report = RunProbe({});
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->Variable("TAVRO_START_REPLACED"), "as started");
    EXPECT_EQ(report->Variable("TAVRO_START_ADDED"), std::nullopt);
    // Variables the starter left alone reach the probe unchanged.
    EXPECT_EQ(report->Variable("PATH"), qgetenv("PATH").toStdString());
}

TEST_F(StartDetachedTest, RunsInASessionOfItsOwn) {
    const auto report = RunProbe({});
    ASSERT_TRUE(report.has_value());
    // The probe does not report the test as its parent, and its session and process group differ
    // from the test's.
    EXPECT_NE(report->ppid, ::getpid());
    EXPECT_NE(report->sid, ::getsid(0));
    EXPECT_NE(report->pgid, ::getpgid(0));
}

TEST_F(StartDetachedTest, InheritsOnlyTheStandardDescriptors) {
    // Descriptors opened without close-on-exec, as a library might.
    const int file = ::open("/dev/null", O_RDONLY);
    int pipeFds[2];
    ASSERT_GE(file, 0);
    ASSERT_EQ(::pipe(pipeFds), 0);

    // The descriptors stay open until the probe has reported, so any that leaked would be in its
    // list.
    const auto report = RunProbe({});
    ::close(file);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ASSERT_TRUE(report.has_value());
    // Only 0, 1 and 2 may be open in the probe.
    for (const int fd : report->fds)
        EXPECT_LE(fd, 2) << "descriptor " << fd << " leaked into the program";
}

TEST_F(StartDetachedTest, RelativeProgramComesFromTheCurrentFolderNotTheWorkingFolder) {
    ASSERT_TRUE(QDir().mkpath(folder_.filePath("tools")));
    ASSERT_TRUE(QDir().mkpath(folder_.filePath("work")));
    ASSERT_TRUE(QFile::link(kProbe, folder_.filePath("tools/probe")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    // "./tools/probe" exists only relative to the current folder set above; from the working
    // folder "work" it would not be found.
    const bool started =
        StartDetached("./tools/probe", {"report", reportPath()}, folder_.filePath("work"));
    // The current folder is put back before any assertion can end the test.
    QDir::setCurrent(previous);
    ASSERT_TRUE(started);

    const auto report = ProbeReport::WaitFor(reportPath());
    ASSERT_TRUE(report.has_value());
    // The canonical form is compared because the temporary folder's path may run through links.
    EXPECT_EQ(report->cwd, QFileInfo(folder_.filePath("work")).canonicalFilePath().toStdString());
    ASSERT_FALSE(report->args.empty());
    // args[0] is the link's path as resolved from the current folder, not the probe it points to.
    EXPECT_EQ(report->args[0], folder_.filePath("tools/probe").toStdString());
}

TEST_F(StartDetachedTest, BareNameIsLookedUpOnPath) {
    ASSERT_TRUE(QFile::link(kProbe, folder_.filePath("tavro-probe")));
    const QByteArray path = qgetenv("PATH");
    // The folder goes first on PATH so that "tavro-probe" is found there.
    qputenv("PATH", folder_.path().toLocal8Bit() + ":" + path);
    const bool started = StartDetached("tavro-probe", {"report", reportPath()});
    // PATH is put back before any assertion can end the test.
    qputenv("PATH", path);
    ASSERT_TRUE(started);
    const auto report = ProbeReport::WaitFor(reportPath());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->args[0], folder_.filePath("tavro-probe").toStdString());
}

TEST_F(StartDetachedTest, RefusesWhatItCannotStartCleanly) {
    QFile plain(folder_.filePath("not-a-program"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\necho hello\n");
    plain.close();
    ASSERT_TRUE(QFile::link(kProbe, folder_.filePath("probe \"quoted\"")));

    struct Case {
        const char* what;
        QString program;
        QString workingDir;
    };
    const Case cases[] = {
        {"quoted path", '"' + kProbe + '"', {}},
        {"quote inside the path", folder_.filePath("probe \"quoted\""), {}},
        {"empty program", QString(), {}},
        {"missing program", folder_.filePath("missing"), {}},
        {"file without execute permission", plain.fileName(), {}},
        {"folder", folder_.path(), {}},
        {"bare name not on PATH", "tavro-no-such-program", {}},
        {"missing working folder", kProbe, folder_.filePath("missing")},
    };
    for (const Case& c : cases) {
        // A refused start must leave the pid untouched, so -7 has to survive each case.
        qint64 pid = -7;
        EXPECT_FALSE(StartDetached(c.program, {"report", reportPath()}, c.workingDir, &pid))
            << c.what;
        EXPECT_EQ(pid, -7) << c.what;
        // No report file means the program never ran.
        EXPECT_FALSE(QFile::exists(reportPath())) << c.what << ": the program ran";
    }
}

TEST_F(StartDetachedTest, OutlivesTheProcessThatStartedIt) {
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        // The starter makes a process group of its own, starts the probe and
        // then kills its whole group, itself included.
        ::setpgid(0, 0);
        const bool started =
            StartDetached(kProbe, {"outlive", QString::number(::getpid()), reportPath()});
        if (started)
            ::kill(0, SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    // Death by a signal shows the starter reached the kill, so the probe was started.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the starter could not start the probe";

    const auto report = ProbeReport::WaitFor(reportPath());
    ASSERT_TRUE(report.has_value()) << "the probe died with its starter";
    // setpgid(0, 0) made the starter's pid its group id, so a different pgid shows the probe left
    // the group that was killed.
    EXPECT_NE(report->pgid, starter);
}

} // namespace
