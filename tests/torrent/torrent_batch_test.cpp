// Torrent batches against the publisher's BitTorrent side on 127.0.0.1: the
// seeder (opentracker and a seeding session) and the HTTP publisher as web
// seed.
#include "BatchWorker.h"
#include "SignalRecord.h"
#include "tests/torrent/SeederProcess.h"
#include "tests/transfer/FileBytes.h"
#include "tests/transfer/PrivateTmpfs.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/worker/WorkerTestSupport.h"

#include "transfer/TorrentSession.h"
#include "worker/ReplyWait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

using testing_support::PatternBytes;
using testing_support::PrivateTmpfs;
using testing_support::PublisherProcess;
using testing_support::ReadBytes;
using testing_support::SeederProcess;

struct Archive {
    const char* name;
    std::size_t size;
};

// Consecutive repeats removed: "0/3 0/3 1/3" becomes "0/3 1/3".
std::vector<std::string> Distinct(std::vector<std::string> values) {
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

bool Contains(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

class TorrentBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseTorrentSession();
        EmptyFolders();
    }

    void EmptyFolders() const {
        for (const char* name : {"archives", "torrents", "download"}) {
            QDir(folder.FilePath(QLatin1String(name))).removeRecursively();
            ASSERT_TRUE(QDir(folder.Path()).mkdir(QLatin1String(name)));
        }
    }

    std::string Path(const char* name) const { return folder.FilePath(name).toStdString(); }
    QString Download(const char* name = "") const {
        return folder.FilePath(QStringLiteral("download/") + QLatin1String(name));
    }

    void WriteArchives(const std::vector<Archive>& archives) {
        std::uint32_t seed = 1;
        for (const Archive& archive : archives) {
            const std::string bytes = PatternBytes(archive.size, seed++);
            testing_support::WriteBytes(Path("archives/") + archive.name, bytes);
        }
    }

    // The HTTP publisher serving the archives, and the seeder with it as web
    // seed (or with `webSeed` in its place).
    void StartSources(bool seed = true, std::optional<std::string> webSeed = std::nullopt) {
        publisher = std::make_unique<PublisherProcess>(Path("archives"));
        seeder = std::make_unique<SeederProcess>(SeederProcess::Options{
            Path("archives"), Path("torrents"), webSeed.value_or(publisher->Url("/")), seed});
    }

    QList<QString> Torrents() const {
        QList<QString> files;
        for (const std::string& file : seeder->TorrentFiles())
            files << QString::fromStdString(file);
        return files;
    }

    // Runs one batch on the worker and waits for it.
    bool RunBatch(const QList<QString>& torrents, qint64* total) {
        return RunBatch(torrents, Download(), total);
    }
    bool RunBatch(const QList<QString>& torrents, const QString& saveFolder, qint64* total) {
        record = std::make_unique<SignalRecord>(worker, wait);
        bool result = false;
        worker.script = [&](BatchWorker& w) {
            result = w.DownloadTorrentList(torrents, saveFolder, total);
        };
        worker.BeginPatch(QDir(folder.Path()));
        EXPECT_TRUE(worker.wait(QDeadlineTimer(90000)));
        EXPECT_TRUE(HasTorrentSession());
        paused = Session()->IsPaused();
        return result;
    }

    static std::shared_ptr<TorrentSession> Session() {
        return GetTorrentSession(TorrentReach::LoopbackOnly);
    }

    bool SameAsPublished(const char* name) const {
        const std::optional<std::string> published = ReadBytes(Path("archives/") + name);
        const std::optional<std::string> downloaded = ReadBytes(Download(name).toStdString());
        return published && downloaded && *published == *downloaded;
    }

    int HttpRequestsFor(const std::string& path) const {
        const std::vector<std::string> lines = publisher->LogLines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line.rfind("GET " + path + " ", 0) == 0;
        }));
    }

    double TimeBatchFrom(const SeederProcess::Options& options);

    TempCurrentFolder folder;
    std::unique_ptr<PublisherProcess> publisher;
    std::unique_ptr<SeederProcess> seeder;
    ReplyWait wait;
    BatchWorker worker{&wait};
    std::unique_ptr<SignalRecord> record;
    bool paused = false;
};

