// The item ambience driven by the game: the map's tile changes and the local
// player's steps reach the sound engine, items the server puts near the
// player sound on the ambient channel at the next tick and fall silent as the
// player walks away, and the game's end keeps only the music playing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/session/game_config.h"
#include "game/sound/item_ambience_test_support.h"
#include "game/world/monster.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
namespace ids = testsupport::ids;

constexpr uint16_t kEnd = 0xFF00;
constexpr int kMaxSkip = 255;
// The default aware area: eight tiles west, six north, nine east, seven south.
constexpr AwareRange kWideRange{8, 6, 9, 7};
constexpr int kAreaWidth = 18;
constexpr int kAreaHeight = 14;
// A centre above ground sees floors 7 to 0.
constexpr int kSurfaceFloors = 8;

// End words that describe exactly this many tiles as empty.
std::string emptyTiles(int tiles)
{
    Bytes bytes;
    while (tiles > 0) {
        const int run = std::min(tiles, kMaxSkip + 1);
        bytes.u16(uint16_t(kEnd | (run - 1)));
        tiles -= run;
    }
    return bytes.bytes();
}

class ItemAmbienceMessagesTest : public testsupport::ItemAmbienceTest
{
protected:
    // The server's first map: the wide area around the centre, empty but for
    // the local player on a ground at the centre.
    std::string mapDescription(const Position& centre) const
    {
        testsupport::CreatureWire player;
        player.marker = 0x62;
        player.id = m_player->getId();
        // Column by column from the north-west corner, floor 7 first.
        const int playerTile = int(kWideRange.left) * kAreaHeight + int(kWideRange.top);
        const int tiles = kAreaWidth * kAreaHeight * kSurfaceFloors;
        return Bytes().u8(0x64).position(centre).bytes() + emptyTiles(playerTile) +
               Bytes().u16(ids::kGround).raw(testsupport::creatureBytes(player)).u16(kEnd).bytes() +
               emptyTiles(tiles - playerTile - 1);
    }

    // The server's confirmation of a step west: the player moves, then the
    // map moves with a new, empty column.
    std::string stepWest(const Position& from) const
    {
        const Position to(from.x - 1, from.y, from.z);
        return Bytes().u8(0x6D).u16(0xFFFF).u32(m_player->getId()).position(to).bytes() + Bytes().u8(0x68).bytes() +
               emptyTiles(kAreaHeight * kSurfaceFloors);
    }

    void startSession(const testsupport::VersionProfile& profile)
    {
        use(profile);
        m_player->stopWalk();
        g_map.clean();
        g_sounds.stopAll();
        m_protocol = std::make_shared<ProtocolGame>();
        m_protocol->setLocalPlayer(m_player);
        putAmbienceFiles(profile.protocolVersion);
        g_map.setAwareRange(kWideRange);
        g_map.addCreature(m_player);
    }
};

// A monster of the map, standing nowhere yet.
CreaturePtr newMonster(uint32_t id)
{
    auto monster = std::make_shared<Monster>();
    monster->setId(id);
    g_map.addCreature(monster);
    return monster;
}

} // namespace

