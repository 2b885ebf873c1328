#pragma once

#include "FaultRules.h"
#include "RequestLog.h"

#include <filesystem>

namespace publisher {

// What every connection shares; lives as long as the server.
struct ServerContext {
    std::filesystem::path root; // canonical
    FaultRules& faults;
    RequestLog& log;
};

} // namespace publisher
