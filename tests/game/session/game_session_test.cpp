// The session's versions and features, as the asset loaders read them.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/test_support.h"
#include "game/client.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/local_player.h"
#include "net/output_message.h"
#include "script/lua_test_support.h"

namespace {

// Exercises a Game's client version, protocol version and feature switches, and the conditions
// under which it lets a player act. The version tests use the fixture's own m_game, and Lua
// handlers append each version change to a list that changes() joins, so a test sees which calls
// raised an event and in what order. The supported range lives in the global g_gameConfig, so a
// test has to raise it before using a newer version, and TearDown puts 740 back for the next one.
// Tests that touch the global g_game must restore it themselves.
class GameSessionTest : public testsupport::LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        run("g_game = { changes = {} }\n"
            "function g_game.onClientVersionChange(v) table.insert(g_game.changes, 'client ' .. v) end\n"
            "function g_game.onProtocolVersionChange(v) table.insert(g_game.changes, 'protocol ' .. v) end");
    }

    void TearDown() override
    {
        m_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        LuaTest::TearDown();
    }

    std::string changes() { return eval<std::string>("table.concat(g_game.changes, ', ')"); }

    Game m_game;
};

} // namespace

TEST_F(GameSessionTest, ClientVersionChecksTheRangeAndClearsFeatures)
{
    // The limit is still 740 here, so 739 fails below the range and 741 above it; neither call
    // leaves an entry in the change list.
    EXPECT_EQ(testsupport::errorOf([&] { m_game.setClientVersion(739); }), "Client version 739 not supported");
    EXPECT_EQ(testsupport::errorOf([&] { m_game.setClientVersion(741); }), "Client version 741 not supported");
    m_game.enableFeature(64);
    m_game.setClientVersion(740);
    EXPECT_EQ(m_game.getClientVersion(), 740);
    EXPECT_FALSE(m_game.getFeature(64));

    // The same version again keeps the features and raises nothing.
    m_game.enableFeature(64);
    m_game.setClientVersion(740);
    EXPECT_TRUE(m_game.getFeature(64));

    g_gameConfig.setLastSupportedVersion(1412);
    m_game.setClientVersion(1412);
    // Version 0 is accepted although it lies outside the range of 740 to 1412, and it raises a
    // change like the others.
    m_game.setClientVersion(0);
    EXPECT_EQ(changes(), "client 740, client 1412, client 0");
}

TEST_F(GameSessionTest, ProtocolVersionKeepsFeaturesAndChoosesTheAssets)
{
    EXPECT_EQ(testsupport::errorOf([&] { m_game.setProtocolVersion(1281); }), "Protocol version 1281 not supported");
    g_gameConfig.setLastSupportedVersion(1412);
    m_game.enableFeature(100);
    m_game.setProtocolVersion(1281);
    EXPECT_TRUE(m_game.getFeature(100));
    // Protobuf assets need both a protocol version of at least 1281 and feature 100 off: 1281 with
    // the feature on says no, switching it off says yes, and 1280 says no again.
    EXPECT_FALSE(m_game.isUsingProtobuf());
    m_game.disableFeature(100);
    EXPECT_TRUE(m_game.isUsingProtobuf());
    m_game.setProtocolVersion(1280);
    EXPECT_FALSE(m_game.isUsingProtobuf());
    EXPECT_EQ(changes(), "protocol 1281, protocol 1280");
    m_game.setProtocolVersion(0);
}

TEST_F(GameSessionTest, FeatureNumbersStopAt137)
{
    // The feature set has 138 bits, so 137 is the last valid number; reading or switching anything
    // above it throws instead of being ignored.
    m_game.setFeature(137, true);
    EXPECT_TRUE(m_game.getFeature(137));
    m_game.setFeature(137, false);
    EXPECT_FALSE(m_game.getFeature(137));
    try {
        m_game.getFeature(138);
        ADD_FAILURE() << "feature 138 answered";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "bitset::test: __position (which is 138) >= _Nb (which is 138)");
    }
    try {
        m_game.disableFeature(200);
        ADD_FAILURE() << "feature 200 switched";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "bitset::set: __position (which is 200) >= _Nb (which is 138)");
    }
    EXPECT_EQ(g_gameConfig.getSpriteSize(), 32);
}

// The network layer frames its messages by the client version of g_game.
TEST_F(GameSessionTest, MessagesFollowTheSessionsClientVersion)
{
    g_gameConfig.setLastSupportedVersion(1412);
    g_game.setClientVersion(1404);
    EXPECT_EQ(OutputMessage().getHeaderReserve(), 8);
    // The reserve shrinks from 8 to 7 bytes exactly between 1404 and 1405, so both sides of the
    // boundary are tested.
    g_game.setClientVersion(1405);
    EXPECT_EQ(OutputMessage().getHeaderReserve(), 7);
    // TearDown resets only m_game, so the global session has to be put back here.
    g_game.setClientVersion(0);
}

namespace {

// Replaces the connection check with a plain flag, so a case can be connected or not without a
// socket.
class ConnectedProtocol : public ProtocolGame
{
public:
    bool isConnected() const override { return connected; }
    bool connected = true;
};

TEST_F(GameSessionTest, WalkingValuesStartAtTheirDefaults)
{
    EXPECT_EQ(m_game.getPing(), -1) << "nothing measured yet";
    EXPECT_EQ(m_game.getWalkMaxSteps(), 0) << "one step at a time";
    EXPECT_FALSE(m_game.combat().isFollowing());
}

TEST_F(GameSessionTest, GameActionsNeedEverythingInPlace)
{
    struct Case
    {
        const char* name;
        bool online;
        bool player;
        bool dead;
        bool protocol;
        bool connected;
        bool allowed;
    };
    // Each row after the first breaks exactly one condition, so a failure names the check that
    // went missing.
    const Case cases[] = {
        {"all in place", true, true, false, true, true, true},  {"offline", false, true, false, true, true, false},
        {"no player", true, false, false, true, true, false},   {"dead player", true, true, true, true, true, false},
        {"no protocol", true, true, false, false, true, false}, {"disconnected", true, true, false, true, false, false},
    };
    // The player's health change reaches scripts as a LocalPlayer.
    g_lua.registerClass<AttachableObject>();
    // Each class names its base, so the registrations run from the base down to LocalPlayer.
    g_lua.registerClass<Thing, AttachableObject>();
    g_lua.registerClass<Creature, Thing>();
    g_lua.registerClass<Player, Creature>();
    g_lua.registerClass<LocalPlayer, Player>();
    for (const Case& c : cases) {
        // A new Game for each case keeps the player or protocol of one row from reaching the next.
        Game game;
        game.setOnline(c.online);
        if (c.player) {
            const auto player = std::make_shared<LocalPlayer>();
            player->setHealthPercent(c.dead ? 0 : 100);
            game.setLocalPlayer(player);
        }
        if (c.protocol) {
            const auto protocol = std::make_shared<ConnectedProtocol>();
            protocol->connected = c.connected;
            game.setProtocolGame(protocol);
        }
        EXPECT_EQ(game.canPerformGameAction(), c.allowed) << c.name;
        game.setOnline(false);
    }
}

// The client's end ends the session too, which lets go of its protocol.
TEST_F(GameSessionTest, TheClientsEndReleasesTheSessionsProtocol)
{
    Client client;
    client.init({});
    const auto protocol = std::make_shared<ProtocolGame>();
    g_game.setProtocolGame(protocol);
    client.terminate();
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    // A count of 1 leaves the test's own pointer as the sole owner, so the session kept no second
    // reference anywhere.
    EXPECT_EQ(protocol.use_count(), 1);
}

} // namespace
