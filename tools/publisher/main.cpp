// publisher: a small HTTP/1.1 server on 127.0.0.1 for tests and the demo.
//
//   publisher --root DIR [--port N] [--log FILE] [--fault "PATH SETTING..."]...
//             [--control FILE] [--seed SUBDIR [--no-seed-session]]
//             [--die-with-parent]
//
// Serves the files under DIR (GET and HEAD, single byte ranges). Port 0 (the
// default) picks a free port. The first line on standard output is the base
// URL, "http://127.0.0.1:PORT/". Every request is logged (see RequestLog.h) to
// FILE, or to standard output after the lines below. Faults (see FaultRule.h)
// come from --fault options and from the control file, which is read again for
// every request.
//
// --seed serves the archives of DIR/SUBDIR by BitTorrent as well: it writes
// their ".ovt" torrents beside them, with "http://127.0.0.1:PORT/SUBDIR/" as
// web seed, starts opentracker as their tracker and seeds them (with
// --no-seed-session: torrents and tracker only), then prints the lines of
// SeedService::PrintReady after the base URL.
//
// Runs until SIGTERM or SIGINT. --die-with-parent ends the server with the
// process that started it (tests use it, so that a crashed test leaves no
// server behind).

#include "FaultRules.h"
#include "HttpServer.h"
#include "PathCodec.h"
#include "RequestLog.h"
#include "SeedService.h"
#include "ServerContext.h"
#include "StopSignals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string root;
    unsigned long port = 0;
    std::string log;
    std::string control;
    std::vector<std::string> faults;
    std::string seed;
    bool seedSession = true;
    bool dieWithParent = false;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "publisher: %s\nusage: publisher --root DIR [--port N] [--log FILE] "
                 "[--fault \"PATH SETTING...\"]... [--control FILE] "
                 "[--seed SUBDIR [--no-seed-session]] [--die-with-parent]\n",
                 problem.c_str());
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--die-with-parent") {
            options.dieWithParent = true;
            continue;
        }
        if (option == "--no-seed-session") {
            options.seedSession = false;
            continue;
        }
        if (i + 1 >= argc) {
            Usage("missing value after " + option);
        }
        const std::string value = argv[++i];
        if (option == "--root") {
            options.root = value;
        } else if (option == "--port") {
            char* end = nullptr;
            options.port = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || options.port > 65535) {
                Usage("bad port");
            }
        } else if (option == "--log") {
            options.log = value;
        } else if (option == "--control") {
            options.control = value;
        } else if (option == "--fault") {
            options.faults.push_back(value);
        } else if (option == "--seed") {
            options.seed = value;
        } else {
            Usage("unknown option " + option);
        }
    }
    if (options.root.empty()) {
        Usage("--root is required");
    }
    if (!options.seedSession && options.seed.empty()) {
        Usage("--no-seed-session needs --seed");
    }
    return options;
}

// The folder to seed as a path under `root`, so that the web seed can name it.
std::filesystem::path SeedFolder(const std::filesystem::path& root, const std::string& seed) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(root / seed, error);
    const std::filesystem::path relative = folder.lexically_relative(root);
    if (error || !std::filesystem::is_directory(folder) || relative.empty() ||
        *relative.begin() == "..") {
        Usage("not a folder under the root: " + seed);
    }
    return relative;
}

publisher::SeedService::Options SeedOptions(const std::filesystem::path& root,
                                            const std::filesystem::path& folder, std::uint16_t port,
                                            bool session) {
    std::string webSeed = "http://127.0.0.1:" + std::to_string(port) + "/";
    if (folder != ".") {
        webSeed += publisher::EncodePercent(folder.generic_string()) + "/";
    }
    return {root / folder, {}, webSeed, session};
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t parent = ::getppid();
    const Options options = ParseOptions(argc, argv);
    const publisher::StopSignals stop; // before any thread starts
    if (options.dieWithParent &&
        (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)) {
        return 1; // the parent is already gone
    }
    try {
        std::error_code error;
        const std::filesystem::path root = std::filesystem::canonical(options.root, error);
        if (error || !std::filesystem::is_directory(root)) {
            Usage("not a folder: " + options.root);
        }
        const std::filesystem::path seedFolder =
            options.seed.empty() ? std::filesystem::path() : SeedFolder(root, options.seed);
        publisher::FaultRules faults(options.faults, options.control);
        publisher::RequestLog log(options.log);
        const publisher::ServerContext context{root, faults, log};
        publisher::HttpServer server(static_cast<std::uint16_t>(options.port), context);
        std::printf("http://127.0.0.1:%u/\n", static_cast<unsigned>(server.Port()));
        std::fflush(stdout);

        std::unique_ptr<publisher::SeedService> seeding;
        if (!seedFolder.empty()) {
            seeding = std::make_unique<publisher::SeedService>(
                SeedOptions(root, seedFolder, server.Port(), options.seedSession));
            seeding->PrintReady(stdout);
        }
        // Connections queued while the torrents were made are taken now.
        std::thread([&server] { server.Run(); }).detach();
        while (!stop.Wait(std::chrono::milliseconds(500))) {
            if (seeding) {
                seeding->Poll("publisher");
            }
        }
        seeding.reset(); // stops the tracker, which outlives us otherwise
        // Connection threads still use the server's state: end without
        // unwinding it under them.
        std::fflush(stdout);
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "publisher: %s\n", e.what());
        return 1;
    }
}
