/*
 * Starts the publisher program as a child process and learns its port from the first line it
 * prints. It then builds URLs on that port and reads back the request log. ClosedPort finds a
 * loopback port with no listener by binding a socket and closing it unused.
 */
#include "tests/transfer/PublisherProcess.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

PublisherProcess::PublisherProcess(const std::string& root, const std::vector<std::string>& faults,
                                   const std::string& controlFile)
    : logPath_(root + ".requests.log") {
    std::vector<std::string> arguments{PUBLISHER_PROGRAM, "--root", root,
                                       "--log",           logPath_, "--die-with-parent"};
    for (const std::string& fault : faults) {
        arguments.push_back("--fault");
        arguments.push_back(fault);
    }
    if (!controlFile.empty()) {
        arguments.push_back("--control");
        arguments.push_back(controlFile);
    }
    process_ = std::make_unique<ChildProcess>(arguments);
    const std::optional<std::string> url = process_->ReadLine(std::chrono::seconds(30));
    const std::string prefix = "http://127.0.0.1:";
    if (!url || url->rfind(prefix, 0) != 0) {
        throw std::runtime_error("the publisher did not start: " + url.value_or("(no output)"));
    }
    port_ = static_cast<std::uint16_t>(std::stoul(url->substr(prefix.size())));
}

std::string PublisherProcess::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> PublisherProcess::LogLines() const {
    std::vector<std::string> lines;
    // Reopened on each call, so it sees the requests logged so far; an absent log gives an empty
    // vector.
    std::ifstream log(logPath_);
    std::string line;
    while (std::getline(log, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::uint16_t ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays 0, so bind lets the kernel pick a free port, which getsockname then reads
    // back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 &&
                       ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) {
        ::close(fd); // bound, never listened on, now closed: connections are refused
    }
    if (!bound) {
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    return ntohs(address.sin_port);
}

} // namespace testing_support
