// The publisher serving a folder of archives by BitTorrent beside HTTP: the
// torrents it writes beside the archives name its own URL as web seed, its
// tracker and seeding session answer, and plain downloads still work.
#include "tests/transfer/ChildProcess.h"
#include "tests/transfer/FileBytes.h"
#include "tests/transfer/ScratchFolder.h"

#include "platform/Inet.h"

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/torrent_info.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::ChildProcess;
using testing_support::PatternBytes;
using testing_support::ScratchFolder;
using testing_support::WriteBytes;

// How long each line of a child's output is waited for.
constexpr auto kLineLimit = std::chrono::seconds(60);

bool Accepts(unsigned long port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return connected;
}

// The body of a GET of `url`; nullopt unless the status is 200.
std::optional<std::string> Get(const std::string& url) {
    using namespace platform;
    const InetHandlePtr internet(
        InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    // Redirects are not followed, so a redirect answer counts as a status other than 200.
    const InetHandlePtr request(InternetOpenUrlA(internet.get(), url.c_str(), nullptr, 0,
                                                 INTERNET_FLAG_NO_AUTO_REDIRECT, 0));
    std::uint32_t status = 0;
    std::uint32_t length = sizeof status;
    if (!request ||
        !HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                        &length, nullptr) ||
        status != 200) {
        return std::nullopt;
    }
    std::string body;
    char chunk[65536];
    std::uint32_t got = 0;
    // Reads until a zero-byte read or a failed read; a failure partway returns the bytes read so
    // far.
    while (InternetReadFile(request.get(), chunk, sizeof chunk, &got) && got > 0) {
        body.append(chunk, got);
    }
    return body;
}

// The number after `prefix` in `line`, up to the next non-digit; 0 when the
// line does not start with it.
unsigned long NumberAfter(const std::string& line, const std::string& prefix) {
    if (line.rfind(prefix, 0) != 0) {
        return 0;
    }
    return std::strtoul(line.c_str() + prefix.size(), nullptr, 10);
}

class PublisherSeedTest : public ::testing::Test {
protected:
    // Two archives and a version list in `folder` under the served root.
    void MakeArchives(const std::string& folder) {
        const std::filesystem::path path = root_ / folder;
        std::filesystem::create_directories(path / "old");
        WriteBytes(path / "patch_1.0.0.2.zip", archive_);
        WriteBytes(path / "data.pak", PatternBytes(100000, 2));
        WriteBytes(path / "versionlist.xml", "<versionlist/>");
    }

    const ScratchFolder scratch_;
    const std::filesystem::path root_ = scratch_ / "served";
    // Kept so that the HTTP download can be compared byte for byte.
    const std::string archive_ = PatternBytes(300000, 1);
};

TEST_F(PublisherSeedTest, SeedsAFolderWithItsOwnUrlAsWebSeedAndStillServesFiles) {
    // The second folder has a space, so its web seed URL must be percent-encoded, and it runs
    // without the seeding session.
    const struct {
        const char* folder;
        const char* urlPath; // of the folder, as the web seed names it
        bool session;
    } cases[] = {{"version", "/version/", true}, {"next version", "/next%20version/", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        MakeArchives(c.folder);
        std::vector<std::string> arguments{PUBLISHER_PROGRAM, "--root", root_.string(),
                                           "--seed",          c.folder, "--die-with-parent"};
        if (!c.session) {
            arguments.push_back("--no-seed-session");
        }
        ChildProcess publisher(arguments);

        // The first line is the HTTP base URL; a missing or different line gives port 0 and fails
        // the assertion.
        const std::string base = publisher.ReadLine(kLineLimit).value_or("");
        const unsigned long port = NumberAfter(base, "http://127.0.0.1:");
        ASSERT_NE(port, 0u) << base;
        std::vector<std::string> lines;
        // Collects lines until "ready", a timeout or the end of output.
        for (std::optional<std::string> line; (line = publisher.ReadLine(kLineLimit));) {
            lines.push_back(*line);
            if (*line == "ready") {
                break;
            }
        }
        // The expected torrent lines use the canonical path, so the publisher must print fully
        // resolved paths.
        const std::filesystem::path folder = std::filesystem::canonical(root_ / c.folder);
        const std::vector<std::string> torrentLines{"torrent " + (folder / "data.ovt").string(),
                                                    "torrent " +
                                                        (folder / "patch_1.0.0.2.ovt").string()};
        // Expected order: tracker, seed, the two torrents in name order (data before patch), then
        // "ready".
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end() - 1), torrentLines);
        EXPECT_EQ(lines.back(), "ready");
        const unsigned long trackerPort = NumberAfter(lines[0], "tracker http://127.0.0.1:");
        // The announce URL is the rest of the tracker line, and it must end in "/announce" on the
        // tracker's port.
        const std::string announceUrl = lines[0].substr(std::string("tracker ").size());
        EXPECT_EQ(announceUrl, "http://127.0.0.1:" + std::to_string(trackerPort) + "/announce");
        EXPECT_TRUE(Accepts(trackerPort));
        if (c.session) {
            const unsigned long seedPort = NumberAfter(lines[1], "seed 127.0.0.1:");
            EXPECT_NE(seedPort, 0u) << lines[1];
            EXPECT_TRUE(Accepts(seedPort));
        } else {
            EXPECT_EQ(lines[1], "seed none");
        }
        // Neither the version list nor a subfolder may be made into a torrent.
        EXPECT_FALSE(std::filesystem::exists(folder / "versionlist.ovt"));
        EXPECT_FALSE(std::filesystem::exists(folder / "old.ovt"));

        // The web seed is the publisher's HTTP base plus the folder's URL path, so each torrent
        // points back at this server.
        const std::string webSeed = "http://127.0.0.1:" + std::to_string(port) + c.urlPath;
        for (const char* name : {"data.ovt", "patch_1.0.0.2.ovt"}) {
            const lt::torrent_info info((folder / name).string());
            ASSERT_EQ(info.web_seeds().size(), 1u) << name;
            EXPECT_EQ(info.web_seeds().front().url, webSeed) << name;
            ASSERT_EQ(info.trackers().size(), 1u) << name;
            EXPECT_EQ(info.trackers().front().url, announceUrl) << name;
        }
        // Plain HTTP still serves both a torrented archive and a file that has no torrent.
        EXPECT_EQ(Get(webSeed + "patch_1.0.0.2.zip"), archive_);
        EXPECT_EQ(Get(webSeed + "versionlist.xml"), "<versionlist/>");
    }
}

TEST_F(PublisherSeedTest, RefusesToSeedAFolderOutsideItsRoot) {
    MakeArchives("version");
    WriteBytes(scratch_ / "outside.zip", "not to be seeded");
    // A parent folder, a path that climbs out through "..", a file rather than a folder, and a
    // missing folder: each must end the publisher before it prints any line.
    for (const char* folder : {"..", "../served/../..", "version/data.pak", "missing"}) {
        ChildProcess publisher(
            {PUBLISHER_PROGRAM, "--root", root_.string(), "--seed", folder, "--die-with-parent"});
        EXPECT_EQ(publisher.ReadLine(kLineLimit), std::nullopt) << folder;
    }
    // Nothing may be written outside the root, nor beside the archives in the root.
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "outside.ovt"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "version" / "data.ovt"));
}

} // namespace
