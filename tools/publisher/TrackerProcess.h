#pragma once

#include "SpawnedProcess.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace publisher {

// Debian's opentracker on 127.0.0.1, answering only the torrents on its
// whitelist; ended when the object goes (and when the thread that started it
// ends).
class TrackerProcess {
public:
    // A port on 127.0.0.1 free for both TCP and UDP right now, to name in the
    // torrents before the tracker starts.
    static std::uint16_t FreePort();
    // "http://127.0.0.1:<port>/announce".
    static std::string AnnounceUrl(std::uint16_t port);

    // Writes the info-hashes (40 hex digits each) into a whitelist in
    // `workFolder`, starts the tracker there and waits until it answers.
    // Throws std::runtime_error.
    TrackerProcess(std::uint16_t port, const std::vector<std::string>& infoHashes,
                   const std::filesystem::path& workFolder);
    ~TrackerProcess();
    TrackerProcess(const TrackerProcess&) = delete;
    TrackerProcess& operator=(const TrackerProcess&) = delete;

    std::uint16_t Port() const { return port_; }
    // How many torrents have a peer that holds them complete, by the
    // tracker's scrape; 0 when it does not answer.
    int SeededCount() const;

private:
    std::uint16_t port_ = 0;
    std::unique_ptr<SpawnedProcess> process_;
};

} // namespace publisher
