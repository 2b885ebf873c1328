// The worker's download step against the publisher on 127.0.0.1: skip,
// resume from a resume tail, retries, the check of a known CRC, abort, and a
// target that another program holds.
#include "LockHolder.h"
#include "WorkerTestSupport.h"

#include "platform/LauncherFileListBound.h"
#include "tests/transfer/FileBytes.h"
#include "tests/transfer/FramingResponses.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/transfer/RawHttpServer.h"
#include "tests/transfer/ScopedInetTimeouts.h"
#include "tests/transfer/StallingResponses.h"
#include "transfer/ResumeTail.h"
#include "worker/LauncherThread.h"
#include "worker/MessageBoxAnswer.h"
#include "worker/ReplyWait.h"

#include <QFile>
#include <QSignalSpy>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::Crc32;
using testing_support::PatternBytes;
using testing_support::PublisherProcess;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// run() is replaced by the assigned step, so each test runs one worker method on the worker's own
// thread; every use here sets step before BeginPatch.
class StepWorker : public LauncherThread {
public:
    using LauncherThread::LauncherThread;
    std::function<void(StepWorker&)> step;

protected:
    void run() override { step(*this); }
};

// The resume tail for a CRC, as a string that can be appended to content or compared with the last
// bytes of a partial file.
std::string TailBytes(quint32 crc) {
    const ResumeTail::Bytes bytes = ResumeTail::ForCrc(crc).GetBytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The Range part of each logged request ("-" when none was sent).
std::vector<std::string> Ranges(const PublisherProcess& publisher) {
    std::vector<std::string> ranges;
    for (const std::string& line : publisher.LogLines()) {
        const auto at = line.find("Range: ");
        // "Range: " is 7 characters, so the rest is the header's value, e.g. "bytes=100000-"; a
        // line without it is kept as it stands.
        ranges.push_back(at == std::string::npos ? line : line.substr(at + 7));
    }
    return ranges;
}

class DownloadStepTest : public ::testing::Test {
protected:
    // site/data.bin is the master copy; each Download copies it into a site folder of its own.
    DownloadStepTest() {
        QDir().mkpath(folder.FilePath("site"));
        WriteBytes(folder.FilePath("site/data.bin").toStdString(), content);
    }

    // Runs the download on a worker thread of its own and answers its result.
    bool Download(const std::vector<std::string>& faults, quint32 crc,
                  std::function<void(StepWorker&)> whileRunning = {}) {
        // A fresh site each time: the publisher keeps its request log beside it.
        const QString site = folder.FilePath(QStringLiteral("site%1").arg(++sites));
        // Assigning the new publisher destroys the previous one, so each run's log holds only its
        // own requests.
        QDir().mkpath(site);
        QFile::copy(folder.FilePath("site/data.bin"), site + "/data.bin");
        publisher = std::make_unique<PublisherProcess>(site.toStdString(), faults);
        worker = std::make_unique<StepWorker>(&wait);
        // A new worker and a new spy each run, so errors counts only this run's error lines.
        errors = std::make_unique<QSignalSpy>(worker.get(), &LauncherThread::SigError);
        // Each message box the step raises is recorded and answered with reply(), or Abort when
        // reply is unset, waking the waiting worker.
        questions.clear();
        QObject::connect(worker.get(), &LauncherThread::SigShowMessageBox, worker.get(),
                         [this](quint32 id, const QString& path) {
                             questions.emplace_back(id, path);
                             wait.WakeWorker(reply ? reply() : answer::kAbort);
                         });
        bool result = false;
        // result is captured by reference and written on the worker thread; it is only read after
        // the thread has finished.
        worker->step = [&](StepWorker& w) {
            result = w.DownloadHttpFile(QUrl(QString::fromStdString(publisher->Url("/data.bin"))),
                                        QFileInfo(target), crc);
        };
        worker->BeginPatch(QDir(folder.Path()));
        // Called on the test's thread once the worker has started, e.g. to abort it partway.
        if (whileRunning)
            whileRunning(*worker);
        EXPECT_TRUE(ProcessEventsUntil([&] { return worker->isFinished(); }, 60000));
        // One more pass delivers queued signals the worker emitted just before it ended.
        QCoreApplication::processEvents();
        return result;
    }

    // Runs the download of "/data.bin" from `server` on a worker thread of
    // its own, with CRC 0 as the lists are fetched, and answers its result.
    bool DownloadFrom(const testing_support::RawHttpServer& server) {
        worker = std::make_unique<StepWorker>(&wait);
        errors = std::make_unique<QSignalSpy>(worker.get(), &LauncherThread::SigError);
        // Starts true so that a step that never ran cannot pass a test expecting false.
        bool result = true;
        worker->step = [&](StepWorker& w) {
            result = w.DownloadHttpFile(QUrl(QString::fromStdString(server.Url("/data.bin"))),
                                        QFileInfo(target), 0);
        };
        worker->BeginPatch(QDir(folder.Path()));
        EXPECT_TRUE(ProcessEventsUntil([&] { return worker->isFinished(); }, 60000));
        QCoreApplication::processEvents();
        return result;
    }

    std::string TargetBytes() const {
        return ReadBytes(target.toStdString()).value_or("<missing>");
    }

    TempCurrentFolder folder;
    const std::string content = PatternBytes(300000, 7);
    const quint32 crc = Crc32(content);
    // Under launcher/sub, which tests remove, so the step must create the folders itself.
    const QString target = folder.FilePath("launcher/sub/data.bin");
    ReplyWait wait;
    std::unique_ptr<PublisherProcess> publisher;
    std::unique_ptr<StepWorker> worker;
    std::unique_ptr<QSignalSpy> errors;
    // The window's part: every question is kept and answered by `reply`
    // (Abort when unset).
    std::vector<std::pair<quint32, QString>> questions;
    // Set per case; it can also change test state, e.g. release a lock, before answering.
    std::function<quint32()> reply;
    int sites = 0;
};

TEST_F(DownloadStepTest, AFileWithTheRightCrcIsNotFetched) {
    QDir().mkpath(folder.FilePath("launcher/sub"));
    WriteBytes(target.toStdString(), content);
    EXPECT_TRUE(Download({}, crc));
    // A file already matching the CRC means no request at all and no error.
    EXPECT_TRUE(publisher->LogLines().empty());
    EXPECT_EQ(errors->count(), 0);
}

TEST_F(DownloadStepTest, WhereTheDownloadStartsFrom) {
    struct Case {
        const char* name;
        std::string onDisk;
        quint32 expectedCrc;
        std::string range;
    };
    // Only the file's own tail resumes: 100000 bytes plus the tail for crc ask for
    // "bytes=100000-"; a tail for another CRC, a bare tail, a CRC of 0, or wrong bytes with no
    // tail each start over with no Range.
    const Case cases[] = {
        {"nothing on disk", "", crc, "-"},
        {"own tail: resumed", content.substr(0, 100000) + TailBytes(crc), crc, "bytes=100000-"},
        {"tail of another file", content.substr(0, 100000) + TailBytes(crc ^ 1), crc, "-"},
        {"only a tail", TailBytes(crc), crc, "-"},
        {"no CRC known: always anew", content.substr(0, 100000) + TailBytes(0), 0, "-"},
        {"wrong content, no tail", std::string(300000, 'x'), crc, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder.FilePath("launcher")).removeRecursively();
        if (!c.onDisk.empty()) {
            QDir().mkpath(folder.FilePath("launcher/sub"));
            WriteBytes(target.toStdString(), c.onDisk);
        }
        EXPECT_TRUE(Download({}, c.expectedCrc));
        EXPECT_EQ(Ranges(*publisher), std::vector<std::string>{c.range});
        // Also proves the resume tail is stripped after a resumed download.
        EXPECT_TRUE(TargetBytes() == content) << "the file is whole and exactly its length";
        EXPECT_EQ(errors->count(), 0);
    }
}

TEST_F(DownloadStepTest, ResetsAreRetriedTwice) {
    struct Case {
        const char* name;
        int resets;
        bool ok;
    };
    // Each reset cuts the body after 5000 bytes; either way three requests are made, so two resets
    // still succeed on the third attempt and three leave one error line.
    for (const Case& c : {Case{"two resets", 2, true}, Case{"three resets", 3, false}}) {
        SCOPED_TRACE(c.name);
        QDir(folder.FilePath("launcher")).removeRecursively();
        const bool ok =
            Download({"/data.bin reset-after=5000 times=" + std::to_string(c.resets)}, crc);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(publisher->LogLines().size(), 3u);
        EXPECT_EQ(errors->count(), c.ok ? 0 : 1);
        if (c.ok)
            EXPECT_TRUE(TargetBytes() == content);
        else
            EXPECT_TRUE(worker->Log().Lines().last().contains("[Error] [http err] - "));
    }
}

TEST_F(DownloadStepTest, ANotFoundIsOneErrorLineWithoutRetry) {
    // A 404 is one request, with no retry.
    EXPECT_FALSE(Download({"/data.bin status=404"}, crc));
    EXPECT_EQ(publisher->LogLines().size(), 1u);
    ASSERT_EQ(errors->count(), 1);
    const QString error = errors->at(0).at(0).toString();
    EXPECT_TRUE(error.startsWith("[http err] - ")) << error.toStdString();
    EXPECT_TRUE(error.trimmed().endsWith("Status Code:404")) << error.toStdString();
}

TEST_F(DownloadStepTest, ABodyTheServerCompressedUnaskedIsOneErrorLineAndNoFile) {
    // Lists are fetched without a CRC: nothing else would catch the
    // compressed bytes before they are read as the list.
    for (const quint32 expected : {crc, 0u}) {
        SCOPED_TRACE(expected);
        QDir(folder.FilePath("launcher")).removeRecursively();
        EXPECT_FALSE(Download({"/data.bin gzip"}, expected));
        EXPECT_EQ(publisher->LogLines().size(), 1u) << "no retry";
        ASSERT_EQ(errors->count(), 1);
        EXPECT_EQ(errors->at(0).at(0).toString().trimmed(),
                  "[http err] - Failed to store a HTTP body with Content-Encoding: gzip, "
                  "Error:12175");
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST_F(DownloadStepTest, AWrongDownloadIsFetchedOnceMoreThenGivenUp) {
    // A CRC no download can match: the file is fetched twice in full ("-", "-"), then one error
    // line naming the CRC.
    EXPECT_FALSE(Download({}, crc ^ 0x5A5A5A5A));
    EXPECT_EQ(Ranges(*publisher), (std::vector<std::string>{"-", "-"}));
    ASSERT_EQ(errors->count(), 1);
    EXPECT_TRUE(errors->at(0).at(0).toString().contains("CRC"));
}

TEST_F(DownloadStepTest, AnAbortedDownloadResumesOnTheNextRun) {
    // Big enough that whole blocks reach the disk before the stall.
    const std::string big = PatternBytes(5 * 1024 * 1024, 11);
    WriteBytes(folder.FilePath("site/data.bin").toStdString(), big);
    const quint32 bigCrc = Crc32(big);

    EXPECT_FALSE(Download({"/data.bin stall-after=4194304"}, bigCrc, [&](StepWorker& w) {
        ASSERT_TRUE(
            ProcessEventsUntil([&] { return QFileInfo(target).size() >= 2 * 1024 * 1024; }, 30000));
        w.AbortAndWait();
    }));
    EXPECT_EQ(errors->count(), 0) << "an abort writes no error line";
    const std::string partial = TargetBytes();
    ASSERT_GT(partial.size(), 8u);
    // The partial file ends with the 8-byte tail for the expected CRC.
    EXPECT_EQ(partial.substr(partial.size() - 8), TailBytes(bigCrc));

    EXPECT_TRUE(Download({}, bigCrc));
    // The resume starts after the data and before the tail: a 2097160-byte partial asks for
    // "bytes=2097152-".
    EXPECT_EQ(Ranges(*publisher),
              std::vector<std::string>{"bytes=" + std::to_string(partial.size() - 8) + "-"});
    EXPECT_TRUE(TargetBytes() == big);
}

// A target that another program holds, reading it (as another engine holds a
// repair pak under launcher/ that it has mounted) or writing it, keeps its
// bytes: the step asks the player to close that program (message 33). Retry,
// once it is closed, fetches the file; Abort ends the step with the error
// line of a file in use.
TEST_F(DownloadStepTest, AHeldTargetKeepsItsBytesWhileThePlayerIsAsked) {
    using Kind = LockHolder::Kind;
    struct Case {
        const char* name;
        Kind kind;
        bool crcKnown; // else 0, as lists and repair paks are fetched
        quint32 answer;
    };
    const Case cases[] = {
        {"a reader, no CRC, abort", Kind::Reader, false, answer::kAbort},
        {"a writer, no CRC, abort", Kind::Writer, false, answer::kAbort},
        {"a reader of other bytes than the list's, abort", Kind::Reader, true, answer::kAbort},
        {"a reader, retry once it is closed", Kind::Reader, false, answer::kRetry},
    };
    const std::string held = "held by another program";
    const QString inUse =
        QStringLiteral("[http err] - \"%1\" 파일이 열려 있거나 다른 응용 프로그램이 사용 중입니다")
            .arg(QFileInfo(target).absoluteFilePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(folder.FilePath("launcher/sub"));
        WriteBytes(target.toStdString(), held);
        // Held in an optional so reply can release it while the step runs.
        std::optional<LockHolder> holder(std::in_place, target, c.kind);
        ASSERT_TRUE(holder->Held());
        reply = [&] {
            if (c.answer == answer::kRetry)
                holder.reset(); // the player closed the other program
            return c.answer;
        };

        const bool ok = Download({}, c.crcKnown ? crc : 0);
        // Released before the next case, whose writer's exclusive lock could not be taken beside a
        // previous reader's shared one.
        holder.reset();

        // Exactly one question in every case, so a successful retry is not asked again.
        EXPECT_EQ(questions, (std::vector<std::pair<quint32, QString>>{
                                 {33u, QFileInfo(target).absoluteFilePath()}}));
        if (c.answer == answer::kRetry) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(errors->count(), 0);
            EXPECT_TRUE(TargetBytes() == content);
        } else {
            EXPECT_FALSE(ok);
            ASSERT_EQ(errors->count(), 1);
            EXPECT_EQ(errors->at(0).at(0).toString().trimmed(), inUse);
            EXPECT_EQ(TargetBytes(), held);
        }
    }
}

// The launcher file list is downloaded no further than its reader reads it,
// whatever the headers of its response say.
TEST_F(DownloadStepTest, TheLauncherFileListStopsAtTheBound) {
    // Three times the bound, so any read past it would show in the stored size.
    const std::string body(3 * platform::kMaxLauncherFileListBytes, '#');
    const QString list = folder.FilePath("launcher/minilauncher.lst");
    for (const testing_support::RawResponse& response :
         testing_support::ResponsesPastABound(body)) {
        SCOPED_TRACE(response.name);
        // Removed per response, so a size left by an earlier case cannot pass the bound check.
        QFile::remove(list);
        const testing_support::RawHttpServer server(response.bytes);
        worker = std::make_unique<StepWorker>(&wait);
        errors = std::make_unique<QSignalSpy>(worker.get(), &LauncherThread::SigError);
        bool result = true;
        worker->step = [&](StepWorker& w) {
            result = w.DownloadLauncherFileList(QString::fromStdString(server.Url("/info/")),
                                                QFileInfo(list));
        };
        worker->BeginPatch(QDir(folder.Path()));
        ASSERT_TRUE(ProcessEventsUntil([&] { return worker->isFinished(); }, 60000));
        QCoreApplication::processEvents();

        EXPECT_FALSE(result);
        EXPECT_EQ(errors->count(), 1);
        EXPECT_LE(QFileInfo(list).size(), static_cast<qint64>(platform::kMaxLauncherFileListBytes));
        ASSERT_FALSE(server.RequestLines().empty());
        // The list's name is appended to the "/info/" base URL.
        EXPECT_EQ(server.RequestLines()[0], "GET /info/minilauncher.lst HTTP/1.1");
    }
}

// A response that frames its body in two ways, or a part that answers no
// range asked, is refused before any of it is stored, without a retry.
TEST_F(DownloadStepTest, AResponseReadTwoWaysOrAPartUnaskedIsOneErrorLineAndNoFile) {
    for (const testing_support::RawResponse& response :
         testing_support::ResponsesRefusedWhole(PatternBytes(5000, 3))) {
        SCOPED_TRACE(response.name);
        QDir(folder.FilePath("launcher")).removeRecursively();
        const testing_support::RawHttpServer server(response.bytes);

        // Error 12152, no file left behind and a single request: none of these responses is
        // retried.
        EXPECT_FALSE(DownloadFrom(server));
        ASSERT_EQ(errors->count(), 1);
        const QString error = errors->at(0).at(0).toString();
        EXPECT_TRUE(error.contains("Error:12152")) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target)) << TargetBytes().size() << " bytes stored";
        EXPECT_EQ(server.RequestLines(), std::vector<std::string>{"GET /data.bin HTTP/1.1"});
    }
}

