// A torrent batch whose torrent gets no bytes: what the worker's flags and
// the operator's requests do at the next polling pass, and how it ends.
#include "BatchWorker.h"
#include "SignalRecord.h"
#include "tests/torrent/FakeTorrent.h"
#include "tests/transfer/Polling.h"
#include "tests/worker/WorkerTestSupport.h"

#include "platform/DiskSpace.h"
#include "transfer/TorrentSession.h"
#include "worker/ReplyWait.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr qint64 kMiB = 1048576;

// Reads a setting from the shared session; while a batch runs, this call returns the batch's own
// session, so the values are its live settings.
QVariant SessionSetting(const char* name) {
    const TorrentSettingKey* key = FindTorrentSettingKey(name);
    EXPECT_NE(key, nullptr) << name;
    return GetTorrentSession(TorrentReach::LoopbackOnly)->CurrentSettings().Value(*key);
}

bool Contains(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// SetUp drops any session left over from an earlier test, so each batch builds a session with
// fresh settings.
class StalledBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseTorrentSession();
        ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("download")));
    }

    // Starts a batch of one torrent for a file of `size` bytes that no one
    // has; the running total starts at `total`.
    void Start(qint64 size = kMiB, qint64 total = 0) {
        const QString torrent = folder.FilePath(QStringLiteral("stalled.ovt"));
        testing_support::WriteFakeTorrent(torrent.toStdString(), "stalled.zip", size);
        runningTotal = total;
        worker.script = [this, torrent](BatchWorker& w) {
            result = w.DownloadTorrentList({torrent}, folder.FilePath(QStringLiteral("download")),
                                           &runningTotal);
        };
        worker.BeginPatch(QDir(folder.Path()));
    }

    // Stops the batch and waits for the worker.
    void Stop() {
        // An aborted batch must return false.
        worker.AbortAndWait();
        EXPECT_FALSE(result);
    }

    TempCurrentFolder folder;
    ReplyWait wait;
    BatchWorker worker{&wait};
    SignalRecord record{worker, wait};
    // Starts true, so a script that never finished leaves it true and Stop's check fails.
    std::atomic<bool> result{true};
    qint64 runningTotal = 0;
};

// After the abort, the last seven events must be the closing labels, progress resets and the end
// log line; the shared session is left paused.
TEST_F(StalledBatchTest, AnAbortEndsTheBatchWithoutAnErrorLineAndPausesTheSession) {
    Start();
    ASSERT_TRUE(record.WaitForPasses(2));
    Stop();

    EXPECT_TRUE(record.Values("error").empty());
    const std::vector<std::string> events = record.Events();
    const std::vector<std::string> tail(events.end() - 7, events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"label 다운로드 완료", "progress 1",
                                              "countprogress 1", "label  패치 준비중", "progress 0",
                                              "bpstext ", "log [dntrtlst] end"}));
    EXPECT_TRUE(GetTorrentSession(TorrentReach::LoopbackOnly)->IsPaused());
}

TEST_F(StalledBatchTest, TheBatchStartsWithItsLabelsAndCountsTheTorrent) {
    // 5 MiB already counted plus the 1 MiB torrent makes 6 MiB; the first count reads 0/1.
    Start(kMiB, 5 * kMiB);
    ASSERT_TRUE(record.WaitForPasses(1));
    Stop();

    const std::vector<std::string> events = record.Events();
    const std::vector<std::string> head(events.begin(), events.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{"log [dntrtlst] start", "label  다운로드 시작",
                                              "dlabel 다운로드", "progress 0", "countprogress 0"}));
    EXPECT_EQ(runningTotal, 6 * kMiB);
    EXPECT_EQ(record.Values("count").front(), "0/1");
}

