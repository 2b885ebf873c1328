// The publisher's torrent files: plain v1 torrents naming the tracker and the
// web seed, written under the name the launcher fetches them by.
#include "tests/transfer/FileBytes.h"
#include "tests/transfer/ScratchFolder.h"
#include "tools/publisher/TorrentMaker.h"

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/torrent_info.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Both cases write the same output path in turn; an empty web-seed string must leave the torrent
// with no web seed at all, not with an empty one.
TEST(TorrentMakerTest, WritesAPlainTorrentWithTrackerAndWebSeed) {
    const testing_support::ScratchFolder folder;
    testing_support::WriteBytes(folder / "patch_1.0.0.2.zip",
                                testing_support::PatternBytes(300000, 7));
    const struct {
        const char* webSeed;
        std::size_t webSeeds;
    } cases[] = {{"http://127.0.0.1:2/patches/", 1}, {"", 0}};
    for (const auto& c : cases) {
        const std::string hash =
            publisher::MakeTorrent(folder / "patch_1.0.0.2.zip", "http://127.0.0.1:1/announce",
                                   c.webSeed, folder / "patch_1.0.0.2.ovt");

        // The file written to disk is read back through libtorrent, so these checks cover what a
        // client would load, not what MakeTorrent returns.
        const lt::torrent_info info(folder / "patch_1.0.0.2.ovt");
        EXPECT_TRUE(info.info_hashes().has_v1());
        EXPECT_FALSE(info.info_hashes().has_v2());
        // Streaming libtorrent's SHA-1 hash gives 40 hex characters, and the returned string must
        // match it exactly.
        std::ostringstream v1;
        v1 << info.info_hashes().v1;
        EXPECT_EQ(hash, v1.str());
        EXPECT_EQ(hash.size(), 40u);
        EXPECT_EQ(info.name(), "patch_1.0.0.2.zip");
        EXPECT_EQ(info.num_files(), 1);
        EXPECT_EQ(info.total_size(), 300000);
        ASSERT_EQ(info.trackers().size(), 1u);
        EXPECT_EQ(info.trackers().front().url, "http://127.0.0.1:1/announce");
        ASSERT_EQ(info.web_seeds().size(), c.webSeeds);
        if (c.webSeeds > 0) {
            EXPECT_EQ(info.web_seeds().front().url, c.webSeed);
        }
    }
}

// Only the last extension is dropped, so "patch_1.0.0.2.zip" keeps its inner dots; folders in the
// path are dropped; a name without a dot only gains ".ovt".
TEST(TorrentMakerTest, NamesTheTorrentAfterTheArchiveWithoutItsLastExtension) {
    const struct {
        const char* archive;
        const char* torrent;
    } cases[] = {{"a.zip", "a.ovt"},
                 {"patch_1.0.0.2.zip", "patch_1.0.0.2.ovt"},
                 {"/srv/files/data.pak", "data.ovt"},
                 {"noextension", "noextension.ovt"}};
    for (const auto& c : cases)
        EXPECT_EQ(publisher::TorrentFileName(c.archive), c.torrent) << c.archive;
}

} // namespace
