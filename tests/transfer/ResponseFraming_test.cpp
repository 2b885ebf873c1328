// Responses whose headers frame the body in two ways at once, parts that
// answer no range asked, bodies larger than a download's bound, and
// responses that stall, served as raw bytes on 127.0.0.1.
#include "transfer/HTTPDownloader.h"

#include "tests/transfer/FileBytes.h"
#include "tests/transfer/FramingResponses.h"
#include "tests/transfer/Polling.h"
#include "tests/transfer/RawHttpServer.h"
#include "tests/transfer/ScopedInetTimeouts.h"
#include "tests/transfer/ScratchFolder.h"
#include "tests/transfer/StallingResponses.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;

namespace {

constexpr std::uint32_t kBound = 1024 * 1024;

class ResponseFramingTest : public ::testing::Test {
protected:
    // Downloads the one response of `server` into the target from `offset`
    // and waits for the end.
    HTTPDownloader::State Download(HTTPDownloader& downloader, const RawHttpServer& server,
                                   std::optional<std::uint32_t> maxBytes, std::int32_t offset = 0) {
        downloader.Start(server.Url("/data.bin"), target_, offset, ResumeTail::ForCrc(0), maxBytes);
        EXPECT_TRUE(WaitUntil([&] { return downloader.GetState() != HTTPDownloader::Running; },
                              std::chrono::seconds(60)));
        return downloader.GetState();
    }
    // The size of the target, 0 when there is none.
    std::uintmax_t Stored() const {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(target_, error);
        return error ? 0 : size;
    }

    const ScopedInetTimeouts timeouts_{2000, 2000};
    ScratchFolder folder_;
    const std::string target_ = folder_ / "data.bin";
};

// One framing for each response: one that contradicts itself is refused
// before any of its body is stored.
TEST_F(ResponseFramingTest, ContradictoryFramingIsRefused) {
    for (const RawResponse& response : ContradictoryFramings(PatternBytes(5000, 3))) {
        SCOPED_TRACE(response.name);
        std::filesystem::remove(target_);
        const RawHttpServer server(response.bytes);
        HTTPDownloader downloader(HTTPDownloader::Options{.pauseBetweenBlocks = false});

        EXPECT_EQ(Download(downloader, server, std::nullopt), HTTPDownloader::Failed);
        EXPECT_EQ(downloader.GetErrorCode(), InternetOpenUrlFailed);
        EXPECT_EQ(downloader.GetLastError(), 12152u);
        EXPECT_EQ(downloader.GetErrorText(), "Failed in call to InternetOpenUrl, Error:12152\n");
        EXPECT_FALSE(std::filesystem::exists(target_)) << Stored() << " bytes stored";
        EXPECT_EQ(server.RequestLines(), std::vector<std::string>{"GET /data.bin HTTP/1.1"});
    }
}

// A part (206) is taken only as the range asked for: from the offset to the
// end of the file. Any other is a server error, and the file stays as it
// was: absent without a range, its first part and tail on a resume.
TEST_F(ResponseFramingTest, APartIsTakenOnlyForTheRangeAsked) {
    const std::string file = PatternBytes(100, 5);
    const auto part = [&](const std::string& range, std::size_t from, std::size_t to) {
        return "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(to - from) +
               "\r\n" + (range.empty() ? "" : "Content-Range: " + range + "\r\n") + "\r\n" +
               file.substr(from, to - from);
    };
    struct Case {
        const char* name;
        std::int32_t offset; // 0: no range asked
        std::string response;
        HTTPDownloader::State state;
    };
    const Case cases[] = {
        {"no range asked, bytes 50-59", 0, part("bytes 50-59/100", 50, 60), HTTPDownloader::Failed},
        {"no range asked, the whole file", 0, part("bytes 0-99/100", 0, 100),
         HTTPDownloader::Failed},
        {"no range asked, no Content-Range", 0, part("", 50, 60), HTTPDownloader::Failed},
        {"from 40, bytes 0-59", 40, part("bytes 0-59/100", 0, 60), HTTPDownloader::Failed},
        {"from 40, no Content-Range", 40, part("", 40, 100), HTTPDownloader::Failed},
        {"from 40, bytes 40-59 of 100", 40, part("bytes 40-59/100", 40, 60),
         HTTPDownloader::Failed},
        {"from 40, bytes 40-99 of an unknown size", 40, part("bytes 40-99/*", 40, 100),
         HTTPDownloader::Failed},
        {"from 40, bytes 40-99 with a length of 50", 40,
         "HTTP/1.1 206 Partial Content\r\nContent-Length: 50\r\nContent-Range: bytes "
         "40-99/100\r\n\r\n" +
             file.substr(40, 50),
         HTTPDownloader::Failed},
        {"from 40, bytes 40-99", 40, part("bytes 40-99/100", 40, 100), HTTPDownloader::Done},
    };
    const ResumeTail::Bytes tail = ResumeTail::ForCrc(0).GetBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(target_);
        const std::string before =
            c.offset == 0 ? std::string()
                          : file.substr(0, c.offset) + std::string(tail.begin(), tail.end());
        if (!before.empty()) {
            WriteBytes(target_, before);
        }
        const RawHttpServer server(c.response);
        HTTPDownloader downloader(HTTPDownloader::Options{.pauseBetweenBlocks = false});

        ASSERT_EQ(Download(downloader, server, std::nullopt, c.offset), c.state)
            << downloader.GetErrorText();
        if (c.state == HTTPDownloader::Done) {
            EXPECT_TRUE(ReadBytes(target_) == file);
            continue;
        }
        EXPECT_EQ(downloader.GetErrorCode(), BadStatus);
        EXPECT_EQ(downloader.GetLastError(), 12152u);
        EXPECT_EQ(downloader.GetErrorText().rfind("Failed to take a HTTP 206 status: ", 0), 0u)
            << downloader.GetErrorText();
        if (before.empty()) {
            EXPECT_FALSE(std::filesystem::exists(target_)) << Stored() << " bytes stored";
        } else {
            EXPECT_TRUE(ReadBytes(target_) == before);
        }
    }
}

