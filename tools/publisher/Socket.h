#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace publisher {

// An open socket, closed when the object goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket();
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Fd() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

    // False when the peer is gone or the send failed.
    bool SendAll(const void* data, std::size_t size) const;
    bool SendFile(int fileFd, std::uint64_t offset, std::uint64_t count) const;
    // recv(); 0 when the peer closed, -1 on failure.
    ssize_t Receive(void* buffer, std::size_t size) const;
    // Sleeps up to `milliseconds` (negative: until the peer goes). False when the
    // peer closed or reset the connection meanwhile.
    bool WaitWhileConnected(int milliseconds) const;
    // The next close sends a reset (RST) instead of an orderly end.
    void ResetOnClose() const;
    void ShutdownWrite() const;

private:
    int fd_ = -1;
};

} // namespace publisher
