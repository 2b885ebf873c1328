/*
 * Starts the seeder program as a child process and blocks until it reports "ready", keeping the
 * torrent file paths it prints before that. The command line is built from Options, with
 * "--die-with-parent" so that the seeder ends with the test.
 */
#include "tests/torrent/SeederProcess.h"

#include <chrono>
#include <stdexcept>

namespace testing_support {

SeederProcess::SeederProcess(const Options& options) {
    std::vector<std::string> arguments{SEEDER_PROGRAM, "--root",         options.archives,
                                       "--torrents",   options.torrents, "--die-with-parent"};
    if (!options.webSeed.empty()) {
        arguments.push_back("--web-seed");
        arguments.push_back(options.webSeed);
    }
    // Order of precedence: "--no-seed" wins over aria2c, and the transport is passed only when our
    // own session seeds.
    if (!options.seed) {
        arguments.push_back("--no-seed");
    } else if (options.aria2c) {
        arguments.push_back("--aria2c");
    } else {
        arguments.push_back("--transport");
        arguments.push_back(options.transport);
    }
    process_ = std::make_unique<ChildProcess>(arguments);
    const std::string torrentPrefix = "torrent ";
    for (;;) {
        // Each line gets 60 seconds; a timeout or the end of output throws, and process_ is then
        // destroyed along with the unfinished object.
        const std::optional<std::string> line = process_->ReadLine(std::chrono::seconds(60));
        if (!line) {
            throw std::runtime_error("the seeder did not get ready");
        }
        if (*line == "ready") {
            return;
        }
        // A starts-with test; any other line before "ready" is skipped.
        if (line->rfind(torrentPrefix, 0) == 0) {
            torrentFiles_.push_back(line->substr(torrentPrefix.size()));
        }
    }
}

} // namespace testing_support
