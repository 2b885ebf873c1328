/*
 * Blocks SIGTERM and SIGINT in the constructing thread and lets Wait take them synchronously with
 * sigtimedwait, within a time limit.
 */
#include "StopSignals.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <pthread.h>

namespace publisher {

StopSignals::StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &signals_, nullptr); error != 0) {
        errno = error;
        std::perror("blocking the stop signals");
    }
}

// A limit of 1500 ms becomes 1 s and 500,000,000 ns. A timeout or an interruption makes
// sigtimedwait return -1, which reads as false.
bool StopSignals::Wait(std::chrono::milliseconds limit) const {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    const timespec wait{static_cast<std::time_t>(seconds.count()),
                        static_cast<long>((limit - seconds).count()) * 1'000'000L};
    const int signal = ::sigtimedwait(&signals_, nullptr, &wait);
    return signal == SIGTERM || signal == SIGINT;
}

} // namespace publisher
