#pragma once

#include "tests/transfer/RawHttpServer.h"

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

// A response that stalls: `response`, then `drip` for as long as the client stays.
struct StallingResponse {
    std::string name;
    std::string response;
    Drip drip;
    bool headersComplete; // the final response headers come before the stall
};

// Responses to a GET that never end and bring next to nothing, each step
// `every` apart: a body of a million bytes sent one byte at a time, an
// interim response (100 Continue) at a time with no final one, and silence
// after the first thousand bytes of a body.
std::vector<StallingResponse> StallingResponses(std::chrono::milliseconds every);

} // namespace testing_support
