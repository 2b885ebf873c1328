/*
 * Builds three stalling responses from two fixed preambles, pairing each with a drip repeated
 * every `every`.
 */
#include "tests/transfer/StallingResponses.h"

namespace testing_support {

namespace {

// Declares a million-byte body, far more than any of the cases sends.
constexpr char kHeaders[] = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Length: 1000000\r\n\r\n";
constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

} // namespace

std::vector<StallingResponse> StallingResponses(std::chrono::milliseconds every) {
    return {
        {"a body one byte at a time", kHeaders, Drip{"#", every}, true},
        {"100 Continue after 100 Continue", kContinue, Drip{kContinue, every}, false},
        {"silence after part of a body", kHeaders + std::string(1000, '#'), Drip{"", every}, true},
    };
}

} // namespace testing_support
