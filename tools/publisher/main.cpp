// publisher: a small HTTP/1.1 server on 127.0.0.1 for tests and the demo.
//
//   publisher --root DIR [--port N] [--log FILE] [--fault "PATH SETTING..."]...
//             [--control FILE] [--die-with-parent]
//
// Serves the files under DIR (GET and HEAD, single byte ranges). Port 0 (the
// default) picks a free port. The first line on standard output is the base
// URL, "http://127.0.0.1:PORT/". Every request is logged (see RequestLog.h) to
// FILE, or to standard output after that first line. Faults (see FaultRule.h)
// come from --fault options and from the control file, which is read again for
// every request. --die-with-parent ends the server with the process that
// started it (tests use it, so that a crashed test leaves no server behind).

#include "FaultRules.h"
#include "HttpServer.h"
#include "RequestLog.h"
#include "ServerContext.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string root;
    unsigned long port = 0;
    std::string log;
    std::string control;
    std::vector<std::string> faults;
    bool dieWithParent = false;
};

[[noreturn]] void Usage(const char* problem) {
    std::fprintf(stderr,
                 "publisher: %s\nusage: publisher --root DIR [--port N] [--log FILE] "
                 "[--fault \"PATH SETTING...\"]... [--control FILE] [--die-with-parent]\n",
                 problem);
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
        if (i + 1 >= argc) {
            Usage(("missing value after " + option).c_str());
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
        } else {
            Usage(("unknown option " + option).c_str());
        }
    }
    if (options.root.empty()) {
        Usage("--root is required");
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t parent = ::getppid();
    const Options options = ParseOptions(argc, argv);
    if (options.dieWithParent &&
        (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)) {
        return 1; // the parent is already gone
    }
    try {
        std::error_code error;
        const std::filesystem::path root = std::filesystem::canonical(options.root, error);
        if (error || !std::filesystem::is_directory(root)) {
            Usage(("not a folder: " + options.root).c_str());
        }
        publisher::FaultRules faults(options.faults, options.control);
        publisher::RequestLog log(options.log);
        const publisher::ServerContext context{root, faults, log};
        publisher::HttpServer server(static_cast<std::uint16_t>(options.port), context);
        std::printf("http://127.0.0.1:%u/\n", static_cast<unsigned>(server.Port()));
        std::fflush(stdout);
        server.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "publisher: %s\n", e.what());
        return 1;
    }
}
