#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A server on 127.0.0.1 (a port of its own choice) that answers every request
// with the same bytes, sent as they are given, whatever they say, and then
// closes the connection. For responses that no proper server would send.
class RawHttpServer {
public:
    explicit RawHttpServer(std::string response);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path) const;
    // The request line of each request so far.
    std::vector<std::string> RequestLines() const;

private:
    void Serve();
    void Answer(int connection);
    // Waits until `fd` is ready for `events` or the server stops; false when it stops.
    bool WaitFor(int fd, short events) const;

    const std::string response_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requestLines_;
    std::thread thread_;
};

} // namespace testing_support
