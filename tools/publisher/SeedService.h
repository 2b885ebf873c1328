#pragma once

#include "Aria2cSeed.h"
#include "SeedSession.h"
#include "TrackerProcess.h"
#include "WorkFolder.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace publisher {

// The BitTorrent side of a folder of archives on 127.0.0.1: a ".ovt" torrent
// for every archive (every regular file but torrents, ".ovt", and lists,
// ".xml"), opentracker answering for exactly those torrents, and a
// session seeding them. Everything stops when the object goes.
class SeedService {
public:
    struct Options {
        std::filesystem::path archives;
        std::filesystem::path torrents; // where the ".ovt" files go; empty: beside the archives
        std::string webSeed;            // URL of the archive folder, ending in "/"; empty: none
        bool seed = true;               // false: torrents and tracker only
        bool aria2c = false;            // seed with aria2c in place of our own session
        PeerTransport transport = PeerTransport::Tcp; // what our own session speaks
    };

    // Writes the torrents, starts the tracker and, with `seed`, waits until
    // the session (or aria2c) seeds every archive and the tracker knows it as
    // the seed of every torrent, so that a downloader's first announce
    // already hears of it. Throws std::runtime_error
    // (std::filesystem::filesystem_error for a folder).
    explicit SeedService(const Options& options);

    // Prints, one per line, and flushes:
    //   tracker http://127.0.0.1:PORT/announce
    //   seed 127.0.0.1:PORT          ("seed none" without a seeding session)
    //   torrent /absolute/path/name.ovt   (one per archive, in name order)
    //   ready
    void PrintReady(std::FILE* out) const;

    // Writes the session's error events since the last call to standard
    // error, each after "<program>: ", and lets a uTP-only session dial the
    // downloaders that came since. Called about twice a second.
    void Poll(const char* program);

private:
    void SeedWithAria2c(const std::filesystem::path& archiveFolder);
    // False when `limit` passes, or `seedEnded` says so, before the tracker's
    // scrape counts a complete peer for every torrent.
    bool WaitUntilTrackerKnowsTheSeeds(std::chrono::milliseconds limit,
                                       const std::function<bool()>& seedEnded = {}) const;

    WorkFolder work_{"seeder"}; // the tracker's whitelist and log
    std::string announceUrl_;
    std::vector<std::filesystem::path> torrentFiles_;
    std::unique_ptr<TrackerProcess> tracker_;
    std::unique_ptr<SeedSession> session_;
    std::unique_ptr<Aria2cSeed> aria2c_;
};

} // namespace publisher
