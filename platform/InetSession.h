#pragma once

#include "platform/InetHandle.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace platform {

// What a request takes over from its internet handle when it is opened.
struct InetSessionSettings {
    std::string agent;
    std::uint32_t accessType = 0;
    std::string proxy;
    std::string proxyBypass;
    std::uint32_t connectTimeoutMs = 0;
    std::uint32_t receiveTimeoutMs = 0;
    // The stall floor: a request that receives fewer than stallFloorBytes of
    // body in stallWindowMs spent waiting on it has stalled (0: no floor).
    std::uint32_t stallWindowMs = 0;
    std::uint64_t stallFloorBytes = 0;
    // Watched while a call waits on the network; set means give up with 12017.
    const std::atomic<bool>* cancel = nullptr;
};

// The internet handle of InternetOpenA. Its settings are changed by the thread
// that owns the handle; requests copy them when they are opened.
class InetSession final : public InetHandle {
public:
    explicit InetSession(InetSessionSettings settings)
        : InetHandle(Kind::Session), settings_(std::move(settings)) {}

    const InetSessionSettings& Settings() const { return settings_; }
    InetSessionSettings& Settings() { return settings_; }

private:
    InetSessionSettings settings_;
};

} // namespace platform
