#include "TrackerProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace publisher {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(3);

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket of `type` bound to 127.0.0.1:port; -1 when the port is taken.
int BoundSocket(int type, std::uint16_t port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const sockaddr_in address = Loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

bool Answers(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in address = Loopback(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

std::uint16_t TrackerProcess::FreePort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int tcp = BoundSocket(SOCK_STREAM, 0);
        const std::uint16_t port = tcp >= 0 ? BoundPort(tcp) : 0;
        const int udp = port != 0 ? BoundSocket(SOCK_DGRAM, port) : -1;
        if (tcp >= 0) {
            ::close(tcp);
        }
        if (udp >= 0) {
            ::close(udp);
            return port;
        }
    }
    throw std::runtime_error("no free port on 127.0.0.1");
}

std::string TrackerProcess::AnnounceUrl(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port) + "/announce";
}

TrackerProcess::TrackerProcess(std::uint16_t port, const std::vector<std::string>& infoHashes,
                               const std::filesystem::path& workFolder)
    : port_(port) {
    // opentracker reads its whitelist by an absolute path only, and as the
    // user "nobody" when started as root.
    const std::filesystem::path folder = std::filesystem::absolute(workFolder);
    const std::filesystem::path whitelist = folder / "tracker-whitelist";
    std::filesystem::permissions(
        folder,
        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
            std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
    {
        std::ofstream out(whitelist, std::ios::trunc);
        for (const std::string& hash : infoHashes) {
            out << hash << '\n';
        }
        if (!out) {
            throw std::runtime_error("cannot write " + whitelist.string());
        }
    }
    const std::string portText = std::to_string(port);
    const std::string folderText = folder.string();
    const std::string whitelistText = whitelist.string();
    const std::string logText = (folder / "tracker.log").string();
    const char* const argv[] = {"opentracker",         "-i",   "127.0.0.1",      "-p",
                                portText.c_str(),      "-P",   portText.c_str(), "-w",
                                whitelistText.c_str(), nullptr};
    const pid_t parent = ::getpid();
    // The caller may block the stop signals for a thread of its own that
    // waits for them; the tracker must get them.
    sigset_t noSignals;
    sigemptyset(&noSignals);

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        if (::chdir(folderText.c_str()) != 0) {
            ::_exit(127);
        }
        const int log = ::open(logText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        ::execvp(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }

    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (!Answers(port_)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("opentracker ended at its start; see " + logText);
        }
        if (std::chrono::steady_clock::now() >= end) {
            Stop();
            throw std::runtime_error("opentracker does not answer on port " + portText);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TrackerProcess::~TrackerProcess() {
    Stop();
}

void TrackerProcess::Stop() {
    if (pid_ <= 0) {
        return;
    }
    // opentracker blocks SIGTERM; it ends on SIGINT.
    ::kill(pid_, SIGINT);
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
