/*
 * Starts other programs by path, without a shell, either detached or waited for. Each start first
 * resolves the program to an absolute path and builds its argument vector and environment in a
 * PreparedStart, all before forking. It then forks with a close-on-exec report pipe, and the child
 * sets up signals, descriptors and the folder before calling execve. The parent closes its write
 * end and reads Reports until the pipe closes, which happens once every writer has exec'd or
 * exited. So the reports tell success from failure without any timing.
 */
#include "platform/ProcessStart.h"

#include "platform/PlatformLog.h"
#include "platform/StartEnvironment.h"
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

namespace platform {

namespace {

// What the children tell the parent through the report pipe.
struct Report {
    // StartedPid comes from the intermediate child of a detached start. SetupFailed and ExecFailed
    // carry an errno value in `value`.
    enum Kind : int { StartedPid = 1, SetupFailed = 2, ExecFailed = 3 };
    int kind;
    int value;
};

// The whole Report goes in one write, retried on EINTR. A Report is far smaller than PIPE_BUF, so
// the pipe write is atomic and the reader never sees half of one. Other write errors are dropped,
// since a child has no other way to tell them.
void Send(int fd, Report::Kind kind, int value) {
    const Report report{kind, value};
    ssize_t written;
    do {
        written = ::write(fd, &report, sizeof report);
    } while (written < 0 && errno == EINTR);
}

// Everything below runs in a forked child: only async-signal-safe calls.
// The program gets `environment`, and the `inheritedCount` descriptors at
// `inherited` stay open in it.
[[noreturn]] void RunProgram(int reportFd, const char* path, char* const* argv,
                             const char* workingDir, unsigned int highestFd,
                             char* const* environment, const int* inherited,
                             std::size_t inheritedCount) {
    // A forked child keeps the parent's signal mask and ignored signals, and execve keeps both.
    // Clearing the mask and setting each signal to default makes the program start with standard
    // signal handling.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    // SIGKILL and SIGSTOP cannot have their action changed, so they are skipped.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &standard, nullptr);
    }

    // No descriptor of ours but the standard three survives the exec.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        // This fallback runs when close_range fails. It marks every number up to highestFd, which
        // PreparedStart took from the descriptor limit; errors on unopened numbers are ignored.
        for (unsigned int fd = 3; fd <= highestFd; ++fd)
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    }
    // Clears close-on-exec again on the descriptors to pass, which the blanket marking above just
    // set. Any failure ends the child with 127 and sends the errno to the parent.
    for (std::size_t i = 0; i < inheritedCount; ++i) {
        if (::fcntl(inherited[i], F_SETFD, 0) != 0) {
            Send(reportFd, Report::SetupFailed, errno);
            ::_exit(127);
        }
    }

    // A null workingDir keeps the current folder inherited from the parent.
    if (workingDir && ::chdir(workingDir) != 0) {
        Send(reportFd, Report::SetupFailed, errno);
        ::_exit(127);
    }
    ::execve(path, argv, environment);
    // execve returns only on failure. On success the report pipe's write end closes with the exec,
    // so no report is needed.
    Send(reportFd, Report::ExecFailed, errno);
    ::_exit(127);
}

