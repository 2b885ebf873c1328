#include "platform/ProcessStart.h"

#include "platform/PlatformLog.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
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

// `path` (absolute) without "." and ".." parts and doubled slashes.
std::string CleanPath(const std::string& path) {
    std::vector<std::string_view> parts;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    std::string clean;
    for (const std::string_view part : parts) {
        clean += '/';
        clean += part;
    }
    return clean.empty() ? "/" : clean;
}

} // namespace

std::string ResolveProgramPath(const std::string& program) {
    if (program.empty())
        return {};
    if (program.find('/') != std::string::npos) {
        if (program.front() == '/')
            return CleanPath(program);
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return {};
        return CleanPath(std::string(cwd) + "/" + program);
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            const std::string candidate = std::string(entry) + "/" + program;
            struct stat info {};
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDir, long long* pid) {
    if (program.empty() || program.find('"') != std::string::npos) {
        qCWarning(lcPlatform, "refusing to start the program \"%s\"", program.c_str());
        return false;
    }
    const std::string path = ResolveProgramPath(program);
    if (path.empty()) {
        qCWarning(lcPlatform, "program not found: %s", program.c_str());
        return false;
    }

    // Prepare every buffer before forking.
    const std::string& folder = workingDir;
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.emplace_back(path);
    for (const std::string& argument : arguments)
        strings.emplace_back(argument);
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
        qCWarning(lcPlatform, "cannot start %s: pipe: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);

    const pid_t child = ::fork();
    if (child < 0) {
        qCWarning(lcPlatform, "cannot start %s: fork: %s", path.c_str(), std::strerror(errno));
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
            RunProgram(writeEnd.get(), path.c_str(), argv.data(),
                       folder.empty() ? nullptr : folder.c_str(), highestFd);
        Send(writeEnd.get(), Report::StartedPid, grandchild);
        ::_exit(0);
    }

    writeEnd.reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    // The pipe closes once the intermediate child has ended and the program
    // has replaced itself (close-on-exec) or given up.
    long long startedPid = -1;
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
        qCWarning(lcPlatform, "cannot start %s%s: %s", path.c_str(), setupFailed ? " (setup)" : "",
                  std::strerror(failure != 0 ? failure : ECHILD));
        return false;
    }
    if (pid)
        *pid = startedPid;
    return true;
}

} // namespace platform