TEST_F(TorrentBatchTest, ThreeArchivesArriveOneAfterAnother) {
    WriteArchives({{"a.zip", 3000000}, {"b.zip", 2000000}, {"c.zip", 1000000}});
    StartSources();
    qint64 total = 0;
    ASSERT_TRUE(RunBatch(Torrents(), &total));

    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        EXPECT_TRUE(SameAsPublished(name)) << name;
    EXPECT_EQ(total, 6000000);
    // The pass in which the last one finishes ends the batch without 3/3.
    EXPECT_EQ(Distinct(record->Values("count")), (std::vector<std::string>{"0/3", "1/3", "2/3"}));
    EXPECT_TRUE(record->Values("error").empty());
    EXPECT_TRUE(paused);
    EXPECT_EQ(Session()->TorrentCount(), 3);

    // Each pass names the torrent being fetched, ending with a blank; the
    // pass that puts the next one in place of a finished one names none.
    const QRegularExpression passLabel(
        QStringLiteral("^(남은시간 : [^|]+ \\| )?([abc]?) (다운로드중|파일체크중) $"));
    std::vector<std::string> names;
    const std::vector<std::string> labels = record->Values("label");
    for (std::size_t i = 1; i + 2 < labels.size(); ++i) {
        const QRegularExpressionMatch match = passLabel.match(QString::fromStdString(labels[i]));
        ASSERT_TRUE(match.hasMatch()) << i << ": " << labels[i];
        if (!match.captured(2).isEmpty())
            names.push_back(match.captured(2).toStdString());
    }
    // A small archive may finish between two passes and never be named.
    names = Distinct(names);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "a");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_EQ(labels.back(), " 패치 준비중");
    EXPECT_EQ(record->Events().back(), "log [dntrtlst] end");
}

TEST_F(TorrentBatchTest, EachSourceAloneDeliversTheArchive) {
    const struct {
        const char* what;
        bool seed;
        bool webSeed;
    } cases[] = {{"peer only", true, false}, {"web seed only", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteArchives({{"a.zip", 2500000}});
        const std::string deadWebSeed =
            "http://127.0.0.1:" + std::to_string(testing_support::ClosedPort()) + "/";
        StartSources(c.seed, c.webSeed ? std::nullopt : std::optional(deadWebSeed));
        qint64 total = 0;
        EXPECT_TRUE(RunBatch(Torrents(), &total));
        EXPECT_TRUE(SameAsPublished("a.zip"));
        if (c.webSeed) {
            EXPECT_GT(HttpRequestsFor("/a.zip"), 0);
        }
        // The next case starts from nothing.
        ReleaseTorrentSession();
        seeder.reset();
        publisher.reset();
        EmptyFolders();
    }
}

TEST_F(TorrentBatchTest, AnArchiveAlreadyOnDiskFinishesAfterItsCheck) {
    WriteArchives({{"a.zip", 2000000}});
    ASSERT_TRUE(QFile::copy(folder.FilePath("archives/a.zip"), Download("a.zip")));
    // No peer and a web seed that refuses: only the check can finish it.
    StartSources(false, "http://127.0.0.1:" + std::to_string(testing_support::ClosedPort()) + "/");
    qint64 total = 0;
    EXPECT_TRUE(RunBatch(Torrents(), &total));
    EXPECT_TRUE(SameAsPublished("a.zip"));
    EXPECT_EQ(total, 2000000);
    EXPECT_TRUE(record->Values("disk").empty()); // nothing left to write
}

TEST_F(TorrentBatchTest, ABadTorrentFileEndsTheBatchWithOneErrorLine) {
    WriteArchives({{"a.zip", 1000000}});
    StartSources();
    testing_support::WriteBytes(Path("torrents/garbage.ovt"), "this is no torrent");
    const QString good = Torrents().front();
    const QString garbage = folder.FilePath("torrents/garbage.ovt");
    const QString missing = folder.FilePath("torrents/missing.ovt");
    const struct {
        const char* what;
        QList<QString> torrents;
    } cases[] = {
        {"not a torrent", {garbage}},
        {"no such file", {missing}},
        {"after a good one", {good, garbage}},
    };
    for (const auto& c : cases) {
        qint64 total = 0;
        EXPECT_FALSE(RunBatch(c.torrents, &total)) << c.what;
        const std::vector<std::string> errors = record->Values("error");
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors.front().rfind("[trt err] - ", 0), 0u) << errors.front();
        EXPECT_GT(errors.front().size(), std::string("[trt err] - ").size()) << c.what;
        EXPECT_TRUE(Contains(record->Values("log"), "[Error] " + errors.front())) << c.what;
        // No end signals, but nothing goes on behind the worker's back.
        EXPECT_FALSE(Contains(record->Values("label"), "다운로드 완료")) << c.what;
        EXPECT_FALSE(Contains(record->Values("log"), "[dntrtlst] end")) << c.what;
        EXPECT_TRUE(paused) << c.what;
    }
}

// Files written by this process may not grow beyond `bytes` while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

