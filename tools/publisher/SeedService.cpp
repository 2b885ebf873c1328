/*
 * Builds a seeding setup. Every archive in a folder gets a torrent file, and a tracker process is
 * started that knows all their hashes. Optionally a seeder, either a SeedSession or aria2c, is
 * started, and setup waits until the tracker has heard it for every torrent. The constructor does
 * all of this in order and throws when a step fails or times out. PrintReady then reports the
 * tracker URL, the seed port and the torrent paths, and Poll drives a SeedSession each time it is
 * called.
 */
#include "SeedService.h"

#include "TorrentMaker.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace publisher {

namespace {

constexpr auto kCheckLimit = std::chrono::minutes(10);
// How long a seed may take to be heard by the tracker (aria2c starts first).
constexpr auto kAnnounceLimit = std::chrono::seconds(30);

// The regular files of the folder other than torrents and lists (a
// "versionlist.xml" lives beside the archives), in name order.
std::vector<std::filesystem::path> Archives(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> archives;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::filesystem::path extension = entry.path().extension();
        if (entry.is_regular_file() && extension != ".ovt" && extension != ".xml") {
            archives.push_back(entry.path());
        }
    }
    // Sorted so that torrents, hashes and printed lines come in the same order on every run.
    std::sort(archives.begin(), archives.end());
    return archives;
}

} // namespace

SeedService::SeedService(const Options& options) {
    const std::filesystem::path archiveFolder = std::filesystem::canonical(options.archives);
    const std::filesystem::path torrentsOption =
        options.torrents.empty() ? archiveFolder : options.torrents;
    // The torrent folder is created before canonical is called, because canonical needs an
    // existing path.
    std::filesystem::create_directories(torrentsOption);
    const std::filesystem::path torrentFolder = std::filesystem::canonical(torrentsOption);

    // The port is chosen before any torrent is made, because the announce URL built from it is
    // written into each torrent.
    const std::uint16_t trackerPort = TrackerProcess::FreePort();
    announceUrl_ = TrackerProcess::AnnounceUrl(trackerPort);
    std::vector<std::string> hashes;
    for (const std::filesystem::path& archive : Archives(archiveFolder)) {
        const std::filesystem::path torrentFile = torrentFolder / TorrentFileName(archive);
        hashes.push_back(MakeTorrent(archive, announceUrl_, options.webSeed, torrentFile));
        torrentFiles_.push_back(torrentFile);
    }
    // The tracker starts only after all torrents exist, with their hashes in archive order.
    tracker_ = std::make_unique<TrackerProcess>(trackerPort, hashes, work_.Path());

    // Without seeding, the service is just the torrents and the tracker.
    if (!options.seed) {
        return;
    }
    if (options.aria2c) {
        SeedWithAria2c(archiveFolder);
        return;
    }
    session_ = std::make_unique<SeedSession>(options.transport);
    for (const std::filesystem::path& torrentFile : torrentFiles_) {
        session_->Seed(torrentFile, archiveFolder);
    }
    std::string problem;
    if (!session_->WaitUntilSeeding(kCheckLimit, problem)) {
        throw std::runtime_error(problem);
    }
    // The session announces each torrent once it is checked, and not again
    // for the tracker's whole interval; a downloader that asked the tracker
    // before that announce arrived would hear of no seed for that long.
    if (!WaitUntilTrackerKnowsTheSeeds(kAnnounceLimit)) {
        throw std::runtime_error("the seeding session did not announce its torrents to the "
                                 "tracker; see " +
                                 (work_.Path() / "tracker.log").string());
    }
}

bool SeedService::WaitUntilTrackerKnowsTheSeeds(std::chrono::milliseconds limit,
                                                const std::function<bool()>& seedEnded) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Polls every 20 ms until the tracker counts a seed for each torrent; with three torrents, it
    // waits for SeededCount() to reach 3. A seedEnded callback that returns true ends the wait
    // early as a failure.
    while (tracker_->SeededCount() < static_cast<int>(torrentFiles_.size())) {
        if (seedEnded && seedEnded()) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void SeedService::SeedWithAria2c(const std::filesystem::path& archiveFolder) {
    aria2c_ = std::make_unique<Aria2cSeed>(torrentFiles_, archiveFolder, work_.Path());
    // aria2c announces every torrent at its start, the same way.
    if (!WaitUntilTrackerKnowsTheSeeds(kAnnounceLimit, [this] { return aria2c_->HasEnded(); })) {
        // HasEnded tells a seeder that died at its start apart from one that is still running but
        // silent.
        throw std::runtime_error((aria2c_->HasEnded()
                                      ? "aria2c ended at its start; see "
                                      : "aria2c did not announce its torrents; see ") +
                                 aria2c_->LogFile().string());
    }
}

void SeedService::PrintReady(std::FILE* out) const {
    std::fprintf(out, "tracker %s\n", announceUrl_.c_str());
    if (session_) {
        std::fprintf(out, "seed 127.0.0.1:%u\n", static_cast<unsigned>(session_->Port()));
    } else if (aria2c_) {
        std::fprintf(out, "seed 127.0.0.1:%u\n", static_cast<unsigned>(aria2c_->Port()));
    } else {
        std::fprintf(out, "seed none\n");
    }
    for (const std::filesystem::path& torrentFile : torrentFiles_) {
        std::fprintf(out, "torrent %s\n", torrentFile.c_str());
    }
    // The final "ready" line and the flush let a process reading this stream know that setup is
    // complete.
    std::fprintf(out, "ready\n");
    std::fflush(out);
}

void SeedService::Poll(const char* program) {
    // With aria2c or without a seed there is nothing to drive.
    if (!session_) {
        return;
    }
    session_->DialNewPeers();
    for (const std::string& line : session_->TakeErrors()) {
        std::fprintf(stderr, "%s: %s\n", program, line.c_str());
    }
}

} // namespace publisher
