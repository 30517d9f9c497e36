// The store's category and offer pages and the market's browse answer in one
// packet from the fake game server on loopback, followed by another message:
// their events reach the scripts in the packet's order and the message after
// them is read.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/fake_game_server.h"
#include "game/protocol/session/session_features.h"
#include "game/session_test_support.h"
#include "net/net_poll_support.h"
#include "net/net_test_support.h"

namespace {

using nettest::pollUntil;
using testsupport::FakeGameServer;
using Bytes = testsupport::ServerMessageBuilder;
using Events = std::vector<std::string>;

class StoreMarketPagesLoopbackTest : public testsupport::GameLoginTest
{
protected:
    void SetUp() override
    {
        testsupport::GameLoginTest::SetUp();
        if (IsSkipped())
            return;
        m_clock.emplace();
    }

    void TearDown() override
    {
        g_game.processDisconnect();
        m_server.reset();
        pollUntil([] { return false; }, std::chrono::milliseconds(20));
        m_clock.reset();
        testsupport::GameLoginTest::TearDown();
    }

    std::optional<testsupport::GameClock> m_clock;
    std::optional<FakeGameServer> m_server;
};

TEST_F(StoreMarketPagesLoopbackTest, OnePacketOfPagesAndABrowseAnswerRaisesTheirEventsInOrder)
{
    for (const testsupport::FrameProfile& profile : testsupport::kFrameProfiles) {
        SCOPED_TRACE(profile.name);
        const uint16_t version = profile.version;
        useFrameProfile(profile, {Crv::kFeatureLoginPending});
        FakeGameServer& server =
            m_server.emplace(testsupport::SessionRsaKey::get().file(), testsupport::SessionRsaKey::kSize);
        g_game.loginWorld("12345", "secret", "Arden", "127.0.0.1", server.port(), "Knight", "", "", "");
        ASSERT_TRUE(pollUntil([&] { return server.login().has_value(); }));
        Bytes login;
        login.u8(0x17).u32(0x10203040).u16(50).u8(1).u8(0).u8(0);
        if (version > 1280)
            login.u8(0);
        server.send(login.bytes() + "\x0F");
        ASSERT_TRUE(pollUntil([] { return g_game.isOnline(); }));
        m_events.clear();

        Bytes packet;
        // The categories: one, without a state; the coin block up to 1100,
        // the description up to 1290, the trailer above 1331.
        packet.u8(0xFB);
        if (version <= 1100)
            packet.u8(0);
        packet.u16(1).string("A");
        if (version <= 1290)
            packet.string("about A");
        packet.u8(0).string("");
        if (version > 1331)
            packet.u8(0).u8(0);
        // A page with no offers, in the layout of the version.
        packet.u8(0xFC).string("Search");
        if (version <= 1290) {
            packet.u16(0);
        } else {
            packet.u32(0).u8(0).u8(0).u16(0);
            if (version > 1309)
                packet.u16(0);
            packet.u16(0).u8(0);
        }
        // The player's own offers, none.
        packet.u8(0xF9);
        if (version > 1280)
            packet.u8(1);
        else
            packet.u16(0xFFFF);
        packet.u32(0).u32(0);
        // A store error after them.
        packet.u8(0xE0).u8(3).string("oops");
        server.send(packet.bytes());
        ASSERT_TRUE(pollUntil([&] { return m_events.events().size() >= 4; }))
            << testing::PrintToString(m_events.events());

        EXPECT_EQ(m_events.events(),
                  (Events{"g_game.onParseStoreGetCategories({[1]={icons={},name=\"A\",state=0,subCategories={}}})",
                          "g_game.onParseStoreCreateProducts({categoryName=\"Search\",disableReasons={},"
                          "menuFilter={},offers={},redirectId=0,tooManyResults=false})",
                          "g_game.onMarketBrowse({}, {})", "g_game.onParseStoreError(\"oops\", 3)"}));
        g_game.processDisconnect();
        m_server.reset();
    }
}

} // namespace
