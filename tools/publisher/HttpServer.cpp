/*
 * Opens a listening TCP socket on the loopback address and runs an endless accept loop. Each
 * accepted socket goes to a Connection on a detached thread. Setup failures throw with the errno
 * text; accept failures are reported and the loop goes on.
 */
#include "HttpServer.h"

#include "Connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>

namespace publisher {
namespace {

std::runtime_error SystemError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

HttpServer::HttpServer(std::uint16_t port, const ServerContext& context)
    : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), context_(context) {
    if (!listener_.Valid()) {
        throw SystemError("socket");
    }
    const int yes = 1;
    // SO_REUSEADDR lets a restarted server bind the same port while old connections linger in
    // TIME_WAIT.
    if (::setsockopt(listener_.Fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) {
        throw SystemError("SO_REUSEADDR");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // never reachable from outside
    if (::bind(listener_.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw SystemError("bind");
    }
    if (::listen(listener_.Fd(), 128) != 0) {
        throw SystemError("listen");
    }
    // Reads back the bound address so that Port() reports the real port when 0 was asked for.
    socklen_t length = sizeof address;
    if (::getsockname(listener_.Fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw SystemError("getsockname");
    }
    port_ = ntohs(address.sin_port);
}

void HttpServer::Run() {
    for (;;) {
        Socket client(::accept4(listener_.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.Valid()) {
            // EINTR and ECONNABORTED are retried at once. Other errors, such as running out of
            // descriptors, are printed and followed by a pause so the loop does not spin.
            if (errno != EINTR && errno != ECONNABORTED) {
                std::perror("publisher: accept");
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            continue;
        }
        // The context outlives every connection: Run never returns.
        std::thread([socket = std::move(client), this]() mutable {
            // The lambda is mutable so the captured socket can be moved again into the Connection.
            Connection(std::move(socket), context_).Serve();
        }).detach();
    }
}

} // namespace publisher
