#pragma once

#include "tests/transfer/ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The seeder program: makes the ".ovt" torrents of the archives in a folder,
// starts opentracker and, unless told not to, seeds them on 127.0.0.1 from
// its own session or from aria2c.
class SeederProcess {
public:
    struct Options {
        std::string archives; // folder of the archives
        std::string torrents; // folder that receives the ".ovt" files
        std::string webSeed;  // URL of the archive folder, ending in "/"; empty: none
        bool seed = true;
        bool aria2c = false; // seeded by aria2c, which speaks TCP alone
        // What our own seeding session speaks: "tcp", "tcp,utp" or "utp".
        std::string transport = "tcp";
    };
    explicit SeederProcess(const Options& options);

    // The ".ovt" files it wrote, in archive name order.
    const std::vector<std::string>& TorrentFiles() const { return torrentFiles_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::vector<std::string> torrentFiles_;
};

} // namespace testing_support
