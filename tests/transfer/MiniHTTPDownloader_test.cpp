/*
 * Runs mini::HTTPDownloader against a publisher child process that serves two copies of one
 * patterned file from a scratch folder. Each test starts one download and polls until it leaves
 * Running. It then checks the stored file and, where needed, the publisher's request log. The
 * stall.bin rule makes the publisher stop sending after kStallAt bytes, so a test can destroy the
 * downloader while the body is still arriving.
 */
#include "transfer/MiniHTTPDownloader.h"

#include "tests/transfer/FileBytes.h"
#include "tests/transfer/Polling.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/transfer/ScopedInetTimeouts.h"
#include "tests/transfer/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace testing_support;

namespace {

constexpr std::size_t kSize = 3 * 1024 * 1024 + 11;
// Must match the stall-after value in the fault rule given in SetUp.
constexpr std::size_t kStallAt = 100000;

class MiniHTTPDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = folder_ / "served";
        std::filesystem::create_directory(root);
        WriteBytes(root + "/launcher.exe_", resource_);
        WriteBytes(root + "/stall.bin", resource_);
        publisher_.emplace(root, std::vector<std::string>{"/stall.bin stall-after=100000"});
    }

    // Polls for up to 60 s; if the download is still Running then, that state is returned and the
    // caller's comparison fails.
    static mini::HTTPDownloader::State WaitForEnd(const mini::HTTPDownloader& downloader) {
        WaitUntil([&] { return downloader.GetState() != mini::HTTPDownloader::State::Running; },
                  std::chrono::seconds(60));
        return downloader.GetState();
    }

    const ScopedInetTimeouts timeouts_{2000, 300};
    ScratchFolder folder_;
    const std::string resource_ = PatternBytes(kSize, 11);
    const std::string target_ = folder_ / "launcher.exe";
    // Declared last, so it is destroyed first and the publisher ends before the scratch folder
    // goes.
    std::optional<PublisherProcess> publisher_;
};

TEST_F(MiniHTTPDownloaderTest, FetchesTheWholeFileOverAnOldOne) {
    WriteBytes(target_, "an older, shorter launcher");
    mini::HTTPDownloader downloader;
    downloader.Start(publisher_->Url("/launcher.exe_"), target_);
    EXPECT_EQ(downloader.GetPath(), target_);
    ASSERT_EQ(WaitForEnd(downloader), mini::HTTPDownloader::State::Done)
        << downloader.GetErrorText();
    EXPECT_EQ(downloader.GetTotalSize(), static_cast<std::int32_t>(kSize));
    EXPECT_TRUE(ReadBytes(target_) == resource_);
    // Exactly one request is logged, with '-' in its Range field, even though an older file was
    // already at the target.
    EXPECT_EQ(publisher_->LogLines(),
              std::vector<std::string>{"GET /launcher.exe_ HTTP/1.1\tRange: -"});
}

TEST_F(MiniHTTPDownloaderTest, FailureLeavesTheErrorText) {
    mini::HTTPDownloader downloader;
    downloader.Start(publisher_->Url("/missing.exe_"), target_);
    ASSERT_EQ(WaitForEnd(downloader), mini::HTTPDownloader::State::Failed);
    EXPECT_EQ(downloader.GetErrorText(),
              "Failed to retrieve a HTTP 200 or 206 status, Status Code:404\n");
}

TEST_F(MiniHTTPDownloaderTest, DestroyedMidBodyLeavesNoTail) {
    {
        mini::HTTPDownloader downloader;
        downloader.Start(publisher_->Url("/stall.bin"), target_);
        ASSERT_TRUE(WaitUntil([&] { return downloader.GetDownloadedSize() == kStallAt; }));
    }
    const std::optional<std::string> file = ReadBytes(target_);
    ASSERT_TRUE(file);
    EXPECT_TRUE(*file == resource_.substr(0, kStallAt));
}

} // namespace
