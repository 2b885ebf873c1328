/*
 * Runs a one-thread loopback server that takes connections one after another. For each, it reads
 * the request up to its blank line, records the request line, sends the fixed response and an
 * optional drip, then closes. Every blocking wait also polls the read end of a stop pipe. The
 * destructor writes one byte there, which is never read, so every later wait returns at once and
 * the thread unwinds to be joined. Request lines are shared with the test thread under mutex_.
 */
#include "tests/transfer/RawHttpServer.h"

#include <algorithm>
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

RawHttpServer::RawHttpServer(std::string response, std::optional<Drip> drip)
    : response_(std::move(response)), drip_(std::move(drip)) {
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        Throw("pipe2");
    }
    // Non-blocking, so an accept after poll returns an error instead of hanging when the client
    // has already gone.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved because the closes below may change errno before Throw reports it.
        const int error = errno;
        if (listener_ >= 0) {
            ::close(listener_);
        }
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
        errno = error;
        Throw("listening on 127.0.0.1");
    }
    // The address was bound with port 0, so the kernel picked the port and getsockname read it
    // back.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&RawHttpServer::Serve, this);
}

RawHttpServer::~RawHttpServer() {
    const char stop = 's';
    if (::write(stopPipe_[1], &stop, 1) != 1) {
        std::perror("stopping the raw HTTP server");
    }
    // Joined before the descriptors close, so the thread never polls a closed one.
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
        // Any event on the stop pipe means stop; otherwise fd is ready, or poll reported an error
        // or hang-up on it, which the next call then meets.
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
        // Keeps only the text before the first CRLF, such as "GET /data.bin HTTP/1.1".
        requestLines_.push_back(request.substr(0, request.find("\r\n")));
    }
    if (!Send(connection, response_)) {
        return;
    }
    if (drip_) {
        SendDrip(connection);
    }
    ::shutdown(connection, SHUT_WR);
}

bool RawHttpServer::Send(int connection, const std::string& bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!WaitFor(connection, POLLOUT)) {
            return false;
        }
        const ssize_t now =
            ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (now < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (now < 0) {
            return false; // the client closed: it wants no more
        }
        sent += static_cast<std::size_t>(now);
    }
    return true;
}

void RawHttpServer::SendDrip(int connection) const {
    using Clock = std::chrono::steady_clock;
    // times 0 never ends the count; times 3 sends the bytes three times, each after a pause.
    for (int sent = 0; drip_->times == 0 || sent < drip_->times; ++sent) {
        // Each pause ends early when the server stops or the client closes
        // its end; without bytes to send, only that ends it.
        const Clock::time_point until = Clock::now() + drip_->every;
        for (;;) {
            int timeout = -1;
            if (!drip_->bytes.empty()) {
                // The time left in this pause, rounded up to whole milliseconds and never below 0:
                // with every at 20 ms and 7.2 ms gone, 13 ms.
                timeout = static_cast<int>(std::max<std::int64_t>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count()));
            }
            // POLLRDHUP reports the client closing its end; data the client sends does not wake
            // this poll.
            pollfd fds[2] = {{connection, POLLRDHUP, 0}, {stopPipe_[0], POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0) {
                std::perror("poll in the raw HTTP server");
                return;
            }
            // A ready descriptor means the server is stopping or the client closed, and either
            // ends the drip; 0 means the pause ran out.
            if (ready > 0) {
                return;
            }
            break;
        }
        if (!Send(connection, drip_->bytes)) {
            return;
        }
    }
}

} // namespace testing_support
