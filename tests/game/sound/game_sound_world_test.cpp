// The game as the sound system sees it while the game layer runs.

#include <gtest/gtest.h>

#include <memory>

#include "game/game_test_support.h"
#include "game/map_test_support.h"
#include "game/session/game.h"
#include "game/sound/game_sound_world.h"
#include "game/world/local_player.h"
#include "sound/sound_manager.h"

namespace {

// Points the sound system at g_gameSoundWorld for the length of each test, so that what
// soundWorld() returns can be compared with the state the test gives g_game. The tests change the
// game through its own setters and read it back through soundWorld(), or through a sound path
// built from it.
class GameSoundWorldTest : public testsupport::GameSessionTest
{
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        testsupport::registerCreatureClasses();
        g_lua.registerClass<Player, Creature>();
        g_lua.registerClass<LocalPlayer, Player>();
        setSoundWorld(&g_gameSoundWorld);
    }

    // The installed sound world and the local player outlive the fixture, so both are cleared
    // here, before the base ends the session, and the next test starts without them.
    void TearDown() override
    {
        setSoundWorld(nullptr);
        g_game.setLocalPlayer(nullptr);
        GameSessionTest::TearDown();
    }
};

TEST_F(GameSoundWorldTest, TheSoundSystemReadsTheSessionsVersions)
{
    SoundManager sounds;
    for (const testsupport::VersionProfile& profile : testsupport::kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        testsupport::applyProfile(g_game, profile);
        EXPECT_EQ(soundWorld().getClientVersion(), profile.clientVersion);
        EXPECT_EQ(soundWorld().getProtocolVersion(), profile.protocolVersion);
        EXPECT_EQ(sounds.buildProtocolSoundPath("ambience/wind.ogg"),
                  "/sounds/" + std::to_string(profile.protocolVersion) + "/ambience/wind.ogg");
    }
    // With the versions reset, the path comes back as given, without the "/sounds/" and version
    // prefix.
    testsupport::resetVersions(g_game);
    EXPECT_EQ(sounds.buildProtocolSoundPath("ambience/wind.ogg"), "ambience/wind.ogg");
}

TEST_F(GameSoundWorldTest, TheLocalPlayerAndItsPosition)
{
    // Without a player the position is an empty optional, not a position of zeros, which would be
    // a real map square.
    EXPECT_FALSE(soundWorld().hasLocalPlayer());
    EXPECT_FALSE(soundWorld().getLocalPlayerPosition().has_value());

    auto player = std::make_shared<LocalPlayer>();
    player->setPosition(Position(100, 200, 7));
    g_game.setLocalPlayer(player);
    EXPECT_TRUE(soundWorld().hasLocalPlayer());
    EXPECT_EQ(soundWorld().getLocalPlayerPosition(), (SoundPosition{100, 200, 7}));
}

TEST_F(GameSoundWorldTest, MapPositionsAndHashesAgreeWithTheGames)
{
    // 70000 and 65636 are 4464 and 100 cut to 16 bits: off the map all the same.
    const Position positions[] = {{100, 200, 7},   {0, 0, 0},       {65534, 65534, 15}, {65535, 100, 7},
                                  {-1, 100, 7},    {100, 100, 16},  Position(),         {70000, 100, 7},
                                  {100, 70000, 7}, {65636, 100, 7}, {-65536, 100, 7}};
    for (const Position& position : positions) {
        SCOPED_TRACE(position.toString());
        const SoundPosition sound = toSoundPosition(position);
        EXPECT_EQ(soundWorld().isMapPosition(sound), position.isMapPosition());
        // The limits are written out too, since two checks that agree could share a mistake: 65534
        // and floor 15 are on the map, 65535 and floor 16 are not.
        EXPECT_EQ(soundWorld().isMapPosition(sound),
                  position.x >= 0 && position.x <= 65534 && position.y >= 0 && position.y <= 65534 && position.z <= 15);
        EXPECT_EQ(SoundPosition::Hasher()(sound), Position::Hasher()(position));
        // The way back must restore every coordinate in full: -65536 cut to 16 bits would return
        // as 0.
        EXPECT_EQ(toPosition(sound), position);
    }
}

} // namespace
