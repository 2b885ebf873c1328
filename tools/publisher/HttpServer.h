#pragma once

#include "ServerContext.h"
#include "Socket.h"

#include <cstdint>

namespace publisher {

// Listens on 127.0.0.1 and serves each connection on a thread of its own.
class HttpServer {
public:
    // Port 0 picks a free port. Throws std::runtime_error when it cannot listen.
    HttpServer(std::uint16_t port, const ServerContext& context);

    std::uint16_t Port() const { return port_; }
    // Accepts connections until the process ends.
    [[noreturn]] void Run();

private:
    Socket listener_;
    std::uint16_t port_ = 0;
    const ServerContext& context_;
};

} // namespace publisher
