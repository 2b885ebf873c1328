// libcurl starts on the thread that starts the downloads, not on a download
// thread: its start reads the environment (libcurl, OpenSSL and the libraries
// they load), and glibc's getenv is not safe while another thread changes the
// environment, as the web engine does on the window's thread while the first
// downloads of a launcher begin. Nor do the downloads read the environment
// again (libcurl's proxy variables are read at its start), whichever way
// their session reaches the server.
#include "transfer/HTTPDownloader.h"

#include "platform/Inet.h"

#include "tests/transfer/EnvironmentReads.h"
#include "tests/transfer/FileBytes.h"
#include "tests/transfer/Polling.h"
#include "tests/transfer/PublisherProcess.h"
#include "tests/transfer/ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

using namespace testing_support;

namespace {

constexpr std::size_t kDownloads = 4;
constexpr std::size_t kSize = 200 * 1024 + 17;

// Sets and removes variables of its own, as a thread that changes the
// environment does; a new name grows glibc's array of variables, which moves it.
void ChangeEnvironment(unsigned round) {
    const std::string name = "TAVRO_STARTUP_PROBE_" + std::to_string(round % 64);
    if (round % 2 == 0)
        ::setenv(name.c_str(), "x", 1);
    else
        ::unsetenv(name.c_str());
}

TEST(CurlStartUp, DownloadThreadsDoNotReadTheEnvironmentWhileTheStarterChangesIt) {
    ScratchFolder served;
    ScratchFolder target;
    const std::string bytes = PatternBytes(kSize, 7);
    WriteBytes(served / "file.bin", bytes);
    PublisherProcess publisher(served.Path());

    // libcurl is not loaded yet in this process: each test runs on its own.
    EnvironmentReads::Watch(std::this_thread::get_id());
    std::array<std::unique_ptr<HTTPDownloader>, kDownloads> downloads;
    for (std::size_t i = 0; i < kDownloads; ++i) {
        downloads[i] = std::make_unique<HTTPDownloader>();
        downloads[i]->Start(publisher.Url("/file.bin"), target / ("file" + std::to_string(i)), 0,
                            ResumeTail());
    }
    unsigned round = 0;
    const bool ended = WaitUntil([&] {
        for (unsigned i = 0; i < 200; ++i)
            ChangeEnvironment(round++);
        for (const auto& d : downloads) {
            if (d->GetState() == HTTPDownloader::Running)
                return false;
        }
        return true;
    });
    const std::vector<EnvironmentReads::Read> reads = EnvironmentReads::Stop();

    ASSERT_TRUE(ended) << "the downloads did not end";
    for (std::size_t i = 0; i < kDownloads; ++i) {
        EXPECT_EQ(downloads[i]->GetState(), HTTPDownloader::Done) << "download " << i;
        EXPECT_EQ(ReadBytes(target / ("file" + std::to_string(i))), bytes) << "download " << i;
    }
    for (const EnvironmentReads::Read& read : reads)
        ADD_FAILURE() << "a download thread read " << read.name << " (from " << read.caller << ")";
}

// A direct session takes no proxy, whatever the environment's no_proxy says:
// libcurl is told so and does not read the variable at each transfer.
TEST(CurlStartUp, DirectSessionTransfersDoNotReadTheEnvironment) {
    using namespace platform;
    ScratchFolder served;
    const std::string bytes = PatternBytes(kSize, 3);
    WriteBytes(served / "file.bin", bytes);
    PublisherProcess publisher(served.Path());
    ASSERT_TRUE(InetStartUp());

    // Every thread's reads, this one's too.
    EnvironmentReads::Watch(std::thread::id());
    std::string received;
    {
        const InetHandlePtr internet(
            InternetOpenA("", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        ASSERT_TRUE(internet) << InetGetLastError();
        const InetHandlePtr request(
            InternetOpenUrlA(internet.get(), publisher.Url("/file.bin").c_str(), nullptr, 0, 0, 0));
        ASSERT_TRUE(request) << InetGetLastError();
        std::string buffer(64 * 1024, '\0');
        std::uint32_t got = 0;
        while (InternetReadFile(request.get(), buffer.data(),
                                static_cast<std::uint32_t>(buffer.size()), &got) &&
               got > 0)
            received.append(buffer, 0, got);
        EXPECT_EQ(InetGetLastError(), ERROR_SUCCESS);
    }
    const std::vector<EnvironmentReads::Read> reads = EnvironmentReads::Stop();

    EXPECT_TRUE(received == bytes) << "received " << received.size() << " bytes";
    for (const EnvironmentReads::Read& read : reads)
        ADD_FAILURE() << "a direct transfer read " << read.name << " (from " << read.caller << ")";
}

} // namespace