// The bound counts the bytes received, whatever the headers announce.
TEST_F(ResponseFramingTest, NoBodyPastTheBoundIsStored) {
    for (const RawResponse& response : ResponsesPastABound(std::string(3 * kBound, '#'))) {
        SCOPED_TRACE(response.name);
        std::filesystem::remove(target_);
        const RawHttpServer server(response.bytes);
        HTTPDownloader downloader(HTTPDownloader::Options{.pauseBetweenBlocks = false});

        EXPECT_EQ(Download(downloader, server, kBound), HTTPDownloader::Failed);
        EXPECT_LE(Stored(), kBound);
    }
}

// A transfer that brings less than the stall floor in the floor's window
// ends with the receive time-out, its ten retries of the read included; the
// receive time-out alone (far longer here) would never end the first two,
// and the third only after eleven of it. A body paced well above the floor
// is not ended.
TEST_F(ResponseFramingTest, AStallEndsWithTheReceiveTimeout) {
    const ScopedInetTimeouts timeouts(2000, 20000, 1000);
    for (const StallingResponse& stall : StallingResponses(std::chrono::milliseconds(20))) {
        SCOPED_TRACE(stall.name);
        std::filesystem::remove(target_);
        const RawHttpServer server(stall.response, stall.drip);
        HTTPDownloader downloader;

        ASSERT_EQ(Download(downloader, server, std::nullopt), HTTPDownloader::Failed);
        EXPECT_EQ(downloader.GetErrorCode(),
                  stall.headersComplete ? ReadFailed : InternetOpenUrlFailed);
        EXPECT_EQ(downloader.GetLastError(), 12002u);
        EXPECT_EQ(server.RequestLines(), std::vector<std::string>{"GET /data.bin HTTP/1.1"});
    }

    // 4 KiB every 20 ms, 200 KiB a second, where the floor asks for 16 KiB.
    const std::string block = PatternBytes(4096, 9);
    std::string body;
    for (int i = 0; i < 50; ++i) {
        body += block;
    }
    std::filesystem::remove(target_);
    const RawHttpServer paced("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\n\r\n",
                              Drip{block, std::chrono::milliseconds(20), 50});
    HTTPDownloader downloader;
    ASSERT_EQ(Download(downloader, paced, std::nullopt), HTTPDownloader::Done)
        << downloader.GetErrorText();
    EXPECT_TRUE(ReadBytes(target_) == body);
}

} // namespace