// A stalled download ends with the time-out in each of its three attempts,
// though bytes or interim responses keep coming.
TEST_F(DownloadStepTest, AStalledDownloadEndsWithTheTimeout) {
    // Shortened timeouts for the whole loop, so each stalled attempt ends quickly.
    const testing_support::ScopedInetTimeouts timeouts(2000, 20000, 1000);
    // Each stalling response keeps dripping bytes or interim responses every 20 ms, so a timeout
    // per read alone would never fire.
    for (const testing_support::StallingResponse& stall :
         testing_support::StallingResponses(std::chrono::milliseconds(20))) {
        SCOPED_TRACE(stall.name);
        QDir(folder.FilePath("launcher")).removeRecursively();
        const testing_support::RawHttpServer server(stall.response, stall.drip);

        EXPECT_FALSE(DownloadFrom(server));
        ASSERT_EQ(errors->count(), 1);
        const QString error = errors->at(0).at(0).toString();
        EXPECT_TRUE(error.trimmed().endsWith("Error:12002")) << error.toStdString();
        // Three attempts, each ended by the timeout with error 12002.
        EXPECT_EQ(server.RequestLines().size(), 3u) << "three attempts";
    }
}

TEST_F(DownloadStepTest, ReadErrorsOfTheCrcCheckAreErrorsNotADifference) {
    StepWorker w(&wait);
    bool raised = false;
    try {
        // This file opens but cannot be read from its start; the check must throw rather than
        // report a CRC difference.
        w.CheckFileCrc(QStringLiteral("/proc/self/mem"), 0);
    } catch (const std::exception&) {
        raised = true;
    }
    EXPECT_TRUE(raised);
    raised = false;
    try {
        w.CheckFileCrc(folder.FilePath("missing.bin"), 0);
    } catch (const std::exception& error) {
        raised = true;
        // A missing file throws with the failed open and its path as the message.
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("QFile::open \"%1\" failed.").arg(folder.FilePath("missing.bin")));
    }
    EXPECT_TRUE(raised);
}

} // namespace
