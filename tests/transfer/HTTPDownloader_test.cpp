#include "transfer/HTTPDownloader.h"

#include "tests/transfer/FileBytes.h"
#include "tests/transfer/Polling.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/transfer/ScopedInetTimeouts.h"
#include "tests/transfer/ScratchFolder.h"
#include "tests/worker/LockHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

using namespace testing_support;

namespace {

constexpr std::size_t kSize = 5 * 1024 * 1024 + 321; // three reads of the 2 MiB buffer
constexpr std::size_t kPrefix = 1024 * 1024 + 7;
constexpr std::size_t kStallAt = 300000;
constexpr std::size_t kJunk = 1000;
constexpr std::size_t kExtra = 100;

const std::vector<std::string> kFaults{
    "/chunked.bin chunked",
    "/reset.bin reset-after=1048576",
    "/short.bin close-after=1048576",
    "/stall-once.bin stall-after=300000 stall-ms=1500",
    "/stall-forever.bin stall-after=300000",
    "/slow-headers.bin delay-headers=forever",
    "/norange.bin ignore-range",
    "/huge.bin content-length=4294967296",
    "/stall-2700.bin stall-after=300000 stall-ms=2700",
    "/stall-6000.bin stall-after=300000 stall-ms=6000",
    "/gzip.bin gzip",
    "/folded-gzip.bin gzip fold=Content-Encoding",
};

// The target file before the download; with a tail, the download resumes at
// (size - 8), as the worker's download step does.
enum class Before {
    Nothing,
    Junk,                   // bytes that are not the resource
    PrefixWithTail,         // the resource's first kPrefix bytes, then the tail
    JunkWithTail,           // kJunk other bytes, then the tail
    WholeWithTail,          // the whole resource, then the tail
    WholePlusExtraWithTail, // the resource and kExtra bytes more, then the tail
    AllButThreeWithTail,    // all but the last three bytes, then the tail
};

enum class After {
    Whole,               // exactly the resource
    Absent,              // no file
    Empty,               // an empty file
    ProperPrefix,        // a shorter start of the resource, no tail
    StallPrefixWithTail, // the first kStallAt bytes, then the tail
    WholePlusExtra,      // the resource and the kExtra bytes, the tail gone
    PrefixWithTail,      // untouched: the first kPrefix bytes, then the tail
};

enum class Request { None, WithoutRange, FromOffset };
enum class Action { None, CancelOnceRequested, CancelAtStall };

struct DownloadCase {
    const char* name;
    const char* path; // served path; empty: a closed port
    Before before;
    HTTPDownloader::State state;
    std::optional<HTTP_ERROR_TYPE> code;
    std::uint32_t lastError;
    const char* errorText;
    After after;
    Request request;
    std::uint32_t receiveMs = 2000;
    Action action = Action::None;
};

std::ostream& operator<<(std::ostream& out, const DownloadCase& c) {
    return out << c.name;
}

const DownloadCase kCases[] = {
    {"Plain200",
     "/plain.bin",
     Before::Nothing,
     HTTPDownloader::Done,
     {},
     0,
     nullptr,
     After::Whole,
     Request::WithoutRange},
    {"Resume206KeepsBytes",
     "/plain.bin",
     Before::PrefixWithTail,
     HTTPDownloader::Done,
     {},
     0,
     nullptr,
     After::Whole,
     Request::FromOffset},
    {"NotFound404", "/missing.bin", Before::Nothing, HTTPDownloader::Failed, BadStatus, 404,
     "Failed to retrieve a HTTP 200 or 206 status, Status Code:404\n", After::Absent,
     Request::WithoutRange},
    {"ChunkedWithoutLength", "/chunked.bin", Before::Nothing, HTTPDownloader::Failed,
     QueryLengthFailed, 12150,
     "Failed in call to HttpQueryInfo for HTTP query status code, Error:12150\n", After::Absent,
     Request::WithoutRange},
    {"LengthZeroEmptiesTheFile",
     "/empty.bin",
     Before::Junk,
     HTTPDownloader::Done,
     {},
     0,
     nullptr,
     After::Empty,
     Request::WithoutRange},
    {"ClosedPort", "", Before::Nothing, HTTPDownloader::Failed, InternetOpenUrlFailed, 12029,
     "Failed in call to InternetOpenUrl, Error:12029\n", After::Absent, Request::None},
    {"ResetMidBody", "/reset.bin", Before::Nothing, HTTPDownloader::Failed, ReadFailed, 12031,
     "Failed in call to InternetReadFile, Error:12031\n", After::ProperPrefix,
     Request::WithoutRange},
    {"StallThenRecovery",
     "/stall-once.bin",
     Before::Nothing,
     HTTPDownloader::Done,
     {},
     0,
     nullptr,
     After::Whole,
     Request::WithoutRange,
     300},
    {"EndlessStall", "/stall-forever.bin", Before::Nothing, HTTPDownloader::Failed, ReadFailed,
     12002, "Failed in call to InternetReadFile, Error:12002\n", After::ProperPrefix,
     Request::WithoutRange, 100},
    {"CancelBeforeHeaders",
     "/slow-headers.bin",
     Before::Nothing,
     HTTPDownloader::Cancelled,
     {},
     0,
     nullptr,
     After::Absent,
     Request::WithoutRange,
     5000,
     Action::CancelOnceRequested},
    {"CancelMidBodyWritesTail",
     "/stall-forever.bin",
     Before::Nothing,
     HTTPDownloader::Cancelled,
     {},
     0,
     nullptr,
     After::StallPrefixWithTail,
     Request::WithoutRange,
     300,
     Action::CancelAtStall},
    {"BodyShorterThanLengthFails", "/short.bin", Before::Nothing, HTTPDownloader::Failed,
     ReadFailed, 12031, "Failed in call to InternetReadFile, Error:12031\n", After::ProperPrefix,
     Request::WithoutRange},
    {"RangeAnsweredWith200StartsAtZero",
     "/norange.bin",
     Before::JunkWithTail,
     HTTPDownloader::Done,
     {},
     0,
     nullptr,
     After::Whole,
     Request::FromOffset},
    {"CompletionCutsTheStaleTail",
     "/plain.bin",
     Before::AllButThreeWithTail,
     HTTPDownloader::Done,
     {},
     0,
     nullptr,
     After::Whole,
     Request::FromOffset},
    {"Resume416OfCompleteFileIsDone",
     "/plain.bin",
     Before::WholeWithTail,
     HTTPDownloader::Done,
     {},
     0,
     nullptr,
     After::Whole,
     Request::FromOffset},
    {"Resume416OfOtherSizeDropsTail", "/plain.bin", Before::WholePlusExtraWithTail,
     HTTPDownloader::Failed, BadStatus, 416,
     "Failed to retrieve a HTTP 200 or 206 status, Status Code:416\n", After::WholePlusExtra,
     Request::FromOffset},
    // Time-outs while reading are retried ten times: a stall of nine
    // time-outs is waited out, one of twenty is not.
    {"NineTimeoutsAreWaitedOut",
     "/stall-2700.bin",
     Before::Nothing,
     HTTPDownloader::Done,
     {},
     0,
     nullptr,
     After::Whole,
     Request::WithoutRange,
     300},
    {"TwentyTimeoutsAreNot", "/stall-6000.bin", Before::Nothing, HTTPDownloader::Failed, ReadFailed,
     12002, "Failed in call to InternetReadFile, Error:12002\n", After::ProperPrefix,
     Request::WithoutRange, 300},
    {"LengthOf4GiBFails", "/huge.bin", Before::Nothing, HTTPDownloader::Failed, QueryLengthFailed,
     HTTPDownloader::kFileTooLarge,
     "Content-Length 4294967296 is too large, a download holds at most 4294967295 bytes\n",
     After::Absent, Request::WithoutRange},
    // A body the server encoded unasked is no copy of the file, and a range
    // of the encoded bytes cannot be decoded alone: neither is stored. The
    // publisher compresses the whole file before its headers, which takes
    // seconds on a busy machine: no time-out is tested here.
    {"GzipBodyUnaskedFails", "/gzip.bin", Before::Nothing, HTTPDownloader::Failed, OtherError,
     12175, "Failed to store a HTTP body with Content-Encoding: gzip, Error:12175\n", After::Absent,
     Request::WithoutRange, 30000},
    {"GzipRangeOnResumeFailsAndKeepsThePart", "/gzip.bin", Before::PrefixWithTail,
     HTTPDownloader::Failed, OtherError, 12175,
     "Failed to store a HTTP body with Content-Encoding: gzip, Error:12175\n",
     After::PrefixWithTail, Request::FromOffset, 30000},
    // A header whose value is folded onto a continuation line is the same
    // header: the coding is seen and refused.
    {"GzipOnAFoldedLineFails", "/folded-gzip.bin", Before::Nothing, HTTPDownloader::Failed,
     OtherError, 12175, "Failed to store a HTTP body with Content-Encoding: gzip, Error:12175\n",
     After::Absent, Request::WithoutRange, 30000},
};

class HTTPDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = folder_ / "served";
        std::filesystem::create_directory(root);
        for (const char* name :
             {"plain.bin", "chunked.bin", "reset.bin", "short.bin", "stall-once.bin",
              "stall-forever.bin", "slow-headers.bin", "norange.bin", "huge.bin", "stall-2700.bin",
              "stall-6000.bin", "gzip.bin", "folded-gzip.bin"}) {
            WriteBytes(root + "/" + name, resource_);
        }
        WriteBytes(root + "/empty.bin", std::string());
        publisher_.emplace(root, kFaults);
    }

    static HTTPDownloader::State WaitForEnd(const HTTPDownloader& downloader) {
        WaitUntil([&] { return downloader.GetState() != HTTPDownloader::Running; },
                  std::chrono::seconds(60));
        return downloader.GetState();
    }

    std::string TailBytes() const {
        const ResumeTail tail = ResumeTail::ForCrc(Crc32(resource_));
        return std::string(tail.GetBytes().begin(), tail.GetBytes().end());
    }

    ScratchFolder folder_;
    const std::string resource_ = PatternBytes(kSize, 7);
    const std::string target_ = folder_ / "target.bin";
    std::optional<PublisherProcess> publisher_;
};