// Whichever way libtorrent took the error (a failed write puts the torrent in
// upload mode, the hash of its piece then fails and stops it with the error),
// the line names the file, the operation and the reason.
TEST_F(TorrentBatchTest, ADiskErrorEndsTheBatchWithAnErrorLineNamingFileOperationAndReason) {
    // Larger than the small disk below.
    WriteArchives({{"a.zip", 6000000}});
    StartSources();
    enum class Disk { FolderInTheWay, FileSizeLimit, Small, ReadOnly };
    const struct {
        const char* what;
        Disk disk;
        // Where the archive goes, within the download folder.
        const char* saveFolder;
        const char* operation;
        const char* reason;
    } cases[] = {
        {"a folder where the archive goes", Disk::FolderInTheWay, "", "file_read",
         "Is a directory"},
        {"the disk refuses to grow it", Disk::FileSizeLimit, "", "file_write", "File too large"},
        {"a full disk", Disk::Small, "", "file_write", "No space left on device"},
        {"a folder that cannot be made", Disk::ReadOnly, "sub", "mkdir", "Read-only file system"},
        {"a file that cannot be made", Disk::ReadOnly, "", "file_open", "Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Download()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Download()));
        if (c.disk == Disk::FolderInTheWay) {
            ASSERT_TRUE(QDir().mkpath(Download("a.zip")));
        }
        // Seen by this thread and the ones it starts from now on: the
        // worker's, and the session's made in the batch.
        std::optional<PrivateTmpfs> disk;
        if (c.disk == Disk::Small || c.disk == Disk::ReadOnly) {
            disk.emplace(Download().toStdString(), 4 << 20, c.disk == Disk::ReadOnly);
            if (!disk->Problem().empty())
                GTEST_SKIP() << disk->Problem();
        }
        std::optional<FileSizeLimit> limit;
        if (c.disk == Disk::FileSizeLimit)
            limit.emplace(1000000);
        const QString saveFolder = Download(c.saveFolder);
        const QString archive = QDir(saveFolder).filePath(QStringLiteral("a.zip"));
        qint64 total = 0;
        EXPECT_FALSE(RunBatch(Torrents(), saveFolder, &total));
        limit.reset();

        const std::vector<std::string> errors = record->Values("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors.front(),
                  QStringLiteral("[trt err] - a: a.zip %1 (%2) error: %3")
                      .arg(QLatin1String(c.operation), archive, QLatin1String(c.reason))
                      .toStdString());
        EXPECT_FALSE(Contains(record->Values("log"), "[dntrtlst] end"));
        EXPECT_TRUE(paused);
        // Its threads go before the disk does.
        ReleaseTorrentSession();
    }
}

TEST_F(TorrentBatchTest, ABatchAfterOneThatFailedOnTheDiskChecksAndFetchesAgain) {
    WriteArchives({{"a.zip", 4000000}});
    StartSources();
    ASSERT_TRUE(QDir().mkpath(Download("a.zip")));
    qint64 total = 0;
    ASSERT_FALSE(RunBatch(Torrents(), &total));
    ASSERT_EQ(record->Values("error").size(), 1u);

    // The player clears the way; the session still holds the failed torrent.
    ASSERT_TRUE(QDir(Download("a.zip")).removeRecursively());
    total = 0;
    EXPECT_TRUE(RunBatch(Torrents(), &total));
    EXPECT_TRUE(record->Values("error").empty());
    EXPECT_TRUE(SameAsPublished("a.zip"));
}

TEST_F(TorrentBatchTest, BatchesShareTheSessionUntilItIsReleased) {
    WriteArchives({{"a.zip", 1500000}, {"b.zip", 1500000}, {"c.zip", 1500000}});
    StartSources();
    const QList<QString> torrents = Torrents();
    qint64 total = 0;

    ASSERT_TRUE(RunBatch({torrents[0]}, &total));
    const std::weak_ptr<TorrentSession> first = Session();
    // The second batch resumes the session the first one left paused.
    ASSERT_TRUE(RunBatch({torrents[1]}, &total));
    EXPECT_EQ(Session(), first.lock());
    EXPECT_EQ(first.lock()->TorrentCount(), 2);

    ReleaseTorrentSession();
    EXPECT_TRUE(first.expired());
    ASSERT_TRUE(RunBatch({torrents[2]}, &total));
    EXPECT_EQ(Session()->TorrentCount(), 1);

    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        EXPECT_TRUE(SameAsPublished(name)) << name;
    EXPECT_EQ(total, 4500000);
}

TEST_F(TorrentBatchTest, LoadedSettingsAndLimitsHoldUntilTheEndOfTheBatch) {
    WriteArchives({{"a.zip", 3000000}, {"b.zip", 1000000}});
    StartSources();
    {
        QFile file(QStringLiteral("setting.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One setting of the preset, one left at libtorrent's default, and
        // dialling over uTP first (as a file saved by an older build has it),
        // which the next batch must not start with.
        file.write("[torrent]\nconnections_limit=77\nnum_want=7\nenable_outgoing_utp=true\n");
    }
    const struct {
        const char* key;
        QVariant during, after;
    } expected[] = {{"connections_limit", 77, 200},
                    {"num_want", 7, 200},
                    {"enable_outgoing_utp", true, false},
                    {"download_rate_limit", 10485760, 0},
                    {"upload_rate_limit", 1048576, 0}};
    const QList<QString> torrents = Torrents();
    qint64 total = 0;

    worker.SetLoadTorrentSettings(true);
    worker.SetSpeedDown(true);
    std::vector<QVariant> during, after;
    bool first = false, second = false;
    const auto current = [&](std::vector<QVariant>& values) {
        const TorrentSettings settings = Session()->CurrentSettings();
        for (const auto& e : expected)
            values.push_back(settings.Value(*FindTorrentSettingKey(e.key)));
    };
    worker.script = [&](BatchWorker& w) {
        first = w.DownloadTorrentList({torrents[0]}, Download(), &total);
        current(during);
        w.SetSpeedDown(false);
        second = w.DownloadTorrentList({torrents[1]}, Download(), &total);
        current(after);
    };
    worker.BeginPatch(QDir(folder.Path()));
    ASSERT_TRUE(worker.wait(QDeadlineTimer(90000)));
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    ASSERT_EQ(during.size(), std::size(expected));
    ASSERT_EQ(after.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(during[i], expected[i].during) << expected[i].key;
        EXPECT_EQ(after[i], expected[i].after) << expected[i].key;
    }
}

// Three torrents from one seeder alone (no web seed), from nothing; seconds
// taken, or a negative number when the batch failed.
double TorrentBatchTest::TimeBatchFrom(const SeederProcess::Options& options) {
    ReleaseTorrentSession();
    seeder.reset();
    EmptyFolders();
    WriteArchives({{"a.zip", 2000000}, {"b.zip", 2000000}, {"c.zip", 2000000}});
    seeder = std::make_unique<SeederProcess>(options);
    qint64 total = 0;
    QElapsedTimer clock;
    clock.start();
    const bool done = RunBatch(Torrents(), &total);
    const double seconds = clock.nsecsElapsed() / 1e9;
    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        EXPECT_TRUE(SameAsPublished(name)) << name;
    return done ? seconds : -1.0;
}

// A peer without uTP (aria2c, or a seed box set up so) is dialled over TCP at
// once. Dialled over uTP first, each torrent of the batch would wait for that
// attempt to time out (3.5 s) before it turned to TCP.
TEST_F(TorrentBatchTest, APeerWithoutUtpIsReachedWithoutAWaitPerTorrent) {
    SeederProcess::Options options{Path("archives"), Path("torrents"), {}};
    options.transport = "tcp,utp";
    const double usual = TimeBatchFrom(options);
    ASSERT_GT(usual, 0.0);

    const struct {
        const char* what;
        bool aria2c;
    } cases[] = {{"aria2c", true}, {"our seeder without uTP", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options.aria2c = c.aria2c;
        options.transport = "tcp";
        const double seconds = TimeBatchFrom(options);
        ASSERT_GT(seconds, 0.0);
        // How many times as long as from the seeder speaking both.
        RecordProperty(c.what, std::to_string(seconds / usual));
        // As long as from a seeder speaking both, and 2.2 s a torrent more at
        // most: aria2c answers a new connection only about a second after it
        // accepted it, and a busy machine needs some slack; a uTP attempt
        // timing out would cost 3.5 s a torrent on top. (A bare ratio would
        // not do: that second, three times over, dwarfs the 0.4 s the batch
        // takes from our own seeder.)
        EXPECT_LT(seconds, usual + 3 * 2.2)
            << "from a seeder speaking both " << usual << " s; from this one " << seconds
            << " s: " << seconds / usual << " times as long";
    }
}

// A peer that speaks uTP alone cannot be dialled over TCP, but is still
// taken when it dials us.
TEST_F(TorrentBatchTest, APeerWithUtpAloneStillDelivers) {
    WriteArchives({{"a.zip", 1500000}, {"b.zip", 1500000}});
    SeederProcess::Options options{Path("archives"), Path("torrents"), {}};
    options.transport = "utp";
    seeder = std::make_unique<SeederProcess>(options);
    qint64 total = 0;
    EXPECT_TRUE(RunBatch(Torrents(), &total));
    for (const char* name : {"a.zip", "b.zip"})
        EXPECT_TRUE(SameAsPublished(name)) << name;
}

} // namespace