// The server's map with the player, an item of the counted type one tile
// east of it, and the player's steps west, the second guessed before the
// server confirms it, in every generation.
TEST_F(ItemAmbienceMessagesTest, AnItemTheServerAddsSoundsUntilThePlayerWalksAway)
{
    for (const testsupport::VersionProfile& profile : testsupport::kVersionProfiles) {
        SCOPED_TRACE(profile.name);
        startSession(profile);
        const std::string fire = "/sounds/" + std::to_string(profile.protocolVersion) + "/ambience/fire.ogg";
        const Position centre(1000, 1000, 7);
        parseLinedUp(mapDescription(centre));
        ASSERT_EQ(m_player->getPosition(), centre);
        tick();
        EXPECT_TRUE(itemRows().empty());

        const Position east(1001, 1000, 7);
        parseLinedUp(Bytes().u8(0x6A).position(east).u16(kCounted).bytes());
        EXPECT_TRUE(ambienceSources().empty()) << "tile changes wait for the tick";
        tick();
        std::vector<SoundDebugItemState> rows = itemRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].effectId, kAmbience);
        EXPECT_EQ(rows[0].itemCount, 1u);
        EXPECT_EQ(rows[0].audioFileId, kFireFile);
        EXPECT_FLOAT_EQ(rows[0].distance, 1.0f);
        EXPECT_EQ(rows[0].position, (SoundDebugMapPosition{east.x, east.y, east.z}));
        std::vector<SoundDebugSourceState> sources = ambienceSources();
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0].name, fire);
        EXPECT_EQ(sources[0].channelId, kAmbientChannel);
        EXPECT_TRUE(sources[0].looping);
        EXPECT_FLOAT_EQ(sources[0].gain, 0.5f) << "half the reach away";

        // One step west: at the far end of the reach, the same source at its floor gain.
        parseLinedUp(stepWest(centre));
        ASSERT_EQ(m_player->getPosition(), Position(999, 1000, 7));
        ASSERT_EQ(g_map.getCentralPosition(), Position(999, 1000, 7));
        EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested()) << "a step is no jump";
        tick();
        rows = itemRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_FLOAT_EQ(rows[0].distance, 2.0f);
        sources = ambienceSources();
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0].name, fire);
        EXPECT_FLOAT_EQ(sources[0].gain, 0.1f);

        // Another, walked ahead of the server: out of reach at once, and
        // silent; the server's confirmation changes nothing more.
        m_player->preWalk(Crv::West);
        ASSERT_EQ(m_player->getPosition(), Position(998, 1000, 7));
        EXPECT_TRUE(itemRows().empty());
        EXPECT_TRUE(ambienceSources().empty());
        parseLinedUp(stepWest(Position(999, 1000, 7)));
        EXPECT_FALSE(m_player->isPreWalking()) << "the server confirmed the step";
        ASSERT_EQ(m_player->Thing::getPosition(), Position(998, 1000, 7));
        ASSERT_EQ(m_player->getPosition(), Position(998, 1000, 7));
        ASSERT_EQ(g_map.getCentralPosition(), Position(998, 1000, 7));
        ASSERT_TRUE(g_map.getTile(east)) << "the item is still on the map";
        EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested());
        tick();
        EXPECT_TRUE(itemRows().empty());
        EXPECT_TRUE(ambienceSources().empty());
    }
}

// The map's additions, removals and cleaning of a tile near the player.
TEST_F(ItemAmbienceMessagesTest, TheMapsTileChangesReachTheAmbienceAtTheNextTick)
{
    use(testsupport::kNewestProfileVersion);
    putAmbienceFiles(testsupport::kNewestProfileVersion);
    const Position centre(1000, 1000, 7);
    const Position east(1001, 1000, 7);
    m_player->setPosition(centre);
    tick();
    ASSERT_TRUE(itemRows().empty());

    const ItemPtr first = Item::create(kCounted);
    const ItemPtr second = Item::create(kCounted);
    struct Change
    {
        const char* name;
        std::function<void()> apply;
        // The ambience's count after the next tick, and its file.
        uint32_t count;
        uint32_t file;
    };
    const std::vector<Change> changes = {
        {"an item added", [&] { g_map.addThing(first, east); }, 1, kFireFile},
        {"a second item", [&] { g_map.addThing(second, east); }, 2, kBonfireFile},
        {"an item removed", [&] { g_map.removeThing(first); }, 1, kFireFile},
        {"an item by its stack position", [&] { g_map.removeThingByPos(east, 0); }, 0, 0},
        {"an item again", [&] { g_map.addThing(first, east); }, 1, kFireFile},
        {"the tile cleaned", [&] { g_map.cleanTile(east); }, 0, 0},
    };
    uint32_t before = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        EXPECT_EQ(itemRows().empty() ? 0u : itemRows()[0].itemCount, before) << "not before the tick";
        tick();
        const std::vector<SoundDebugItemState> rows = itemRows();
        ASSERT_EQ(rows.size(), change.count == 0 ? 0u : 1u);
        if (change.count != 0) {
            EXPECT_EQ(rows[0].itemCount, change.count);
            EXPECT_EQ(rows[0].audioFileId, change.file);
        }
        before = change.count;
    }
}

