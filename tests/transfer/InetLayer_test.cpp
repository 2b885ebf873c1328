/*
 * Tests the platform Inet layer, a WinINet-style HTTP client, against a local publisher process
 * that serves fixed files and a set of fault-injecting paths. Each test gets a scratch folder of
 * identical pattern files, starts the publisher with kFaults, and opens an internet session. Tests
 * that need other receive time-outs or a cancel flag construct ScopedInetTimeouts and then reopen
 * the session. The publisher's log lines let tests check the exact requests sent, including their
 * Range headers and any redirect hops.
 */
#include "platform/Inet.h"

#include "tests/transfer/ChildProcess.h"
#include "tests/transfer/FileBytes.h"
#include "tests/transfer/Polling.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/transfer/ScopedInetTimeouts.h"
#include "tests/transfer/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

using namespace platform;
using namespace testing_support;

namespace {

// The size is deliberately not a round number. 1048581 bytes is sixteen 64 KiB chunks plus 5, so
// ReadAll's last successful read hands out only 5 bytes.
constexpr std::size_t kSize = 1024 * 1024 + 5;
// Matches the 200000 in the stall, reset and close entries of kFaults. Tests use it to bound or
// check how many bytes arrive before the fault.
constexpr std::size_t kCut = 200000;

// Each entry is a served path, a space, then the fault the publisher applies to it. SetUp writes a
// file only for the paths that stream a body. Garbage, redirect and moved paths have no file, and
// the redirects to /data.bin land on one that exists.
const std::vector<std::string> kFaults{
    "/garbage.bin garbage",
    "/to-file.bin redirect=file:///etc/passwd",
    "/loop.bin redirect=/loop.bin",
    "/moved.bin redirect=/data.bin",
    "/slow-headers.bin delay-headers=forever",
    "/stall.bin stall-after=200000 stall-ms=700",
    "/stall-forever.bin stall-after=200000",
    "/reset.bin reset-after=200000",
    "/short.bin close-after=200000",
    "/chunked.bin chunked",
};

// Sets an environment variable (or removes it, for nullopt) for the life of the object.
class ScopedEnvironment {
public:
    // The old value is saved before Apply overwrites it, so the destructor can put it back. A
    // variable that was unset leaves old_ empty, and the destructor unsets it again. Only the name
    // pointer is kept, so the name must outlive the object; this file passes string literals.
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Apply(value);
    }
    ~ScopedEnvironment() { Apply(old_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        // An empty optional means the variable is removed. A value replaces any existing one,
        // because setenv's third argument is 1.
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

    const char* name_;
    std::optional<std::string> old_;
};

class InetLayerTest : public ::testing::Test {
protected:
    // Runs before the first session of the test starts libcurl.
    virtual void BeforeStartUp() {}

    // The order matters. The served files exist before the publisher starts, BeforeStartUp runs
    // once the publisher has a URL to hand out, and the session opens last.
    void SetUp() override {
        const std::string root = folder_ / "served";
        std::filesystem::create_directory(root);
        for (const char* name : {"data.bin", "stall.bin", "stall-forever.bin", "reset.bin",
                                 "short.bin", "chunked.bin", "slow-headers.bin"}) {
            WriteBytes(root + "/" + name, resource_);
        }
        publisher_.emplace(root, kFaults);
        BeforeStartUp();
        // Opened with whatever time-outs are in force at this point. Tests that set their own
        // through ScopedInetTimeouts reopen this handle after doing so.
        internet_.reset(InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
        ASSERT_TRUE(internet_);
    }

    InetHandlePtr Open(const std::string& url, const char* headers = nullptr,
                       std::uint32_t flags = 0) {
        // A headers length is passed only when headers are given; otherwise the length is zero.
        return InetHandlePtr(InternetOpenUrlA(internet_.get(), url.c_str(), headers,
                                              headers ? 0xFFFFFFFFu : 0, flags, 0));
    }

    // Returns either the header text or "error " plus the last error code. A missing header and a
    // present one can then be checked with the same string comparison. Answers must fit in 256
    // bytes, and the call sets length to the text's size.
    static std::string Query(HINTERNET request, std::uint32_t level) {
        char text[256];
        std::uint32_t length = sizeof text;
        if (!HttpQueryInfoA(request, level, text, &length, nullptr)) {
            return "error " + std::to_string(InetGetLastError());
        }
        return std::string(text, length);
    }

    // Reads until the end or a failure other than a time-out; counts the time-outs.
    struct Body {
        std::string bytes;
        std::uint32_t error = ERROR_SUCCESS;
        int timeouts = 0;
    };
    // Allows up to 100 time-outs as retries on the same buffer; the 101st is returned as the
    // error. A successful read of zero bytes is the end of the body and leaves error at
    // ERROR_SUCCESS. Bytes read before a failure stay in the result.
    static Body ReadAll(HINTERNET request, std::uint32_t chunk = 64 * 1024) {
        Body body;
        std::string buffer(chunk, '\0');
        for (;;) {
            std::uint32_t got = 0;
            if (!InternetReadFile(request, buffer.data(), chunk, &got)) {
                const std::uint32_t error = InetGetLastError();
                if (error == ERROR_INTERNET_TIMEOUT && body.timeouts < 100) {
                    ++body.timeouts;
                    continue;
                }
                body.error = error;
                return body;
            }
            if (got == 0) {
                return body;
            }
            body.bytes.append(buffer.data(), got);
        }
    }

    ScratchFolder folder_;
    // Built once per test. Every served file and every expected body is compared against this
    // buffer.
    const std::string resource_ = PatternBytes(kSize, 3);
    std::optional<PublisherProcess> publisher_;
    InetHandlePtr internet_;
};

struct OpenFailure {
    const char* name;
    // The placeholders are replaced in SetsTheLastError before the URL is opened.
    const char* url; // {port}: the publisher's, {closed}: a port nothing listens on
    std::uint32_t error;
    // HeadersTooLate uses 200 ms, so the receive time-out fires quickly on a path whose headers
    // never come.
    std::uint32_t receiveMs = 2000;
};

std::ostream& operator<<(std::ostream& out, const OpenFailure& c) {
    return out << c.name;
}

const OpenFailure kOpenFailures[] = {
    {"ConnectionRefused", "http://127.0.0.1:{closed}/data.bin", ERROR_INTERNET_CANNOT_CONNECT},
    {"FtpScheme", "ftp://127.0.0.1:{port}/data.bin", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    {"FileScheme", "file:///etc/passwd", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    {"NoScheme", "127.0.0.1/data.bin", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    {"PortOutOfRange", "http://127.0.0.1:99999/data.bin", ERROR_INTERNET_INVALID_URL},
    {"BrokenHost", "http://[::1/data.bin", ERROR_INTERNET_INVALID_URL},
    {"GarbageReply", "http://127.0.0.1:{port}/garbage.bin", ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {"RedirectToFile", "http://127.0.0.1:{port}/to-file.bin", ERROR_HTTP_REDIRECT_FAILED},
    {"RedirectLoop", "http://127.0.0.1:{port}/loop.bin", ERROR_HTTP_REDIRECT_FAILED},
    {"HeadersTooLate", "http://127.0.0.1:{port}/slow-headers.bin", ERROR_INTERNET_TIMEOUT, 200},
};

class OpenFailureTest : public InetLayerTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, SetsTheLastError) {
    const OpenFailure& c = GetParam();
    // Both time-outs are set before the session is reopened on the next line, so this case's
    // receive limit applies to the open.
    const ScopedInetTimeouts timeouts(2000, c.receiveMs);
    internet_.reset(InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    std::string url = c.url;
    // Each placeholder is replaced at its first occurrence. A URL with neither placeholder, such
    // as the file scheme case, is opened as written.
    for (const auto& [key, value] :
         {std::pair<std::string, std::uint16_t>{"{port}", publisher_->Port()},
          {"{closed}", ClosedPort()}}) {
        if (const auto at = url.find(key); at != std::string::npos) {
            url.replace(at, key.size(), std::to_string(value));
        }
    }
    EXPECT_FALSE(Open(url));
    EXPECT_EQ(InetGetLastError(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Publisher, OpenFailureTest, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The buffer is 100 bytes larger than the body. One read returns all 1048581 bytes rather than
// stopping early, and the next read returns zero bytes with success, which marks the end.
TEST_F(InetLayerTest, ReadFillsTheWholeBufferThenEndsWithZeroBytes) {
    const InetHandlePtr request = Open(publisher_->Url("/data.bin"));
    ASSERT_TRUE(request);
    std::string buffer(kSize + 100, '\0');
    std::uint32_t got = 0;
    ASSERT_TRUE(InternetReadFile(request.get(), buffer.data(), kSize + 100, &got));
    ASSERT_EQ(got, kSize);
    EXPECT_TRUE(buffer.substr(0, kSize) == resource_);
    ASSERT_TRUE(InternetReadFile(request.get(), buffer.data(), kSize + 100, &got));
    EXPECT_EQ(got, 0u);
}

struct HeaderQuery {
    std::uint32_t level;
    const char* custom; // header name for HTTP_QUERY_CUSTOM
    std::string expected;
};

// With "Range: bytes=10-", the reply's Content-Length is kSize minus 10, 1048571. Its
// Content-Range is "bytes 10-1048580/1048581". Location and X-Missing are absent, so both give the
// same error string.
TEST_F(InetLayerTest, RangeRequestAnswersHeaderQueries) {
    const InetHandlePtr request = Open(publisher_->Url("/data.bin"), "Range: bytes=10-");
    ASSERT_TRUE(request);
    const std::string last = std::to_string(kSize - 1);
    const HeaderQuery queries[] = {
        {HTTP_QUERY_STATUS_CODE, nullptr, "206"},
        {HTTP_QUERY_STATUS_TEXT, nullptr, "Partial Content"},
        {HTTP_QUERY_VERSION, nullptr, "HTTP/1.1"},
        {HTTP_QUERY_CONTENT_LENGTH, nullptr, std::to_string(kSize - 10)},
        {HTTP_QUERY_CONTENT_RANGE, nullptr, "bytes 10-" + last + "/" + std::to_string(kSize)},
        {HTTP_QUERY_CUSTOM, "accept-ranges", "bytes"},
        {HTTP_QUERY_LOCATION, nullptr, "error 12150"},
        {HTTP_QUERY_CUSTOM, "X-Missing", "error 12150"},
    };
    for (const HeaderQuery& query : queries) {
        // For HTTP_QUERY_CUSTOM the header name goes in through the output buffer itself. The
        // buffer is zeroed so the name stays a terminated string.
        char text[256] = {};
        if (query.custom) {
            std::strcpy(text, query.custom);
        }
        std::uint32_t length = sizeof text;
        const std::string answer =
            HttpQueryInfoA(request.get(), query.level, text, &length, nullptr)
                ? std::string(text, length)
                : "error " + std::to_string(InetGetLastError());
        EXPECT_EQ(answer, query.expected) << "level " << query.level;
    }

    // The Content-Length text "1048571" has 7 digits and cannot fit in 3 bytes. The call fails and
    // reports 8 as the needed length: the digits plus a terminator.
    char small[3];
    std::uint32_t length = sizeof small;
    EXPECT_FALSE(HttpQueryInfoA(request.get(), HTTP_QUERY_CONTENT_LENGTH, small, &length, nullptr));
    EXPECT_EQ(InetGetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, std::to_string(kSize - 10).size() + 1);

    // With HTTP_QUERY_FLAG_NUMBER the answer is written as a 32-bit integer into status, not as
    // text.
    std::uint32_t status = 0;
    length = sizeof status;
    ASSERT_TRUE(HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                               &status, &length, nullptr));
    EXPECT_EQ(status, 206u);

    EXPECT_TRUE(ReadAll(request.get()).bytes == resource_.substr(10));
    // Each log line is the request line, a tab, then the Range header value. Only one request was
    // made for both the header queries and the body.
    EXPECT_EQ(publisher_->LogLines(),
              std::vector<std::string>{"GET /data.bin HTTP/1.1\tRange: bytes=10-"});
}

// stall.bin pauses 700 ms after 200000 bytes while the receive time-out is 200 ms. At least one
// read times out, yet ReadAll's retries still collect every byte, so a time-out does not end the
// transfer.
TEST_F(InetLayerTest, TimedOutReadLeavesTheTransferGoing) {
    const ScopedInetTimeouts timeouts(2000, 200);
    internet_.reset(InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    const InetHandlePtr request = Open(publisher_->Url("/stall.bin"));
    ASSERT_TRUE(request);
    const Body body = ReadAll(request.get(), kSize);
    EXPECT_EQ(body.error, ERROR_SUCCESS);
    EXPECT_GE(body.timeouts, 1);
    EXPECT_TRUE(body.bytes == resource_);
}

// A reset connection and an orderly close before the full length both report
// ERROR_INTERNET_CONNECTION_RESET. Whatever arrived is at most kCut bytes and is a correct prefix
// of the resource.
TEST_F(InetLayerTest, BodyCutShortIsAConnectionReset) {
    for (const char* path : {"/reset.bin", "/short.bin"}) {
        const InetHandlePtr request = Open(publisher_->Url(path));
        ASSERT_TRUE(request) << path;
        const Body body = ReadAll(request.get());
        EXPECT_EQ(body.error, ERROR_INTERNET_CONNECTION_RESET) << path;
        EXPECT_LE(body.bytes.size(), kCut) << path;
        EXPECT_TRUE(body.bytes == resource_.substr(0, body.bytes.size())) << path;
    }
}

// A chunked reply has no Content-Length header, so the query fails, yet the whole body still reads
// with success.
TEST_F(InetLayerTest, ChunkedBodyHasNoLengthAndReadsWhole) {
    const InetHandlePtr request = Open(publisher_->Url("/chunked.bin"));
    ASSERT_TRUE(request);
    EXPECT_EQ(Query(request.get(), HTTP_QUERY_CONTENT_LENGTH), "error 12150");
    const Body body = ReadAll(request.get());
    EXPECT_EQ(body.error, ERROR_SUCCESS);
    EXPECT_TRUE(body.bytes == resource_);
}

TEST_F(InetLayerTest, RedirectsAreFollowedUnlessTheFlagSaysNo) {
    const InetHandlePtr followed = Open(publisher_->Url("/moved.bin"));
    ASSERT_TRUE(followed);
    EXPECT_EQ(Query(followed.get(), HTTP_QUERY_STATUS_CODE), "200");
    EXPECT_TRUE(ReadAll(followed.get()).bytes == resource_);

    const InetHandlePtr kept =
        Open(publisher_->Url("/moved.bin"), nullptr, INTERNET_FLAG_NO_AUTO_REDIRECT);
    ASSERT_TRUE(kept);
    EXPECT_EQ(Query(kept.get(), HTTP_QUERY_STATUS_CODE), "302");
    EXPECT_EQ(Query(kept.get(), HTTP_QUERY_LOCATION), "/data.bin");
    // The followed redirect made two requests and the unfollowed one made a single request.
    // "Range: -" marks requests sent without a Range header.
    EXPECT_EQ(publisher_->LogLines(), (std::vector<std::string>{
                                          "GET /moved.bin HTTP/1.1\tRange: -",
                                          "GET /data.bin HTTP/1.1\tRange: -",
                                          "GET /moved.bin HTTP/1.1\tRange: -",
                                      }));
}

// The proxy variables are read once, as libcurl starts.
class InetLayerProxyTest : public InetLayerTest {
protected:
    // Runs after the publisher starts, since its URL is the proxy address, and before SetUp opens
    // the session. Both spellings of no_proxy are removed so no exemption can bypass the proxy.
    void BeforeStartUp() override {
        proxy_.emplace("http_proxy", publisher_->Url("/"));
        noProxy_.emplace("no_proxy", std::nullopt);
        noProxyUpper_.emplace("NO_PROXY", std::nullopt);
    }

    std::optional<ScopedEnvironment> proxy_;
    std::optional<ScopedEnvironment> noProxy_;
    std::optional<ScopedEnvironment> noProxyUpper_;
};

TEST_F(InetLayerProxyTest, ProxyComesFromTheEnvironment) {
    internet_.reset(InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    // A host under .invalid cannot resolve, so the body can only arrive through the proxy. The
    // publisher logs the absolute URL a proxy request carries.
    const InetHandlePtr request = Open("http://example.invalid/data.bin");
    ASSERT_TRUE(request) << InetGetLastError();
    EXPECT_TRUE(ReadAll(request.get()).bytes == resource_);
    EXPECT_EQ(publisher_->LogLines(),
              std::vector<std::string>{"GET http://example.invalid/data.bin HTTP/1.1\tRange: -"});
}

TEST_F(InetLayerTest, CancelFlagEndsAWaitForHeaders) {
    const ScopedInetTimeouts timeouts(2000, 0); // no time-out: only the flag ends the wait
    internet_.reset(InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(InetSetCancelFlag(internet_.get(), &cancel));
    // The thread waits until the publisher has logged the request. The flag is therefore raised
    // while Open is waiting for headers, not before it connects.
    std::thread canceller([&] {
        WaitUntil([&] { return !publisher_->LogLines().empty(); });
        cancel = true;
    });
    EXPECT_FALSE(Open(publisher_->Url("/slow-headers.bin")));
    EXPECT_EQ(InetGetLastError(), ERROR_INTERNET_OPERATION_CANCELLED);
    canceller.join();
}

TEST_F(InetLayerTest, CancelFlagEndsAStalledReadAfterHandingOutTheBytes) {
    const ScopedInetTimeouts timeouts(2000, 0);
    internet_.reset(InternetOpenA("", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(InetSetCancelFlag(internet_.get(), &cancel));
    // stall-forever.bin sends 200000 bytes and then nothing more. With the receive time-out at 0,
    // only the cancel flag can end the read.
    const InetHandlePtr request = Open(publisher_->Url("/stall-forever.bin"));
    ASSERT_TRUE(request);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    // One read of up to kSize bytes is pending when the flag is set 300 ms later. The check that
    // exactly kCut bytes came back shows the bytes already received are handed out before the
    // cancellation error.
    const Body body = ReadAll(request.get(), kSize);
    canceller.join();
    EXPECT_EQ(body.error, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_TRUE(body.bytes == resource_.substr(0, kCut));
}

TEST_F(InetLayerTest, UntrustedCertificateIsRefused) {
    const std::string key = folder_ / "key.pem";
    const std::string certificate = folder_ / "cert.pem";
    // Makes a one-day self-signed certificate for 127.0.0.1. No trust store knows it, so the
    // client must refuse the server.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                             " -keyout " +
                             key + " -out " + certificate + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
        GTEST_SKIP() << "no openssl program to make a certificate";
    }
    // ClosedPort supplies a port nothing listens on, which the TLS server then takes.
    const std::string port = std::to_string(ClosedPort());
    ChildProcess server({"openssl", "s_server", "-accept", "127.0.0.1:" + port, "-cert",
                         certificate, "-key", key, "-www"});
    std::optional<std::string> line;
    // Reads the server's output until its ACCEPT line. The loop ends early if no line arrives
    // within 20 seconds, which leaves line empty.
    while ((line = server.ReadLine(std::chrono::seconds(20))) && *line != "ACCEPT") {
    }
    ASSERT_TRUE(line) << "the TLS server did not start";
    EXPECT_FALSE(Open("https://127.0.0.1:" + port + "/"));
    EXPECT_EQ(InetGetLastError(), ERROR_INTERNET_INVALID_CA);
}

TEST_F(InetLayerTest, ClosedOrForeignHandlesAreRefused) {
    // A session handle is not a request handle, so reading from it must fail with the handle-type
    // error.
    HINTERNET session = InternetOpenA("", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_TRUE(session);
    char buffer[16];
    std::uint32_t got = 0;
    EXPECT_FALSE(InternetReadFile(session, buffer, sizeof buffer, &got));
    EXPECT_EQ(InetGetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    EXPECT_TRUE(InternetCloseHandle(session));
    // The second close of the same handle fails and sets ERROR_INVALID_HANDLE.
    EXPECT_FALSE(InternetCloseHandle(session));
    EXPECT_EQ(InetGetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
