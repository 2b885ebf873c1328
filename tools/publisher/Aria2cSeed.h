#pragma once

#include "SpawnedProcess.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace publisher {

// aria2c seeding archives on 127.0.0.1: a client we did not write, which
// speaks BitTorrent over TCP alone (no uTP). DHT, local peer discovery and
// peer exchange are off, so that its downloaders find it through the tracker
// named in the torrents. Stopped when the object goes.
class Aria2cSeed {
public:
    // Seeds the torrents, whose archives lie complete in `archives` (taken as
    // they are, without a check). Its copies of the torrents and its log go
    // into `workFolder`. Throws std::runtime_error.
    Aria2cSeed(const std::vector<std::filesystem::path>& torrentFiles,
               const std::filesystem::path& archives, const std::filesystem::path& workFolder);

    std::uint16_t Port() const { return port_; }
    bool HasEnded() { return process_->HasEnded(); }
    std::filesystem::path LogFile() const { return log_; }

private:
    std::uint16_t port_ = 0;
    std::filesystem::path log_;
    std::unique_ptr<SpawnedProcess> process_;
};

} // namespace publisher
