/*
 * Starts an aria2c child that seeds finished archives to peers on the loopback interface only,
 * with DHT, local peer discovery and peer exchange turned off. It takes a free port from
 * TrackerProcess::FreePort and copies each torrent into the work folder under a ".torrent" name.
 * It then hands the whole command line, working folder and log file to SpawnedProcess.
 */
#include "Aria2cSeed.h"

#include "TrackerProcess.h"

#include <string>
#include <unistd.h>

namespace publisher {

Aria2cSeed::Aria2cSeed(const std::vector<std::filesystem::path>& torrentFiles,
                       const std::filesystem::path& archives,
                       const std::filesystem::path& workFolder)
    : port_(TrackerProcess::FreePort()), log_(workFolder / "aria2c.log") {
    // The paths are made absolute because the child runs in `folder`, where relative paths would
    // resolve differently.
    const std::filesystem::path folder = std::filesystem::absolute(workFolder);
    // The concurrency limit equals the torrent count so every torrent seeds at once, and
    // stop-with-process ends the child when this process's pid goes away.
    std::vector<std::string> arguments{
        "aria2c",
        "--dir=" + std::filesystem::absolute(archives).string(),
        "--interface=127.0.0.1",
        "--listen-port=" + std::to_string(port_),
        "--enable-dht=false",
        "--enable-dht6=false",
        "--bt-enable-lpd=false",
        "--enable-peer-exchange=false",
        // Seed the files as they lie, for as long as it runs.
        "--bt-seed-unverified=true",
        "--seed-ratio=0.0",
        "--max-concurrent-downloads=" + std::to_string(torrentFiles.size()),
        "--stop-with-process=" + std::to_string(::getpid()),
        "--console-log-level=warn",
        "--summary-interval=0",
    };
    // aria2c takes a local torrent file by its ".torrent" name only.
    for (const std::filesystem::path& torrent : torrentFiles) {
        const std::filesystem::path copy =
            folder / torrent.filename().replace_extension(".torrent");
        // overwrite_existing lets a rerun in the same work folder replace copies left by an
        // earlier run.
        std::filesystem::copy_file(torrent, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        arguments.push_back(copy.string());
    }
    // The process is started only after every copy exists, since its arguments name them.
    process_ = std::make_unique<SpawnedProcess>(arguments, folder, log_, SIGTERM);
}

} // namespace publisher
