#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// What a server that stalls sends after its response: `bytes` once every
// `every`, `times` times (0: until the client or the server goes), then it
// closes the connection. Empty `bytes`: nothing, the connection held open.
struct Drip {
    std::string bytes;
    std::chrono::milliseconds every{0};
    int times = 0;
};

// A server on 127.0.0.1 (a port of its own choice) that answers every request
// with the same bytes, sent as they are given, whatever they say, and then
// closes the connection, or first goes on with a drip. For responses that no
// proper server would send.
class RawHttpServer {
public:
    explicit RawHttpServer(std::string response, std::optional<Drip> drip = std::nullopt);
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
    // Sends all of `bytes`; false when the client or the server went.
    bool Send(int connection, const std::string& bytes) const;
    // Sends the drip; returns when it is done, the client went or the server stops.
    void SendDrip(int connection) const;
    // Waits until `fd` is ready for `events` or the server stops; false when it stops.
    bool WaitFor(int fd, short events) const;

    const std::string response_;
    const std::optional<Drip> drip_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requestLines_;
    std::thread thread_;
};

} // namespace testing_support
