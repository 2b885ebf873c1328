#pragma once

#include "Aria2cSeed.h"
#include "SeedSession.h"
#include "TrackerProcess.h"
#include "WorkFolder.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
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
    // the session has checked every archive and seeds it (with `aria2c`,
    // until the tracker knows aria2c as the seed of every torrent). Throws
    // std::runtime_error (std::filesystem::filesystem_error for a folder).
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

    WorkFolder work_{"seeder"}; // the tracker's whitelist and log
    std::string announceUrl_;
    std::vector<std::filesystem::path> torrentFiles_;
    std::unique_ptr<TrackerProcess> tracker_;
    std::unique_ptr<SeedSession> session_;
    std::unique_ptr<Aria2cSeed> aria2c_;
};

} // namespace publisher