// A full tile drops the thing at its limit for a new one: a creature coming
// onto it can push an item off.
TEST_F(ItemAmbienceMessagesTest, AnItemPushedOffAFullTileByACreatureIsNoLongerCounted)
{
    use(testsupport::kNewestProfileVersion);
    putAmbienceFiles(testsupport::kNewestProfileVersion);
    // The session's configuration goes back to its defaults after the test.
    g_gameConfig.setTileMaxThings(2);
    const Position centre(1000, 1000, 7);
    const Position east(1001, 1000, 7);
    m_player->setPosition(centre);
    tick();
    for (const uint16_t id : {ids::kGround, kCounted, kCounted})
        g_map.addThing(Item::create(id), east);
    tick();
    ASSERT_EQ(itemRows().size(), 1u);
    ASSERT_EQ(itemRows()[0].itemCount, 2u);

    g_map.addThing(newMonster(0x40000001), east);
    ASSERT_EQ(g_map.getTile(east)->getThingCount(), 3) << "one item went";
    tick();
    ASSERT_EQ(itemRows().size(), 1u);
    EXPECT_EQ(itemRows()[0].itemCount, 1u);
    EXPECT_EQ(itemRows()[0].audioFileId, kFireFile);
}

TEST_F(ItemAmbienceMessagesTest, OnlyTheLocalPlayersStepsMoveTheListener)
{
    use(testsupport::kNewestProfileVersion);
    putAmbienceFiles(testsupport::kNewestProfileVersion);
    const CreaturePtr monster = newMonster(0x40000001);
    const Position centre(1000, 1000, 7);
    m_player->setPosition(centre);
    monster->setPosition(centre);

    // Not tracking yet: the player's step asks for the first build, a monster's does not.
    g_sounds.resetItemAmbience();
    monster->setPosition(Position(1001, 1000, 7));
    EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested());
    m_player->setPosition(Position(1001, 1000, 7));
    EXPECT_TRUE(g_sounds.isItemAmbienceRebuildRequested());

    // Tracking: a step of the player moves the ambience at once.
    m_player->setPosition(centre);
    g_map.addThing(Item::create(kCounted), Position(1001, 1000, 7));
    tick();
    ASSERT_EQ(itemRows().size(), 1u);
    EXPECT_FLOAT_EQ(itemRows()[0].distance, 1.0f);
    monster->setPosition(Position(1002, 1000, 7));
    EXPECT_FLOAT_EQ(itemRows()[0].distance, 1.0f);
    m_player->setPosition(Position(999, 1000, 7));
    ASSERT_EQ(itemRows().size(), 1u);
    EXPECT_FLOAT_EQ(itemRows()[0].distance, 2.0f);
    EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested());
}

// The game's end stops every channel but the music's, and the ambience.
TEST_F(ItemAmbienceMessagesTest, TheGameEndKeepsOnlyTheMusicPlaying)
{
    use(testsupport::kNewestProfileVersion);
    putAmbienceFiles(testsupport::kNewestProfileVersion);
    const std::string file = "/sounds/" + std::to_string(testsupport::kNewestProfileVersion) + "/ambience/fire.ogg";
    constexpr int kMusicChannel = 1;
    const SoundSourcePtr music = g_sounds.playChannelSound(kMusicChannel, file, 0.0f, 1.0f, 1.0f);
    const SoundSourcePtr effect = g_sounds.playChannelSound(SoundManager::kProtocolMainChannel, file, 0.0f, 1.0f, 1.0f);
    ASSERT_TRUE(music && effect);
    ASSERT_TRUE(music->isPlaying() && effect->isPlaying());
    g_sounds.requestItemAmbienceRebuild();

    g_game.processGameEnd();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FALSE(effect->isPlaying());
    EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested());
}
