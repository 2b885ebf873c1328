#pragma once

#include "tests/transfer/ChildProcess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The publisher program serving `root` on 127.0.0.1 (a port of its own
// choice) with the given fault rules and, when not empty, the control file of
// further rules; it logs its requests beside the folder.
class PublisherProcess {
public:
    explicit PublisherProcess(const std::string& root, const std::vector<std::string>& faults = {},
                              const std::string& controlFile = std::string());

    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path) const;
    // The request log so far, one entry per request.
    std::vector<std::string> LogLines() const;

private:
    std::string logPath_;
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on.
std::uint16_t ClosedPort();

} // namespace testing_support
