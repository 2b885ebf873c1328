#include "platform/DetachedProcess.h"

#include "platform/PlatformLog.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// What the children tell the parent through the report pipe.
struct Report {
    enum Kind : int { StartedPid = 1, SetupFailed = 2, ExecFailed = 3 };
    int kind;
    int value;
};

void Send(int fd, Report::Kind kind, int value) {
    const Report report{kind, value};
    ssize_t written;
    do {
        written = ::write(fd, &report, sizeof report);
    } while (written < 0 && errno == EINTR);
}

// Everything below runs in a forked child: only async-signal-safe calls.
[[noreturn]] void RunProgram(int reportFd, const char* path, char* const* argv,
                             const char* workingDir, unsigned int highestFd) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &standard, nullptr);
    }

    // No descriptor of ours but the standard three survives the exec.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (unsigned int fd = 3; fd <= highestFd; ++fd)
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    }

    if (workingDir && ::chdir(workingDir) != 0) {
        Send(reportFd, Report::SetupFailed, errno);
        ::_exit(127);
    }
    ::execve(path, argv, environ);
    Send(reportFd, Report::ExecFailed, errno);
    ::_exit(127);
}

QString ResolveProgram(const QString& program) {
    if (program.contains(QLatin1Char('/')))
        return QFileInfo(program).absoluteFilePath();
    return QStandardPaths::findExecutable(program);
}

} // namespace

bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingDir,
                   qint64* pid) {
    if (program.isEmpty() || program.contains(QLatin1Char('"'))) {
        qCWarning(lcPlatform) << "refusing to start the program" << program;
        return false;
    }
    const QString resolved = ResolveProgram(program);
    if (resolved.isEmpty()) {
        qCWarning(lcPlatform) << "program not found:" << program;
        return false;
    }

    // Prepare every buffer before forking.
    const QByteArray path = QFile::encodeName(resolved);
    const QByteArray folder = QFile::encodeName(workingDir);
    std::vector<std::string> strings;
    strings.reserve(static_cast<size_t>(arguments.size()) + 1);
    strings.emplace_back(path.toStdString());
    for (const QString& argument : arguments)
        strings.emplace_back(argument.toLocal8Bit().toStdString());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    struct rlimit limit {};
    unsigned int highestFd = 1023;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        highestFd = static_cast<unsigned int>(std::min<rlim_t>(limit.rlim_cur, 1U << 20));

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        qCWarning(lcPlatform, "cannot start %s: pipe: %s", path.constData(), std::strerror(errno));
        return false;
    }
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);

    const pid_t child = ::fork();
    if (child < 0) {
        qCWarning(lcPlatform, "cannot start %s: fork: %s", path.constData(), std::strerror(errno));
        return false;
    }
    if (child == 0) {
        // Intermediate child: leaves our session and hands the program over
        // to init by ending right after the second fork.
        if (::setsid() < 0) {
            Send(writeEnd.get(), Report::SetupFailed, errno);
            ::_exit(1);
        }
        const pid_t grandchild = ::_Fork();
        if (grandchild < 0) {
            Send(writeEnd.get(), Report::SetupFailed, errno);
            ::_exit(1);
        }
        if (grandchild == 0)
            RunProgram(writeEnd.get(), path.constData(), argv.data(),
                       folder.isEmpty() ? nullptr : folder.constData(), highestFd);
        Send(writeEnd.get(), Report::StartedPid, grandchild);
        ::_exit(0);
    }

    writeEnd.reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    // The pipe closes once the intermediate child has ended and the program
    // has replaced itself (close-on-exec) or given up.
    qint64 startedPid = -1;
    int failure = 0;
    bool setupFailed = false;
    Report report{};
    for (;;) {
        const ssize_t got = ::read(readEnd.get(), &report, sizeof report);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != static_cast<ssize_t>(sizeof report))
            break;
        if (report.kind == Report::StartedPid) {
            startedPid = report.value;
        } else {
            failure = report.value;
            setupFailed = report.kind == Report::SetupFailed;
        }
    }
    if (startedPid < 0 || failure != 0) {
        qCWarning(lcPlatform, "cannot start %s%s: %s", path.constData(),
                  setupFailed ? " (setup)" : "", std::strerror(failure != 0 ? failure : ECHILD));
        return false;
    }
    if (pid)
        *pid = startedPid;
    return true;
}

} // namespace platform
