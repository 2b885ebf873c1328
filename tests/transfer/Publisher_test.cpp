#include "platform/Inet.h"

#include "tests/transfer/FileBytes.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/transfer/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace platform;
using namespace testing_support;

namespace {

class PublisherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(root_);
        WriteBytes(root_ + "/data.bin", "served");
        WriteBytes(folder_ / "secret.txt", "not served");
        std::filesystem::create_symlink(folder_ / "secret.txt", root_ + "/link.txt");
        publisher_.emplace(root_, std::vector<std::string>{}, control_);
        internet_.reset(InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    }

    // The status of a GET of `path`, or 0 when the request failed.
    int Status(const std::string& path) {
        const InetHandlePtr request(InternetOpenUrlA(internet_.get(), publisher_->Url(path).c_str(),
                                                     nullptr, 0, INTERNET_FLAG_NO_AUTO_REDIRECT,
                                                     0));
        std::uint32_t status = 0;
        std::uint32_t length = sizeof status;
        if (!request ||
            !HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                            &length, nullptr)) {
            return 0;
        }
        return static_cast<int>(status);
    }

    ScratchFolder folder_;
    const std::string root_ = folder_ / "served";
    const std::string control_ = folder_ / "faults.txt";
    std::optional<PublisherProcess> publisher_;
    InetHandlePtr internet_;
};

TEST_F(PublisherTest, ControlFileChangesTheFaultsWhileItRuns) {
    EXPECT_EQ(Status("/data.bin"), 200);
    WriteBytes(control_, "# for the next requests\n/data.bin status=503\n");
    EXPECT_EQ(Status("/data.bin"), 503);
    WriteBytes(control_, "/other.bin status=500\n");
    EXPECT_EQ(Status("/data.bin"), 200);
    std::filesystem::remove(control_);
    EXPECT_EQ(Status("/other.bin"), 404);
}

TEST_F(PublisherTest, ServesNothingOutsideItsFolder) {
    for (const char* path : {"/%2e%2e/secret.txt", "/..%2fsecret.txt", "/link.txt", "/"}) {
        EXPECT_EQ(Status(path), 404) << path;
    }
    EXPECT_EQ(Status("/./data.bin"), 200);
}

} // namespace
