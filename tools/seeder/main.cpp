// seeder: serves a folder of archives by BitTorrent on 127.0.0.1.
//
//   seeder --root DIR [--web-seed URL] [--torrents DIR] [--no-seed | --aria2c]
//          [--transport tcp|tcp,utp|utp] [--die-with-parent]
//
// Writes "<name>.ovt" for every archive in DIR into the torrents folder (DIR
// by default), each naming the tracker it starts and URL as web seed (the
// HTTP publisher's URL of DIR, ending in "/"). Starts opentracker on
// 127.0.0.1 with those torrents on its whitelist and, unless --no-seed, seeds
// them from a session on 127.0.0.1 that speaks TCP alone, or what --transport
// names (a uTP-only session dials its downloaders itself), or with --aria2c
// from the aria2c program, which speaks TCP alone. Without --web-seed the
// torrents name none. Once the tracker knows the seed of every torrent (so
// that a downloader's first announce hears of it), prints the lines of
// SeedService::PrintReady and runs until SIGTERM or SIGINT (or, with
// --die-with-parent, until the program that started it ends). Error events of
// the seeding session go to standard error.

#include "tools/publisher/SeedService.h"
#include "tools/publisher/StopSignals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

struct Options {
    publisher::SeedService::Options service;
    bool dieWithParent = false;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "seeder: %s\nusage: seeder --root DIR [--web-seed URL] [--torrents DIR] "
                 "[--no-seed | --aria2c] [--transport tcp|tcp,utp|utp] [--die-with-parent]\n",
                 problem.c_str());
    std::exit(2);
}

publisher::PeerTransport Transport(const std::string& value) {
    if (value == "tcp") {
        return publisher::PeerTransport::Tcp;
    }
    if (value == "tcp,utp") {
        return publisher::PeerTransport::TcpAndUtp;
    }
    if (value == "utp") {
        return publisher::PeerTransport::Utp;
    }
    Usage("--transport takes tcp, tcp,utp or utp");
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--no-seed") {
            options.service.seed = false;
            continue;
        }
        if (option == "--aria2c") {
            options.service.aria2c = true;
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
            options.service.archives = value;
        } else if (option == "--torrents") {
            options.service.torrents = value;
        } else if (option == "--web-seed") {
            options.service.webSeed = value;
        } else if (option == "--transport") {
            options.service.transport = Transport(value);
        } else {
            Usage("unknown option " + option);
        }
    }
    if (options.service.archives.empty()) {
        Usage("--root is required");
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const pid_t parent = ::getppid();
    const Options options = ParseOptions(argc, argv);
    const publisher::StopSignals stop; // before any thread starts
    if (options.dieWithParent &&
        (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)) {
        return 1; // the parent is already gone
    }
    std::signal(SIGPIPE, SIG_IGN);
    try {
        publisher::SeedService service(options.service);
        service.PrintReady(stdout);
        while (!stop.Wait(std::chrono::milliseconds(500))) {
            service.Poll("seeder");
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seeder: %s\n", e.what());
        return 1;
    }
}