class DownloadCaseTest : public HTTPDownloaderTest,
                         public ::testing::WithParamInterface<DownloadCase> {
protected:
    // Writes the file the case starts from; returns the offset to resume at.
    std::int32_t Prepare(Before before) {
        const std::string junk = PatternBytes(kJunk, 99);
        std::string content;
        switch (before) {
        case Before::Nothing:
            return 0;
        case Before::Junk:
            WriteBytes(target_, junk);
            return 0;
        case Before::PrefixWithTail:
            content = resource_.substr(0, kPrefix);
            break;
        case Before::JunkWithTail:
            content = junk;
            break;
        case Before::WholeWithTail:
            content = resource_;
            break;
        case Before::WholePlusExtraWithTail:
            content = resource_ + junk.substr(0, kExtra);
            break;
        case Before::AllButThreeWithTail:
            content = resource_.substr(0, kSize - 3);
            break;
        }
        WriteBytes(target_, content + TailBytes());
        return static_cast<std::int32_t>(content.size());
    }
};

TEST_P(DownloadCaseTest, EndsAsExpected) {
    const DownloadCase& c = GetParam();
    const ScopedInetTimeouts timeouts(2000, c.receiveMs);
    const std::int32_t offset = Prepare(c.before);
    const std::string url = *c.path ? publisher_->Url(c.path)
                                    : "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";

    HTTPDownloader downloader;
    downloader.Start(url, target_, offset, ResumeTail::ForCrc(Crc32(resource_)));
    if (c.action == Action::CancelOnceRequested) {
        ASSERT_TRUE(WaitUntil([&] { return !publisher_->LogLines().empty(); }));
        downloader.Cancel();
    } else if (c.action == Action::CancelAtStall) {
        ASSERT_TRUE(WaitUntil([&] { return downloader.GetDownloadedSize() == kStallAt; }));
        downloader.Cancel();
    }
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitForEnd(downloader), c.state) << downloader.GetErrorText();
    const auto elapsed = std::chrono::steady_clock::now() - started;

    if (c.state == HTTPDownloader::Failed) {
        EXPECT_EQ(downloader.GetErrorCode(), *c.code);
        EXPECT_EQ(downloader.GetLastError(), c.lastError);
        EXPECT_EQ(downloader.GetErrorText(), c.errorText);
    }
    if (c.lastError == platform::ERROR_INTERNET_TIMEOUT) {
        // Ten time-outs retried and the eleventh fatal: as many waits as that.
        EXPECT_GE(elapsed, std::chrono::milliseconds(c.receiveMs) * 11);
    }
    if (c.state == HTTPDownloader::Done && c.after == After::Whole &&
        c.before != Before::WholeWithTail) {
        EXPECT_EQ(downloader.GetDownloadedSize(), downloader.GetTotalSize());
    }

    const std::optional<std::string> file = ReadBytes(target_);
    switch (c.after) {
    case After::Whole:
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), kSize);
        EXPECT_TRUE(*file == resource_);
        break;
    case After::Absent:
        EXPECT_FALSE(file);
        break;
    case After::Empty:
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->empty());
        break;
    case After::ProperPrefix:
        ASSERT_TRUE(file);
        EXPECT_LT(file->size(), kSize);
        EXPECT_TRUE(*file == resource_.substr(0, file->size())) << "no tail after a failure";
        break;
    case After::StallPrefixWithTail:
        ASSERT_TRUE(file);
        ASSERT_EQ(file->size(), kStallAt + 8);
        EXPECT_TRUE(file->substr(0, kStallAt) == resource_.substr(0, kStallAt));
        EXPECT_EQ(file->substr(kStallAt), TailBytes());
        EXPECT_EQ(file->substr(kStallAt + 4), std::string("\x0D\x0C\x0B\x0A"));
        break;
    case After::WholePlusExtra:
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), kSize + kExtra);
        EXPECT_TRUE(file->substr(0, kSize) == resource_);
        break;
    case After::PrefixWithTail:
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), kPrefix + 8);
        EXPECT_TRUE(*file == resource_.substr(0, kPrefix) + TailBytes());
        break;
    }

    const std::vector<std::string> log = publisher_->LogLines();
    switch (c.request) {
    case Request::None:
        EXPECT_TRUE(log.empty());
        break;
    case Request::WithoutRange:
        EXPECT_EQ(log,
                  std::vector<std::string>{"GET " + std::string(c.path) + " HTTP/1.1\tRange: -"});
        break;
    case Request::FromOffset:
        EXPECT_EQ(log, std::vector<std::string>{
                           "GET " + std::string(c.path) +
                           " HTTP/1.1\tRange: bytes=" + std::to_string(offset) + "-"});
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Publisher, DownloadCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HTTPDownloaderTest, DestroyingAStalledDownloadWritesTheTail) {
    const ScopedInetTimeouts timeouts(2000, 300);
    {
        HTTPDownloader downloader;
        downloader.Start(publisher_->Url("/stall-forever.bin"), target_, 0,
                         ResumeTail::ForCrc(Crc32(resource_)));
        ASSERT_TRUE(WaitUntil([&] { return downloader.GetDownloadedSize() == kStallAt; }));
    }
    const std::optional<std::string> file = ReadBytes(target_);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->size(), kStallAt + 8);
    EXPECT_EQ(file->substr(kStallAt), TailBytes());
}

