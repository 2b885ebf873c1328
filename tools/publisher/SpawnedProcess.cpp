/*
 * Starts a helper with fork and exec, with its own folder, log file and an empty signal mask, and
 * stops it on request or on destruction. HasEnded and Stop both reap the child with waitpid and
 * set pid_ to -1, so any later call does nothing.
 */
#include "SpawnedProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace publisher {

namespace {

constexpr auto kStopLimit = std::chrono::seconds(3);

} // namespace

SpawnedProcess::SpawnedProcess(const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder,
                               const std::filesystem::path& logFile, int stopSignal)
    : stopSignal_(stopSignal) {
    // argv and the path strings are built before fork, since the child may only make
    // async-signal-safe calls and must not allocate.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const std::string folderText = folder.string();
    const std::string logText = logFile.string();
    const pid_t parent = ::getpid();
    // The caller may block the stop signals for a thread of its own that
    // waits for them; the helper must get them.
    sigset_t noSignals;
    sigemptyset(&noSignals);

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended before prctl took effect, the death signal would never come, so the
        // child exits at once.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        if (::chdir(folderText.c_str()) != 0) {
            ::_exit(127);
        }
        // When the log cannot be opened, the helper writes to the output it inherited.
        const int log = ::open(logText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
}

SpawnedProcess::~SpawnedProcess() {
    Stop();
}

bool SpawnedProcess::HasEnded() {
    if (pid_ <= 0) {
        return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
    }
    return false;
}

// Gives the helper 3 s to end on its stop signal, checking every 10 ms, then sends SIGKILL and
// waits for it without a limit.
void SpawnedProcess::Stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, stopSignal_);
    const auto end = std::chrono::steady_clock::now() + kStopLimit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

} // namespace publisher
