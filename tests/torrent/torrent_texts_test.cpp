// The operator views' texts: one status line per torrent, peer lines per peer.
#include "transfer/TorrentPeerLines.h"
#include "transfer/TorrentStatusLine.h"
#include "worker/TransferTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct StatusCase {
    const char* what;
    TorrentStatusRow row;
    const char* line;
};

// Sets only the three fields that choose the state text; every other field keeps its default.
TorrentStatusRow Row(bool paused, bool autoManaged, int state) {
    TorrentStatusRow row;
    row.paused = paused;
    row.autoManaged = autoManaged;
    row.state = state;
    return row;
}

// Not paused and not auto-managed gives "[F]"; seed rank 255 prints as hex "ff"; needSaveResume
// adds the trailing "S". Amounts keep three digits: 1500 → "1.50kB/s", 999999 → "999.kB/s". Zero
// amounts are left blank. In the queued row the swarm shows 7 − 3 = 4 downloaders and 3 seeds.
TEST(TorrentStatusLineTest, WritesEveryFieldInItsPlace) {
    TorrentStatusRow forced = Row(false, false, 3);
    forced.downloadRate = 1500;
    forced.totalDownload = 2000000;
    forced.numIncomplete = 2;
    forced.numComplete = 5;
    forced.upBandwidthQueue = 1;
    forced.downBandwidthQueue = 2;
    forced.allTimeDownload = 2000000;
    forced.seedRank = 255;
    forced.needSaveResume = true;

    // Without tracker counts the swarm comes from the peer list.
    TorrentStatusRow queued = Row(true, true, 3);
    queued.listPeers = 7;
    queued.listSeeds = 3;
    queued.uploadRate = 999999;
    queued.totalUpload = 1000000;
    queued.allTimeUpload = 123456;

    TorrentStatusRow paused = Row(true, false, 5);
    paused.numIncomplete = 0;
    paused.numComplete = 0;

    const StatusCase cases[] = {
        {"forced download", forced,
         "[F] downloading   down: 1.50kB/s (2.00MB) up:          (      ) swarm:    2:   5  bw "
         "queue: (1|2) all-time (Rx: 2.00MB Tx:       ) seed rank: ff S\n"},
        {"queued", queued,
         "queued        down:          (      ) up: 999.kB/s (1.00MB) swarm:    4:   3  bw "
         "queue: (0|0) all-time (Rx:        Tx: 123.kB) seed rank: 0  \n"},
        {"paused by hand", paused,
         "paused        down:          (      ) up:          (      ) swarm:    0:   0  bw "
         "queue: (0|0) all-time (Rx:        Tx:       ) seed rank: 0  \n"},
    };
    for (const StatusCase& c : cases) {
        EXPECT_EQ(TorrentStatusLine(c.row).toStdString(), c.line) << c.what;
    }
}

// States 0 to 7 each have a fixed-width name; state 8 is outside that range and gives blanks.
TEST(TorrentStatusLineTest, NamesTheStateOfARunningTorrent) {
    const struct {
        int state;
        const char* start;
    } cases[] = {
        {0, "checking (q) "}, {1, "checking     "}, {2, "dl metadata  "},
        {3, "downloading  "}, {4, "finished     "}, {5, "seeding      "},
        {6, "allocating   "}, {7, "checking (r) "}, {8, "              down:"},
    };
    for (const auto& c : cases) {
        const std::string line = TorrentStatusLine(Row(false, true, c.state)).toStdString();
        EXPECT_EQ(line.rfind(c.start, 0), 0u) << c.state << ": " << line;
    }
}

TEST(TorrentPeerLinesTest, WritesTwoLinesPerPeerAfterARule) {
    const std::vector<TorrentPeerRow> peers = {
        {TorrentPeerKind::Standard, "127.0.0.1", 2048, 0, PeerFromTracker | PeerFromIncoming, 12},
        {TorrentPeerKind::WebSeed, "127.0.0.1", 1572864, 0, 0, 0},
        {TorrentPeerKind::Utp, "10.0.0.2", 500, 100,
         PeerFromDht | PeerFromPex | PeerFromLsd | PeerFromResumeData, 3},
        {TorrentPeerKind::HttpSeed, "::1", 0, 0, 0, 1},
        {TorrentPeerKind::Unknown, "10.0.0.3", 0, 0, 0, 0},
    };
    const QString expected =
        QStringLiteral("----------\n"
                       "standard_bittorrent[127.0.0.1](2.0 kB/s 0.0 bytes/sec) tracker incoming \n"
                       "pieces:12\n"
                       "web_seed[127.0.0.1](1.5 MB/s 0.0 bytes/sec) \n"
                       "pieces:0\n"
                       "bittorrent_utp[10.0.0.2](500.0 bytes/sec 100.0 bytes/sec) dht pex lsd \n"
                       "pieces:3\n"
                       "http_seed[::1](0.0 bytes/sec 0.0 bytes/sec) \n"
                       "pieces:1\n"
                       "[10.0.0.3](0.0 bytes/sec 0.0 bytes/sec) \n"
                       "pieces:0\n");
    EXPECT_EQ(TorrentPeerLines(peers, BpsText), expected);
}

// With no peers, only the rule line is written.
TEST(TorrentPeerLinesTest, ATorrentWithoutPeersGivesTheRuleAlone) {
    EXPECT_EQ(TorrentPeerLines({}, BpsText), QStringLiteral("----------\n"));
}

} // namespace