TEST_F(HTTPDownloaderTest, DestroyingADownloadWaitingForHeadersReturns) {
    const ScopedInetTimeouts timeouts(2000, 0); // only the cancel flag ends the wait
    {
        HTTPDownloader downloader;
        downloader.Start(publisher_->Url("/slow-headers.bin"), target_, 0, ResumeTail::ForCrc(1));
        ASSERT_TRUE(WaitUntil([&] { return !publisher_->LogLines().empty(); }));
    }
    EXPECT_FALSE(std::filesystem::exists(target_));
}

TEST_F(HTTPDownloaderTest, StartAgainClearsTheTextAndKeepsTheLastError) {
    const ScopedInetTimeouts timeouts(2000, 2000);
    HTTPDownloader downloader;
    EXPECT_EQ(downloader.GetState(), HTTPDownloader::Idle);
    EXPECT_EQ(downloader.GetLastError(), 0xFFFFFFFFu);

    downloader.Start(publisher_->Url("/missing.bin"), target_, 0, ResumeTail());
    ASSERT_EQ(WaitForEnd(downloader), HTTPDownloader::Failed);
    downloader.Start(publisher_->Url("/plain.bin"), target_, 0, ResumeTail());
    ASSERT_EQ(WaitForEnd(downloader), HTTPDownloader::Done);

    EXPECT_EQ(downloader.GetErrorText(), "");
    EXPECT_EQ(downloader.GetLastError(), 404u);
    EXPECT_EQ(downloader.GetTotalSize(), kSize);
    downloader.Close();
    EXPECT_EQ(downloader.GetTotalSize(), 0u);
    EXPECT_EQ(downloader.GetDownloadedSize(), 0u);
}