// Label 0 is the start label, so label 1 comes from the first pass; either state word is accepted
// because the torrent may still be checking its file.
TEST_F(StalledBatchTest, WithoutARateTheRemainingTimeIsThePatchingTimeAlone) {
    // 600 MiB fetched by the run so far, patched at 6 MiB/s: 100 seconds.
    Start(kMiB, 599 * kMiB);
    ASSERT_TRUE(record.WaitForPasses(1));
    Stop();

    const std::string label = record.Values("label").at(1);
    EXPECT_TRUE(label == "남은시간 : 1분 40초 | stalled 다운로드중 " ||
                label == "남은시간 : 1분 40초 | stalled 파일체크중 ")
        << label;
}

// Speed-down sets limits of 10485760 (10 × 1 MiB) down and 1048576 up, and turning it off sets
// both back to 0; each switch waits two passes because it is applied at the next pass.
TEST_F(StalledBatchTest, TheSpeedSwitchIsCarriedOutAtTheNextPass) {
    Start();
    ASSERT_TRUE(record.WaitForPasses(1));
    const struct {
        bool speedDown;
        int download, upload;
    } steps[] = {{true, 10485760, 1048576}, {false, 0, 0}, {true, 10485760, 1048576}};
    for (const auto& step : steps) {
        worker.SetSpeedDown(step.speedDown);
        ASSERT_TRUE(record.WaitForPasses(2));
        EXPECT_EQ(SessionSetting("download_rate_limit"), QVariant(step.download)) << step.speedDown;
        EXPECT_EQ(SessionSetting("upload_rate_limit"), QVariant(step.upload)) << step.speedDown;
    }
    Stop();
}