// `path` (absolute) without "." and ".." parts and doubled slashes.
std::string CleanPath(const std::string& path) {
    // Splits on '/', dropping empty and "." parts and popping one part for each "..", which never
    // climbs above the root. For example, "/a/./b/../c//d" leaves a, c, d and gives "/a/c/d", and
    // "/.." gives "/". The work is purely textual: symbolic links are not followed.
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

// An empty text gives empty. A text with a slash is made absolute against the current folder and
// cleaned, without checking that it exists: "bin/x" run from "/home/u" gives "/home/u/bin/x". A
// bare name is tried in each PATH entry in order, and the first regular executable file wins.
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
    // Without PATH, a fixed list is searched. Relative and empty entries are skipped, so the
    // current folder is never searched for a bare name.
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
        // The last entry has no colon after it, so after trying it the search ends with an empty
        // result.
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

namespace {

// The program's argument vector and what the forked children need, made
// before forking.
struct PreparedStart {
    std::string path;
    // strings[0] is the resolved path, used as argv[0]. argv and environment point into strings
    // and environmentStrings, so copying is deleted and the pointer arrays are rebuilt whenever
    // their strings change.
    std::vector<std::string> strings;
    std::vector<char*> argv;
    // The highest descriptor that RunProgram's fallback loop marks close-on-exec. It stays 1023
    // unless the soft RLIMIT_NOFILE is finite; then it is that limit, capped at 1 << 20 (1048576).
    unsigned int highestFd = 1023;
    // The program's environment: ours as the program started (see
    // StartEnvironment).
    std::vector<std::string> environmentStrings;
    std::vector<char*> environment;
    // Descriptors passed on to the program.
    std::vector<int> inherited;

    // Everything that allocates happens here, before fork, because the forked child may only make
    // async-signal-safe calls.
    PreparedStart(std::string resolved, const std::vector<std::string>& arguments)
        : path(std::move(resolved)) {
        strings.reserve(arguments.size() + 1);
        strings.emplace_back(path);
        for (const std::string& argument : arguments)
            strings.emplace_back(argument);
        for (std::string& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            highestFd = static_cast<unsigned int>(std::min<rlim_t>(limit.rlim_cur, 1U << 20));
        environmentStrings = StartEnvironment::ForChild();
        PointAtEnvironment();
    }
    PreparedStart(const PreparedStart&) = delete;
    PreparedStart& operator=(const PreparedStart&) = delete;

    // Adds "NAME=value" to the program's environment, in place of the same name.
    void AddVariable(const std::string& variable) {
        // The name keeps its '=', so "PATH=/x" removes "PATH=/usr/bin" but not "PATHX=1". Each
        // earlier entry with that name is erased, then the new text is appended.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        std::erase_if(environmentStrings,
                      [&](std::string_view text) { return text.starts_with(name); });
        environmentStrings.push_back(variable);
        PointAtEnvironment();
    }
    char* const* Environment() const { return const_cast<char* const*>(environment.data()); }

private:
    // Rebuilt after each change, since erasing or appending can move the strings' buffers. The
    // array ends with the null entry that execve needs.
    void PointAtEnvironment() {
        environment.clear();
        for (std::string& s : environmentStrings)
            environment.push_back(s.data());
        environment.push_back(nullptr);
    }
};

// The absolute path of `program`, or empty (logged, and told in `error`)
// when it cannot be started.
std::string CheckedPath(const std::string& program, std::string* error) {
    // An empty program text or one holding a double quote is refused outright. A name that cannot
    // be found gives the text for ENOENT.
    if (program.empty() || program.find('"') != std::string::npos) {
        qCWarning(lcPlatform, "refusing to start the program \"%s\"", program.c_str());
        if (error)
            *error = "not a program name: \"" + program + "\"";
        return {};
    }
    std::string path = ResolveProgramPath(program);
    if (path.empty()) {
        qCWarning(lcPlatform, "program not found: %s", program.c_str());
        if (error)
            *error = std::strerror(ENOENT);
    }
    return path;
}

// Reads the children's reports until the pipe closes: the started program's
// id (when told), and the reason it did not start.
struct StartReports {
    // startedPid stays -1 until a StartedPid report arrives. failure stays 0 unless a SetupFailed
    // or ExecFailed report arrives; if several arrive, the last one wins.
    long long startedPid = -1;
    int failure = 0;
    bool setupFailed = false;

    explicit StartReports(int readFd) {
        Report report{};
        for (;;) {
            const ssize_t got = ::read(readFd, &report, sizeof report);
            if (got < 0 && errno == EINTR)
                continue;
            // A short read or end of file ends the loop. End of file means every writer of the
            // pipe has exec'd or exited.
            if (got != static_cast<ssize_t>(sizeof report))
                break;
            if (report.kind == Report::StartedPid) {
                startedPid = report.value;
            } else {
                failure = report.value;
                setupFailed = report.kind == Report::SetupFailed;
            }
        }
    }
};

// Opens the pipe on which the children report how the start went, and
// forks. Answers the child's id (0 in the child), or -1 when either step
// failed (logged, and told in `error`).
pid_t ForkWithReportPipe(const std::string& path, UniqueFd& readEnd, UniqueFd& writeEnd,
                         std::string* error) {
    // errno is saved first, because the logging call may change it.
    const auto failed = [&](const char* step) {
        const int code = errno;
        qCWarning(lcPlatform, "cannot start %s: %s: %s", path.c_str(), step, std::strerror(code));
        if (error)
            *error = std::strerror(code);
        return pid_t{-1};
    };
    int pipeFds[2];
    // Both ends are close-on-exec, so neither leaks into any started program, and the child's
    // write end vanishes when its execve succeeds.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return failed("pipe");
    readEnd = UniqueFd(pipeFds[0]);
    writeEnd = UniqueFd(pipeFds[1]);
    // In the parent, both pipe ends are still open on return; the caller must close the write end.
    const pid_t child = ::fork();
    if (child < 0)
        return failed("fork");
    return child;
}

void WaitFor(pid_t child, int* status) {
    int ignored = 0;
    // Retries only on EINTR, and any other error ends the wait. A null status discards the wait
    // status.
    while (::waitpid(child, status ? status : &ignored, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

namespace {

bool StartDetachedPrepared(const PreparedStart& start, const std::string& workingDir,
                           long long* pid, std::string* error) {
    const std::string& path = start.path;
    const std::string& folder = workingDir;

    UniqueFd readEnd;
    UniqueFd writeEnd;
    const pid_t child = ForkWithReportPipe(path, readEnd, writeEnd, error);
    if (child < 0)
        return false;
    if (child == 0) {
        // Intermediate child: leaves our session and hands the program over
        // to init by ending right after the second fork.
        if (::setsid() < 0) {
            // Failures here and below are sent through the pipe before the intermediate child
            // exits with 1.
            Send(writeEnd.get(), Report::SetupFailed, errno);
            ::_exit(1);
        }
        // Unlike fork, _Fork runs no atfork handlers, which keeps the intermediate child to
        // async-signal-safe calls.
        const pid_t grandchild = ::_Fork();
        if (grandchild < 0) {
            Send(writeEnd.get(), Report::SetupFailed, errno);
            ::_exit(1);
        }
        if (grandchild == 0)
            RunProgram(writeEnd.get(), start.path.c_str(), start.argv.data(),
                       folder.empty() ? nullptr : folder.c_str(), start.highestFd,
                       start.Environment(), start.inherited.data(), start.inherited.size());
        // Only the intermediate child knows the grandchild's id, so it sends it before exiting.
        Send(writeEnd.get(), Report::StartedPid, grandchild);
        ::_exit(0);
    }

    // The parent must drop its own write end, or the read below would never see end of file.
    writeEnd.reset();
    // Reaps the intermediate child, which ends right after its second fork, so no zombie is left
    // behind.
    WaitFor(child, nullptr);

    // The pipe closes once the intermediate child has ended and the program
    // has replaced itself (close-on-exec) or given up.
    const StartReports reports(readEnd.get());
    // Success needs a reported id and no failure. If no id arrives and no failure either, the
    // reason given is ECHILD.
    if (reports.startedPid < 0 || reports.failure != 0) {
        const char* reason = std::strerror(reports.failure != 0 ? reports.failure : ECHILD);
        qCWarning(lcPlatform, "cannot start %s%s: %s", path.c_str(),
                  reports.setupFailed ? " (setup)" : "", reason);
        if (error)
            *error = reason;
        return false;
    }
    if (pid)
        *pid = reports.startedPid;
    return true;
}

} // namespace

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingDir, long long* pid, std::string* error) {
    // The program is resolved before any fork, so a missing program is reported without starting a
    // child.
    const std::string path = CheckedPath(program, error);
    if (path.empty())
        return false;
    const PreparedStart start(path, arguments);
    return StartDetachedPrepared(start, workingDir, pid, error);
}

bool StartDetachedProgramPassing(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::string& workingDir, const std::vector<int>& inherited,
                                 const std::vector<std::string>& variables, long long* pid,
                                 std::string* error) {
    const std::string path = CheckedPath(program, error);
    if (path.empty())
        return false;
    PreparedStart start(path, arguments);
    // Variables are added after the constructor has loaded the start environment, so a variable
    // replaces an entry of the same name there.
    start.inherited = inherited;
    for (const std::string& variable : variables)
        start.AddVariable(variable);
    return StartDetachedPrepared(start, workingDir, pid, error);
}

bool RunProgramToEnd(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingDir, int* waitStatus, std::string* error) {
    const std::string path = CheckedPath(program, error);
    if (path.empty())
        return false;
    PreparedStart start(path, arguments);
    const std::string& folder = workingDir;

    UniqueFd readEnd;
    UniqueFd writeEnd;
    const pid_t child = ForkWithReportPipe(path, readEnd, writeEnd, error);
    if (child < 0)
        return false;
    // There is no intermediate child and no setsid, so the program stays our child in our session.
    // No descriptors are passed to it.
    if (child == 0)
        RunProgram(writeEnd.get(), start.path.c_str(), start.argv.data(),
                   folder.empty() ? nullptr : folder.c_str(), start.highestFd, start.Environment(),
                   nullptr, 0);

    // The pipe closes when the program has replaced the child (close-on-exec)
    // or the child has given up.
    writeEnd.reset();
    // Reports are read before waiting. The pipe closes at the exec, so this returns as soon as the
    // program runs or has failed; waitpid then blocks for the program's whole run.
    const StartReports reports(readEnd.get());
    int status = 0;
    WaitFor(child, &status);
    // A start that fails also leaves a child that was reaped with exit 127, but its status is not
    // handed back.
    if (reports.failure != 0) {
        const char* reason = std::strerror(reports.failure);
        qCWarning(lcPlatform, "cannot start %s%s: %s", path.c_str(),
                  reports.setupFailed ? " (setup)" : "", reason);
        if (error)
            *error = reason;
        return false;
    }
    if (waitStatus)
        *waitStatus = status;
    return true;
}

} // namespace platform