TEST_F(HTTPDownloaderTest, SpeedCountsFromTheFirstWholeSecondTheTimeLeftFromTheFirstBlock) {
    // A read returns what it has once nothing came for the receive time-out.
    const ScopedInetTimeouts timeouts(2000, 300);
    HTTPDownloader downloader;
    EXPECT_EQ(downloader.GetBps(), 0u);
    EXPECT_EQ(downloader.GetRemainSeconds(), 0u);
    downloader.Start(publisher_->Url("/stall-once.bin"), target_, 0, ResumeTail());
    // The first block arrives at once and the stall holds the rest for 1.5 s.
    // Less than a second has been measured: no speed yet; the time left is
    // estimated from the first block already.
    ASSERT_TRUE(WaitUntil([&] { return downloader.GetDownloadedSize() == kStallAt; }));
    EXPECT_EQ(downloader.GetBps(), 0u);
    EXPECT_GE(downloader.GetRemainSeconds(), 1u);

    // The first block after the stall closes a window of more than a second.
    std::uint32_t bps = 0;
    ASSERT_TRUE(WaitUntil([&] {
        if (downloader.GetDownloadedSize() > kStallAt)
            bps = std::max(bps, downloader.GetBps());
        return downloader.GetState() != HTTPDownloader::Running;
    }));
    EXPECT_EQ(downloader.GetState(), HTTPDownloader::Done);
    EXPECT_GT(bps, 0u);
    // At most what arrived by then, spread over more than a second. (Not over
    // the whole 1.5 s of the stall: the publisher starts it when it has sent
    // the first block, which can be before the downloader's clock starts.)
    EXPECT_LE(bps, static_cast<std::uint32_t>(kStallAt + HTTPDownloader::kBufferSize));
}

