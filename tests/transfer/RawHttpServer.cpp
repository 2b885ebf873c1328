#include "tests/transfer/RawHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {

[[noreturn]] void Throw(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

RawHttpServer::RawHttpServer(std::string response) : response_(std::move(response)) {
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        Throw("pipe2");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        if (listener_ >= 0) {
            ::close(listener_);
        }
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
        errno = error;
        Throw("listening on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&RawHttpServer::Serve, this);
}

RawHttpServer::~RawHttpServer() {
    const char stop = 's';
    if (::write(stopPipe_[1], &stop, 1) != 1) {
        std::perror("stopping the raw HTTP server");
    }
    thread_.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::string RawHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawHttpServer::RequestLines() const {
    const std::lock_guard lock(mutex_);
    return requestLines_;
}

bool RawHttpServer::WaitFor(int fd, short events) const {
    pollfd fds[2] = {{fd, events, 0}, {stopPipe_[0], POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            std::perror("poll in the raw HTTP server");
            return false;
        }
        return fds[1].revents == 0;
    }
}

void RawHttpServer::Serve() {
    while (WaitFor(listener_, POLLIN)) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            continue; // the client went before it was taken
        }
        Answer(connection);
        ::close(connection);
    }
}

void RawHttpServer::Answer(int connection) {
    // The request up to its empty line; its body, if any, is not read.
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (!WaitFor(connection, POLLIN)) {
            return;
        }
        char block[4096];
        const ssize_t got = ::recv(connection, block, sizeof block, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        request.append(block, static_cast<std::size_t>(got));
    }
    {
        const std::lock_guard lock(mutex_);
        requestLines_.push_back(request.substr(0, request.find("\r\n")));
    }
    std::size_t sent = 0;
    while (sent < response_.size()) {
        if (!WaitFor(connection, POLLOUT)) {
            return;
        }
        const ssize_t now =
            ::send(connection, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
        if (now < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (now < 0) {
            return; // the client closed: it wants no more
        }
        sent += static_cast<std::size_t>(now);
    }
    ::shutdown(connection, SHUT_WR);
}

} // namespace testing_support
