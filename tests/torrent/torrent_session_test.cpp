// The process-wide BitTorrent session: built once, shared, released.
#include "transfer/TorrentSession.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TorrentSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ReleaseTorrentSession(); }
    void TearDown() override { ReleaseTorrentSession(); }
};

TEST_F(TorrentSessionTest, OneSessionUntilReleasedAndANewOneAfter) {
    EXPECT_FALSE(HasTorrentSession());
    std::weak_ptr<TorrentSession> first = GetTorrentSession(TorrentReach::LoopbackOnly);
    ASSERT_TRUE(HasTorrentSession());
    // A later call gets the existing session, whatever it asks for.
    EXPECT_EQ(GetTorrentSession(TorrentReach::Everywhere), first.lock());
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
    const int port = session->ListenPort();
    EXPECT_GE(port, 6881);
    EXPECT_LE(port, 6890);
}

} // namespace
