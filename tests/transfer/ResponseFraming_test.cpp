// Responses whose headers frame the body in two ways at once, and bodies
// larger than a download's bound, served as raw bytes on 127.0.0.1.
#include "transfer/HTTPDownloader.h"

#include "tests/transfer/FileBytes.h"
#include "tests/transfer/FramingResponses.h"
#include "tests/transfer/Polling.h"
#include "tests/transfer/RawHttpServer.h"
#include "tests/transfer/ScopedInetTimeouts.h"
#include "tests/transfer/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;

namespace {

constexpr std::uint32_t kBound = 1024 * 1024;

class ResponseFramingTest : public ::testing::Test {
protected:
    // Downloads the one response of `server` into the target and waits for the end.
    HTTPDownloader::State Download(HTTPDownloader& downloader, const RawHttpServer& server,
                                   std::optional<std::uint32_t> maxBytes) {
        downloader.Start(server.Url("/data.bin"), target_, 0, ResumeTail::ForCrc(0), maxBytes);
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

} // namespace
