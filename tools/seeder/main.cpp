// seeder: serves a folder of archives by BitTorrent on 127.0.0.1.
//
//   seeder --root DIR --web-seed URL [--torrents DIR] [--no-seed]
//          [--die-with-parent]
//
// Writes "<name>.ovt" for every archive (regular file) in DIR into the
// torrents folder (DIR by default), each naming the tracker it starts and URL
// as web seed (the HTTP publisher's URL of DIR, ending in "/"). Starts
// opentracker on 127.0.0.1 with those torrents on its whitelist and, unless
// --no-seed, seeds them from a session on 127.0.0.1. Prints, one per line:
//   tracker http://127.0.0.1:PORT/announce
//   seed 127.0.0.1:PORT          ("seed none" with --no-seed)
//   torrent /absolute/path/name.ovt   (one per archive, in name order)
//   ready
// and runs until SIGTERM or SIGINT (or, with --die-with-parent, until the
// program that started it ends). Error events of the seeding session go to
// standard error.

#include "tools/publisher/SeedSession.h"
#include "tools/publisher/TorrentMaker.h"
#include "tools/publisher/TrackerProcess.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <vector>

namespace {

struct Options {
    std::string root;
    std::string torrents;
    std::string webSeed;
    bool seed = true;
    bool dieWithParent = false;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "seeder: %s\nusage: seeder --root DIR --web-seed URL [--torrents DIR] "
                 "[--no-seed] [--die-with-parent]\n",
                 problem.c_str());
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--no-seed") {
            options.seed = false;
            continue;
        }
        if (option == "--die-with-parent") {
            options.dieWithParent = true;
            continue;
        }
        if (i + 1 >= argc) {
            Usage("missing value after " + option);
        }
        const std::string value = argv[++i];
        if (option == "--root") {
            options.root = value;
        } else if (option == "--torrents") {
            options.torrents = value;
        } else if (option == "--web-seed") {
            options.webSeed = value;
        } else {
            Usage("unknown option " + option);
        }
    }
    if (options.root.empty()) {
        Usage("--root is required");
    }
    if (options.torrents.empty()) {
        options.torrents = options.root;
    }
    return options;
}

std::vector<std::filesystem::path> Archives(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> archives;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() != ".ovt") {
            archives.push_back(entry.path());
        }
    }
    std::sort(archives.begin(), archives.end());
    return archives;
}

// The tracker's whitelist and log live in a folder of their own.
class WorkFolder {
public:
    WorkFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "seeder-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a work folder");
        }
        path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

int Serve(const Options& options, const sigset_t& stopSignals) {
    const std::filesystem::path root = std::filesystem::canonical(options.root);
    std::filesystem::create_directories(options.torrents);
    const std::filesystem::path torrentFolder = std::filesystem::canonical(options.torrents);
    const WorkFolder work;

    const std::uint16_t trackerPort = publisher::TrackerProcess::FreePort();
    const std::string announceUrl = publisher::TrackerProcess::AnnounceUrl(trackerPort);
    std::vector<std::string> hashes;
    std::vector<std::filesystem::path> torrentFiles;
    for (const std::filesystem::path& archive : Archives(root)) {
        const std::filesystem::path torrentFile =
            torrentFolder / publisher::TorrentFileName(archive);
        hashes.push_back(
            publisher::MakeTorrent(archive, announceUrl, options.webSeed, torrentFile));
        torrentFiles.push_back(torrentFile);
    }
    const publisher::TrackerProcess tracker(trackerPort, hashes, work.Path());

    std::unique_ptr<publisher::SeedSession> seeding;
    if (options.seed) {
        seeding = std::make_unique<publisher::SeedSession>();
        for (const std::filesystem::path& torrentFile : torrentFiles) {
            seeding->Seed(torrentFile, root);
        }
        std::string problem;
        if (!seeding->WaitUntilSeeding(std::chrono::minutes(10), problem)) {
            throw std::runtime_error(problem);
        }
    }

    std::printf("tracker %s\n", announceUrl.c_str());
    if (seeding) {
        std::printf("seed 127.0.0.1:%u\n", static_cast<unsigned>(seeding->Port()));
    } else {
        std::printf("seed none\n");
    }
    for (const std::filesystem::path& torrentFile : torrentFiles) {
        std::printf("torrent %s\n", torrentFile.c_str());
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const timespec tick{0, 500'000'000};
    for (;;) {
        const int signal = ::sigtimedwait(&stopSignals, nullptr, &tick);
        if (signal == SIGTERM || signal == SIGINT) {
            return 0;
        }
        if (seeding) {
            for (const std::string& line : seeding->TakeErrors()) {
                std::fprintf(stderr, "seeder: %s\n", line.c_str());
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    // Blocked before any thread starts, so that only the wait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (options.dieWithParent) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    }
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return Serve(options, stopSignals);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seeder: %s\n", e.what());
        return 1;
    }
}
