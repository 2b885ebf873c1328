#pragma once

#include "platform/Inet.h"

#include <cstdint>

namespace testing_support {

// Sets the HTTP layer's default connect and receive time-outs for the life of
// the object, so that failures come quickly in tests.
class ScopedInetTimeouts {
public:
    ScopedInetTimeouts(std::uint32_t connectMs, std::uint32_t receiveMs) {
        std::uint32_t length = sizeof connect_;
        platform::InternetQueryOptionA(nullptr, platform::INTERNET_OPTION_CONNECT_TIMEOUT,
                                       &connect_, &length);
        length = sizeof receive_;
        platform::InternetQueryOptionA(nullptr, platform::INTERNET_OPTION_RECEIVE_TIMEOUT,
                                       &receive_, &length);
        Set(connectMs, receiveMs);
    }
    ~ScopedInetTimeouts() { Set(connect_, receive_); }
    ScopedInetTimeouts(const ScopedInetTimeouts&) = delete;
    ScopedInetTimeouts& operator=(const ScopedInetTimeouts&) = delete;

private:
    static void Set(std::uint32_t connectMs, std::uint32_t receiveMs) {
        platform::InternetSetOptionA(nullptr, platform::INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs,
                                     sizeof connectMs);
        platform::InternetSetOptionA(nullptr, platform::INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs,
                                     sizeof receiveMs);
    }

    std::uint32_t connect_ = 0;
    std::uint32_t receive_ = 0;
};

} // namespace testing_support
