// The process-wide BitTorrent session: built once, shared, released.
#include "transfer/TorrentSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool FreeOnLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return free;
}

// Releasing in both SetUp and TearDown makes each test start without a shared session and leave
// none behind for the next test.
class TorrentSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ReleaseTorrentSession(); }
    void TearDown() override { ReleaseTorrentSession(); }
};

TEST_F(TorrentSessionTest, OneSessionUntilReleasedAndANewOneAfter) {
    EXPECT_FALSE(HasTorrentSession());
    // A weak_ptr holds no ownership, so its expiry after the release shows that no other reference
    // was left.
    std::weak_ptr<TorrentSession> first = GetTorrentSession(TorrentReach::LoopbackOnly);
    ASSERT_TRUE(HasTorrentSession());
    // A later call gets the existing session, whatever it asks for.
    EXPECT_EQ(GetTorrentSession(TorrentReach::Everywhere), first.lock());
    // The first call fixes the reach; the later Everywhere request does not change it.
    EXPECT_EQ(first.lock()->Reach(), TorrentReach::LoopbackOnly);

    ReleaseTorrentSession();
    EXPECT_FALSE(HasTorrentSession());
    EXPECT_TRUE(first.expired());
    ReleaseTorrentSession(); // nothing left to release

    const std::shared_ptr<TorrentSession> second = GetTorrentSession(TorrentReach::LoopbackOnly);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(HasTorrentSession());
    EXPECT_FALSE(second->IsPaused());
}

// A release drops only the shared registry's reference; a caller that still holds the shared_ptr
// keeps the session alive until that pointer is reset.
TEST_F(TorrentSessionTest, AReleasedSessionLivesOnWhileItIsHeld) {
    std::shared_ptr<TorrentSession> held = GetTorrentSession(TorrentReach::LoopbackOnly);
    ReleaseTorrentSession();
    EXPECT_FALSE(HasTorrentSession());
    // Still a working session for its holder.
    EXPECT_EQ(held->TorrentCount(), 0);
    EXPECT_FALSE(held->IsPaused());

    const std::weak_ptr<TorrentSession> watch = held;
    held.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(TorrentSessionTest, ALoopbackSessionStaysOnThisHost) {
    const std::shared_ptr<TorrentSession> session = GetTorrentSession(TorrentReach::LoopbackOnly);
    const TorrentSettings settings = session->CurrentSettings();
    for (const char* name : {"enable_dht", "enable_lsd", "enable_upnp", "enable_natpmp"}) {
        const TorrentSettingKey key{name, TorrentSettingType::Bool};
        EXPECT_EQ(settings.Value(key), QVariant(false)) << name;
    }
    // One of 6881 to 6890, unless other programs hold all of them.
    const int port = session->ListenPort();
    EXPECT_GT(port, 0);
    // A port outside 6881 to 6890 is accepted only when every port in that range is already bound
    // on loopback.
    if (port < 6881 || port > 6890) {
        for (int taken = 6881; taken <= 6890; ++taken)
            EXPECT_FALSE(FreeOnLoopback(taken)) << taken;
    }
}

} // namespace
