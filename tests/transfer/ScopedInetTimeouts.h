#pragma once

#include "platform/Inet.h"

#include <cstdint>
#include <optional>

namespace testing_support {

// Sets the HTTP layer's default connect and receive time-outs, and with
// `stallWindowMs` the window of its stall floor, for the life of the object,
// so that failures come quickly in tests.
class ScopedInetTimeouts {
public:
    ScopedInetTimeouts(std::uint32_t connectMs, std::uint32_t receiveMs,
                       std::optional<std::uint32_t> stallWindowMs = std::nullopt) {
        connect_ = Get(platform::INTERNET_OPTION_CONNECT_TIMEOUT);
        receive_ = Get(platform::INTERNET_OPTION_RECEIVE_TIMEOUT);
        stallWindow_ = Get(platform::INET_OPTION_STALL_WINDOW);
        Set(platform::INTERNET_OPTION_CONNECT_TIMEOUT, connectMs);
        Set(platform::INTERNET_OPTION_RECEIVE_TIMEOUT, receiveMs);
        Set(platform::INET_OPTION_STALL_WINDOW, stallWindowMs.value_or(stallWindow_));
    }
    ~ScopedInetTimeouts() {
        Set(platform::INTERNET_OPTION_CONNECT_TIMEOUT, connect_);
        Set(platform::INTERNET_OPTION_RECEIVE_TIMEOUT, receive_);
        Set(platform::INET_OPTION_STALL_WINDOW, stallWindow_);
    }
    ScopedInetTimeouts(const ScopedInetTimeouts&) = delete;
    ScopedInetTimeouts& operator=(const ScopedInetTimeouts&) = delete;

private:
    static std::uint32_t Get(std::uint32_t option) {
        std::uint32_t value = 0;
        std::uint32_t length = sizeof value;
        platform::InternetQueryOptionA(nullptr, option, &value, &length);
        return value;
    }
    static void Set(std::uint32_t option, std::uint32_t value) {
        platform::InternetSetOptionA(nullptr, option, &value, sizeof value);
    }

    std::uint32_t connect_ = 0;
    std::uint32_t receive_ = 0;
    std::uint32_t stallWindow_ = 0;
};

} // namespace testing_support
