// The seeding side of the test publisher: once it is ready, the tracker
// already knows its seed of every torrent, so that a downloader's first
// announce hears of it (the next one comes only after the tracker's interval).
#include "tests/transfer/FileBytes.h"
#include "tests/transfer/ScratchFolder.h"
#include "tools/publisher/SeedService.h"
#include "tools/publisher/TrackerProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

using testing_support::PatternBytes;
using testing_support::ScratchFolder;
using testing_support::WriteBytes;

// The port of "http://127.0.0.1:PORT/announce"; 0 for another text.
std::uint16_t TrackerPort(const std::string& announceUrl) {
    const std::string prefix = "http://127.0.0.1:";
    if (announceUrl.rfind(prefix, 0) != 0) {
        return 0;
    }
    return static_cast<std::uint16_t>(std::stoul(announceUrl.substr(prefix.size())));
}

TEST(SeedServiceTest, IsReadyOnlyOnceTheTrackerKnowsTheSeedOfEveryTorrent) {
    struct Case {
        publisher::PeerTransport transport;
        int archives;
    };
    // Many archives: the session checks and announces them one after the
    // other, and the last announces reach the tracker well after the first.
    for (const Case& c :
         {Case{publisher::PeerTransport::Tcp, 40}, Case{publisher::PeerTransport::TcpAndUtp, 40},
          Case{publisher::PeerTransport::Utp, 40}}) {
        SCOPED_TRACE(static_cast<int>(c.transport));
        const ScratchFolder scratch;
        const std::filesystem::path archives = scratch / "archives";
        std::filesystem::create_directories(archives);
        for (int i = 0; i < c.archives; ++i) {
            WriteBytes((archives / ("v" + std::to_string(i) + ".pak")).string(),
                       PatternBytes(20000 + 1000 * static_cast<std::size_t>(i),
                                    static_cast<std::uint32_t>(i)));
        }
        publisher::SeedService::Options options;
        options.archives = archives;
        options.transport = c.transport;
        const publisher::SeedService service(options);

        const std::uint16_t port = TrackerPort(service.AnnounceUrl());
        ASSERT_NE(port, 0) << service.AnnounceUrl();
        EXPECT_EQ(publisher::TrackerProcess::SeededCountOn(port), c.archives);
    }
}

} // namespace
