#pragma once

// A loopback port that refuses connections for as long as this object lives:
// the socket is bound but never listens, so nobody else can take the port.

#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

class ClosedPort {
public:
    ClosedPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }

    int port() const { return port_; }
    std::string baseAddress() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    platform::UniqueFd socket_;
    int port_ = 0;
};
