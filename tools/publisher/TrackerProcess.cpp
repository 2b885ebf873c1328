#include "TrackerProcess.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace publisher {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);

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

// Reads back the port the system chose for a socket bound to port 0; 0 when it cannot be read.
std::uint16_t BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

// A successful TCP connect means the tracker is listening; the probe socket is closed at once.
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

// The tracker is given the same number for its TCP and UDP ports, so a port from a TCP bind to
// port 0 is kept only if a UDP bind to it also succeeds, over up to 20 tries. Both sockets are
// closed before returning so the tracker can bind the port.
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
    // Adds read and search rights for group and others so the tracker can still reach the
    // whitelist after switching to "nobody".
    std::filesystem::permissions(
        folder,
        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
            std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
    {
        // One hash per line. The stream state is checked after all writes, so any failed write
        // surfaces.
        std::ofstream out(whitelist, std::ios::trunc);
        for (const std::string& hash : infoHashes) {
            out << hash << '\n';
        }
        if (!out) {
            throw std::runtime_error("cannot write " + whitelist.string());
        }
    }
    const std::string portText = std::to_string(port);
    // opentracker blocks SIGTERM; it ends on SIGINT.
    process_ = std::make_unique<SpawnedProcess>(
        std::vector<std::string>{"opentracker", "-i", "127.0.0.1", "-p", portText, "-P", portText,
                                 "-w", whitelist.string()},
        folder, folder / "tracker.log", SIGINT);
    const std::string logText = (folder / "tracker.log").string();

    // Polls every 20 ms for up to 10 s. An early exit of the process is told apart from a slow
    // start so that the error points to the log.
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (!Answers(port_)) {
        if (process_->HasEnded()) {
            throw std::runtime_error("opentracker ended at its start; see " + logText);
        }
        if (std::chrono::steady_clock::now() >= end) {
            throw std::runtime_error("opentracker does not answer on port " + portText);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TrackerProcess::~TrackerProcess() = default;

int TrackerProcess::SeededCount() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    const sockaddr_in address = Loopback(port_);
    const timeval limit{2, 0}; // a tracker that stops answering counts nothing
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        // The full scrape: every torrent that has peers, with its count of
        // complete ones.
        const std::string request = "GET /scrape HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t got = 0;
            // With HTTP/1.0 the tracker closes after its reply, so the loop reads until end of
            // stream, an error or the receive timeout.
            while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                reply.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    ::close(fd);
    int count = 0;
    // Bencoded scrape entries carry "complete" as 8:complete followed by an integer i<n>e. A first
    // digit of 1 to 9 means at least one complete peer, so 8:completei2e counts and 8:completei0e
    // does not. The result counts torrents, not peers.
    const std::string key = "8:completei";
    for (std::size_t at = reply.find(key); at != std::string::npos; at = reply.find(key, at + 1)) {
        const std::size_t digits = at + key.size();
        if (digits < reply.size() && reply[digits] >= '1' && reply[digits] <= '9') {
            ++count;
        }
    }
    return count;
}

} // namespace publisher
