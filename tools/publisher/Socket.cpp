/*
 * Wraps one socket descriptor with send, sendfile and receive loops and with a connection watch
 * for the serving code. Each call retries after EINTR and reports a gone peer through its return
 * value rather than through a signal.
 */
#include "Socket.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace publisher {

Socket::~Socket() {
    if (fd_ >= 0 && ::close(fd_) != 0) {
        std::perror("publisher: close");
    }
}

// The old descriptor moves into a temporary Socket whose destructor closes it. The self-test keeps
// a self-move from closing the live descriptor.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Socket old(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A return of 0
// counts as failure so the loop cannot spin.
bool Socket::SendAll(const void* data, std::size_t size) const {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd_, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// sendfile advances position itself. Pieces are capped at 1 MiB, so 2.5 MiB goes out as 1 MiB, 1
// MiB and 0.5 MiB, or in more calls after short sends.
bool Socket::SendFile(int fileFd, std::uint64_t offset, std::uint64_t count) const {
    auto position = static_cast<off_t>(offset);
    while (count > 0) {
        const std::size_t piece = count < (1u << 20) ? static_cast<std::size_t>(count) : (1u << 20);
        const ssize_t sent = ::sendfile(fd_, fileFd, &position, piece);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        count -= static_cast<std::uint64_t>(sent);
    }
    return true;
}

ssize_t Socket::Receive(void* buffer, std::size_t size) const {
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got;
    }
}

// Polls in slices of at most 50 ms, so 120 ms runs as 50, 50 and 20. POLLRDHUP reports a peer that
// closed its side. Peeking one byte tells waiting data (keep waiting) from end of stream (gone)
// without consuming the next request.
bool Socket::WaitWhileConnected(int milliseconds) const {
    using Clock = std::chrono::steady_clock;
    const bool forever = milliseconds < 0;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int slice = 50;
        if (!forever) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) {
                return true;
            }
            slice = left < slice ? static_cast<int>(left) : slice;
        }
        pollfd watch{fd_, POLLIN | POLLRDHUP, 0};
        const int ready = ::poll(&watch, 1, slice);
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready <= 0) {
            continue;
        }
        if (watch.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) {
            return false;
        }
        char probe = 0;
        const ssize_t got = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got <= 0) {
            return false;
        }
        // The client sent more (a next request): keep waiting without spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
}

void Socket::ResetOnClose() const {
    const linger reset{1, 0};
    if (::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset) != 0) {
        std::perror("publisher: SO_LINGER");
    }
}

void Socket::ShutdownWrite() const {
    if (::shutdown(fd_, SHUT_WR) != 0 && errno != ENOTCONN) {
        std::perror("publisher: shutdown");
    }
}

} // namespace publisher