// setting.ini lies in the temporary current folder; 200 and false are the preset values that the
// save wrote.
TEST_F(StalledBatchTest, SaveAndLoadRequestsAreCarriedOutAtTheNextPass) {
    // A request made before the batch is carried out by its first passes.
    worker.SetSaveTorrentSettings(true);
    Start();
    ASSERT_TRUE(record.WaitForPasses(2));
    EXPECT_FALSE(worker.IsSaveTorrentSettings());
    {
        QSettings saved(QStringLiteral("setting.ini"), QSettings::IniFormat);
        EXPECT_EQ(saved.value(QStringLiteral("torrent/connections_limit")).toInt(), 200);
        EXPECT_EQ(saved.value(QStringLiteral("torrent/ban_web_seeds")).toBool(), false);
        EXPECT_FALSE(saved.contains(QStringLiteral("torrent/read_job_every")));
    }
    EXPECT_TRUE(Contains(record.Values("log"),
                         "[trt][wrn] setting.ini: keys left out: "
                         "max_queued_disk_bytes_low_watermark, free_torrent_hashes, "
                         "explicit_read_cache, explicit_cache_interval, "
                         "optimize_hashing_for_speed, allow_reordered_disk_operations, "
                         "drop_skipped_requests, utp_dynamic_sock_buf, read_job_every"));

    {
        QFile file(QStringLiteral("setting.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The load must ignore disable_hash_checks=true and report it, apply connections_limit,
        // and report cache_size as a key without effect.
        file.write("[torrent]\nconnections_limit=77\ndisable_hash_checks=true\ncache_size=0\n");
    }
    worker.SetLoadTorrentSettings(true);
    ASSERT_TRUE(record.WaitForPasses(2));
    EXPECT_FALSE(worker.IsLoadTorrentSettings());
    EXPECT_EQ(SessionSetting("connections_limit"), QVariant(77));
    EXPECT_EQ(SessionSetting("disable_hash_checks"), QVariant(false));
    EXPECT_TRUE(Contains(record.Values("log"),
                         "[trt][wrn] setting.ini: keys left out: disable_hash_checks"));
    EXPECT_TRUE(Contains(record.Values("log"), "[trt][wrn] setting.ini: keys without effect in "
                                               "this libtorrent: cache_size"));
    Stop();
}

// While paused, the worker makes no passes for 1.5 s and the session stays paused; after Unpause,
// passes resume and the session runs again.
TEST_F(StalledBatchTest, APauseHoldsTheSessionUntilTheWorkerContinues) {
    Start();
    ASSERT_TRUE(record.WaitForPasses(1));
    worker.Pause();
    ASSERT_TRUE(testing_support::WaitUntil(
        [] { return GetTorrentSession(TorrentReach::LoopbackOnly)->IsPaused(); },
        std::chrono::seconds(10)));
    const int passes = record.Passes();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(record.Passes(), passes); // no passes while paused

    worker.Unpause();
    ASSERT_TRUE(record.WaitForPasses(1, std::chrono::seconds(10)));
    EXPECT_FALSE(GetTorrentSession(TorrentReach::LoopbackOnly)->IsPaused());
    Stop();
}

// With both views off, no info or peer texts appear; once switched on, each pass sends an info
// line ending in a newline and a peer text that holds only the rule, since no peer has the file.
TEST_F(StalledBatchTest, TheOperatorViewsGetTheirTextsOnlyWhileTheyAsk) {
    Start();
    ASSERT_TRUE(record.WaitForPasses(2));
    EXPECT_TRUE(record.Values("info").empty());
    EXPECT_TRUE(record.Values("peer").empty());

    worker.SetTorrentInfoView(true);
    worker.SetTorrentPeerView(true);
    ASSERT_TRUE(record.WaitForPasses(3));
    Stop();

    const std::vector<std::string> info = record.Values("info");
    ASSERT_FALSE(info.empty());
    EXPECT_NE(info.back().find(" down: "), std::string::npos) << info.back();
    EXPECT_EQ(info.back().back(), '\n');
    const std::vector<std::string> peers = record.Values("peer");
    ASSERT_FALSE(peers.empty());
    EXPECT_EQ(peers.back(), "----------\n"); // nobody has the file
}

// The batch keeps its own reference to the session, so a release removes only the shared one; the
// session ends only when the batch stops.
TEST_F(StalledBatchTest, AReleaseDuringABatchLeavesItsSessionRunningUntilItEnds) {
    Start();
    ASSERT_TRUE(record.WaitForPasses(2));
    const std::weak_ptr<TorrentSession> session = GetTorrentSession(TorrentReach::LoopbackOnly);
    ReleaseTorrentSession();
    EXPECT_FALSE(HasTorrentSession());
    EXPECT_FALSE(session.expired());
    // The batch goes on polling its session.
    ASSERT_TRUE(record.WaitForPasses(3));
    worker.SetSpeedDown(true);
    ASSERT_TRUE(record.WaitForPasses(2));
    Stop();
    EXPECT_TRUE(session.expired());
    EXPECT_FALSE(HasTorrentSession());
}

// 2^43 bytes is 8 TiB, and the test is skipped when the disk has that much free; the space
// question must come exactly once, with the torrent's missing bytes, and before the first "count
// 0/1" pass.
TEST_F(StalledBatchTest, TooLittleDiskSpaceIsAskedAboutOnceBeforeTheFirstPass) {
    const qint64 size = qint64(1) << 43; // 8 TiB, nothing of it on disk
    const std::optional<platform::DiskSpace> space =
        platform::DiskFreeSpace(folder.FilePath(QStringLiteral("download")));
    ASSERT_TRUE(space.has_value());
    if (space->freeBytes >= static_cast<quint64>(size))
        GTEST_SKIP() << "this disk holds 8 TiB";
    Start(size, 100 * kMiB);
    ASSERT_TRUE(record.WaitForPasses(3));
    Stop();

    // Asked for what is missing, not for the whole run's total.
    EXPECT_EQ(record.Values("disk"), std::vector<std::string>{std::to_string(size)});
    const std::vector<std::string> events = record.Events();
    const auto disk = std::find(events.begin(), events.end(), "disk " + std::to_string(size));
    const auto firstPass = std::find(events.begin(), events.end(), "count 0/1");
    EXPECT_LT(disk, firstPass);
}

} // namespace
