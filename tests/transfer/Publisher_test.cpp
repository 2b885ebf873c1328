/*
 * Drives the publisher program directly through the Internet* calls of platform/Inet.h. The
 * fixture serves a folder holding one file and a symlink to a file outside it, plus a control file
 * the tests write and remove while the publisher runs. The tests check three things: control-file
 * rules reach later requests, a gzip rule compresses the body and counts Range offsets in
 * compressed bytes, and paths leaving the folder are refused.
 */
#include "platform/Inet.h"

#include "tests/transfer/FileBytes.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/transfer/ScratchFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

using namespace platform;
using namespace testing_support;

namespace {

class PublisherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(root_);
        WriteBytes(root_ + "/data.bin", "served");
        WriteBytes(folder_ / "secret.txt", "not served");
        // link.txt lies inside the served folder but points out of it.
        std::filesystem::create_symlink(folder_ / "secret.txt", root_ + "/link.txt");
        // The control file does not exist yet; no fault rules apply until a test writes it.
        publisher_.emplace(root_, std::vector<std::string>{}, control_);
        internet_.reset(InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    }

    // The status of a GET of `path`, or 0 when the request failed.
    int Status(const std::string& path) {
        // NO_AUTO_REDIRECT keeps a redirect status as the result instead of following it.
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

    // The raw body of a GET of `path` with the extra header lines, and the
    // value of the header `name`; empty when the request failed.
    std::string Body(const std::string& path, const char* headers, const char* name,
                     std::string& value) {
        const InetHandlePtr request(InternetOpenUrlA(internet_.get(), publisher_->Url(path).c_str(),
                                                     headers, headers ? 0xFFFFFFFF : 0, 0, 0));
        if (!request) {
            return {};
        }
        char text[256] = {};
        // The buffer carries the header name in and, on success, its value out, with length set to
        // the value's size.
        std::strncpy(text, name, sizeof text - 1);
        std::uint32_t length = sizeof text;
        value = HttpQueryInfoA(request.get(), HTTP_QUERY_CUSTOM, text, &length, nullptr)
                    ? std::string(text, length)
                    : std::string();
        std::string body;
        char buffer[4096];
        std::uint32_t got = 0;
        // Reads until a call fails or returns 0 bytes, the end of the body.
        while (InternetReadFile(request.get(), buffer, sizeof buffer, &got) && got > 0) {
            body.append(buffer, got);
        }
        return body;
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
    // The only rule now names another path, so /data.bin is served normally again.
    EXPECT_EQ(Status("/data.bin"), 200);
    std::filesystem::remove(control_);
    // With the control file gone, the 500 rule for /other.bin no longer applies, and the missing
    // file gives 404.
    EXPECT_EQ(Status("/other.bin"), 404);
}

TEST_F(PublisherTest, GzipSendsTheFileCompressedAndCountsRangesInTheCompressedBytes) {
    const std::string content = PatternBytes(100000, 3);
    WriteBytes(root_ + "/data.bin", content);
    WriteBytes(control_, "/data.bin gzip\n");

    std::string encoding;
    const std::string whole = Body("/data.bin", nullptr, "Content-Encoding", encoding);
    EXPECT_EQ(encoding, "gzip");
    // One spare byte: a body that inflates to more than the file gives a longer or unfinished
    // output instead of a match.
    std::string plain(content.size() + 1, '\0');
    z_stream stream{};
    // Window bits 15 + 16 make zlib expect a gzip header and trailer.
    ASSERT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(whole.data()));
    stream.avail_in = static_cast<uInt>(whole.size());
    stream.next_out = reinterpret_cast<Bytef*>(plain.data());
    stream.avail_out = static_cast<uInt>(plain.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    plain.resize(stream.total_out);
    inflateEnd(&stream);
    EXPECT_TRUE(plain == content) << "the body is the file, compressed";

    std::string range;
    const std::string tail = Body("/data.bin", "Range: bytes=1000-\r\n", "Content-Range", range);
    // Offsets count compressed bytes: a 5000-byte compressed body would give "bytes
    // 1000-4999/5000".
    EXPECT_EQ(range, "bytes 1000-" + std::to_string(whole.size() - 1) + "/" +
                         std::to_string(whole.size()));
    EXPECT_TRUE(tail == whole.substr(1000));
}

TEST_F(PublisherTest, ServesNothingOutsideItsFolder) {
    // An encoded parent folder, an encoded slash, a symlink leading out and the folder itself must
    // all get 404.
    for (const char* path : {"/%2e%2e/secret.txt", "/..%2fsecret.txt", "/link.txt", "/"}) {
        EXPECT_EQ(Status(path), 404) << path;
    }
    EXPECT_EQ(Status("/./data.bin"), 200);
}

} // namespace
