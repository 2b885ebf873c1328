#pragma once

#include <chrono>
#include <csignal>

namespace publisher {

// SIGTERM and SIGINT blocked in the calling thread and in every thread it
// starts afterwards, so that they reach the program only through Wait. Make
// it before any thread starts.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // True when a stop signal came within `limit`.
    bool Wait(std::chrono::milliseconds limit) const;

private:
    sigset_t signals_{};
};

} // namespace publisher