TEST_F(HTTPDownloaderTest, AWriteFailureIsOtherError) {
    const ScopedInetTimeouts timeouts(2000, 2000);
    HTTPDownloader downloader;
    downloader.Start(publisher_->Url("/plain.bin"), "/dev/full", 0, ResumeTail());
    ASSERT_EQ(WaitForEnd(downloader), HTTPDownloader::Failed);
    EXPECT_EQ(downloader.GetErrorCode(), OtherError);
    EXPECT_EQ(static_cast<int>(downloader.GetErrorCode()), 6);
    EXPECT_EQ(downloader.GetErrorText(), "Failed to write file, Error:28\n"); // ENOSPC
}

// A target that another program holds locked, reading it (as the engine
// module holds a mounted pak) or writing it, keeps its bytes: the download
// fails as for a file in use, whether it would write the file afresh, go on
// behind a resume tail, or cut the tail off a complete file (416).
TEST_F(HTTPDownloaderTest, AHeldTargetKeepsItsBytesAndFailsAsInUse) {
    const ScopedInetTimeouts timeouts(2000, 2000);
    struct Case {
        const char* name;
        std::string before;
        std::int32_t offset;
    };
    const Case cases[] = {
        {"afresh", PatternBytes(kJunk, 99), 0},
        {"resumed", resource_.substr(0, kPrefix) + TailBytes(), static_cast<std::int32_t>(kPrefix)},
        {"complete, its tail to go", resource_ + TailBytes(), static_cast<std::int32_t>(kSize)},
    };
    for (const Case& c : cases) {
        for (const LockHolder::Kind kind : {LockHolder::Kind::Reader, LockHolder::Kind::Writer}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(kind == LockHolder::Kind::Reader ? "reader" : "writer");
            WriteBytes(target_, c.before);
            LockHolder holder(QString::fromStdString(target_), kind);
            ASSERT_TRUE(holder.Held());

            HTTPDownloader downloader;
            downloader.Start(publisher_->Url("/plain.bin"), target_, c.offset,
                             ResumeTail::ForCrc(Crc32(resource_)));
            ASSERT_EQ(WaitForEnd(downloader), HTTPDownloader::Failed);
            holder.Release();

            EXPECT_EQ(downloader.GetErrorCode(), QueryLengthFailed);
            EXPECT_EQ(downloader.GetLastError(), HTTPDownloader::kSharingViolation);
            EXPECT_EQ(downloader.GetErrorText(), "Failed to open file, Error:32\n");
            EXPECT_TRUE(ReadBytes(target_) == c.before);
        }
    }
}

} // namespace
