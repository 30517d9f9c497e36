// The map as the item ambience reads it (the item types of a tile in stack
// order, the blocks of a floor) and the map's calls that ask the ambience to
// rebuild or to forget everything.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/protocol_world_test_support.h"
#include "game/sound/game_sound_world.h"
#include "game/world/effect.h"
#include "sound/sound_manager.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
namespace ids = testsupport::ids;

constexpr uint16_t kEnd = 0xFF00;

class ItemAmbienceWorldTest : public testsupport::ProtocolWorldTest
{
protected:
    void SetUp() override
    {
        ProtocolWorldTest::SetUp();
        setSoundWorld(&g_gameSoundWorld);
        g_sounds.resetItemAmbience();
    }

    void TearDown() override
    {
        setSoundWorld(nullptr);
        g_sounds.resetItemAmbience();
        ProtocolWorldTest::TearDown();
    }

    static std::pair<bool, std::vector<uint32_t>> itemsAt(const Position& position)
    {
        // Filled beforehand: the query empties the list itself.
        std::vector<uint32_t> ids{7, 7};
        const bool found = soundWorld().getTileItemTypeIds(toSoundPosition(position), ids);
        return {found, ids};
    }

    static std::vector<std::tuple<int32_t, int32_t, int>> originsOn(uint8_t z)
    {
        std::vector<std::tuple<int32_t, int32_t, int>> origins;
        for (const SoundPosition& origin : soundWorld().getMapBlockOrigins(z))
            origins.emplace_back(origin.x, origin.y, origin.z);
        std::sort(origins.begin(), origins.end());
        return origins;
    }
};

} // namespace

// A tile described by the server in each generation's layout: a ground, an
// item, a monster and a stack of fifty, then the player's own look.
TEST_F(ItemAmbienceWorldTest, ATilesItemTypesInStackOrderWithoutItsCreatures)
{
    std::vector<testsupport::VersionProfile> profiles = testsupport::kVersionProfiles;
    // The environment word before a tile's things.
    profiles.push_back({"1412 with environment", 1412, 1412, {Crv::kFeatureEnvironmentEffect}});
    const Position square(1000, 1000, 7);
    for (const testsupport::VersionProfile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        useProfile(profile);
        g_map.clean();
        testsupport::CreatureWire monster;
        monster.id = 0x40000001;
        monster.type = 1;
        Bytes tile;
        tile.position(square);
        if (testsupport::featureOn(Crv::kFeatureEnvironmentEffect))
            tile.u16(0);
        tile.u16(ids::kGround).u16(ids::kCommon).raw(testsupport::creatureBytes(monster)).u16(ids::kStackable).u8(50);
        parseAll(tile.u16(kEnd).bytes(),
                 [&](const InputMessagePtr& msg) { gameprotocol::parseUpdateTile(*m_protocol, msg); });
        ASSERT_EQ(g_map.getTile(square)->getThingCount(), 4);

        EXPECT_EQ(itemsAt(square), std::pair(true, std::vector<uint32_t>{ids::kGround, ids::kCommon, ids::kStackable}));

        // An item put on top by the server's add message.
        parseAll(Bytes().position(square).u16(ids::kLastItem).bytes(),
                 [&](const InputMessagePtr& msg) { gameprotocol::parseTileAddThing(*m_protocol, msg); });
        EXPECT_EQ(itemsAt(square),
                  std::pair(true, std::vector<uint32_t>{ids::kGround, ids::kLastItem, ids::kCommon, ids::kStackable}));
    }
}

TEST_F(ItemAmbienceWorldTest, AbsentTilesAndTilesWithoutItems)
{
    const Position onlyCreature(1000, 1001, 7);
    placeMonster(0x40000002, onlyCreature);
    const Position emptied(1001, 1001, 7);
    g_map.addThing(Item::create(ids::kGround), emptied);
    // A tile kept by its effect after the server cleaned it.
    auto effect = std::make_shared<Effect>();
    effect->setId(ids::kLootEffect);
    g_map.addThing(effect, emptied);
    ASSERT_TRUE(g_map.getTile(emptied));
    // The tile that x 70000 would name if it were cut to the map's 16 bits.
    const Position wrapped(70000 - 65536, 1001, 7);
    g_map.addThing(Item::create(ids::kCommon), wrapped);
    ASSERT_TRUE(g_map.getTile(wrapped));

    struct Case
    {
        const char* name;
        Position position;
        bool found;
    };
    const Case cases[] = {
        {"a creature alone", onlyCreature, true},
        {"never described", {1002, 1002, 7}, false},
        {"a block the map does not hold", {2000, 2000, 7}, false},
        {"a floor the map does not hold", {1000, 1000, 16}, false},
        {"no map position", Position(), false},
        {"x beyond 16 bits", {70000, 1001, 7}, false},
        {"y beyond 16 bits", {1001, 1001 + 65536, 7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemsAt(c.position), std::pair(c.found, std::vector<uint32_t>{}));
    }

    g_map.cleanTile(emptied);
    ASSERT_TRUE(g_map.getTile(emptied)) << "the effect keeps the tile";
    EXPECT_EQ(itemsAt(emptied), std::pair(true, std::vector<uint32_t>{}));
}

TEST_F(ItemAmbienceWorldTest, TheCornersOfTheBlocksOfEachFloor)
{
    // Two tiles in one block, its neighbours east and south, the block at
    // the far corner of the map, and one block on the floor above.
    for (const Position& position : {Position(1000, 1000, 7), Position(1023, 1023, 7), Position(1024, 1000, 7),
                                     Position(1000, 1024, 7), Position(65534, 65534, 7), Position(0, 31, 6)})
        g_map.addThing(Item::create(ids::kCommon), position);

    using Origins = std::vector<std::tuple<int32_t, int32_t, int>>;
    EXPECT_EQ(originsOn(7), (Origins{{992, 992, 7}, {992, 1024, 7}, {1024, 992, 7}, {65504, 65504, 7}}));
    EXPECT_EQ(originsOn(6), (Origins{{0, 0, 6}}));
    EXPECT_EQ(originsOn(5), Origins{});
    EXPECT_EQ(originsOn(16), Origins{}) << "past the map's floors";

    g_map.clean();
    EXPECT_EQ(originsOn(7), Origins{});
}

// The centre moves: the ambience rebuilds after a jump, a floor change, a
// first centre, and whenever tiles left the map; a step keeps it.
TEST_F(ItemAmbienceWorldTest, TheMapAsksForARebuildAfterAJumpOrDroppedTiles)
{
    struct Case
    {
        const char* name;
        Position from;
        Position to;
        // A tile on the west edge of the 3 x 3 area around the start.
        bool westTile;
        bool keepUnawareTiles;
        bool rebuild;
    };
    const Position start = kCentre;
    const Case cases[] = {
        {"a first centre", Position(), start, false, false, true},
        {"a step east", start, {1001, 1000, 7}, false, false, false},
        {"a diagonal step", start, {999, 1001, 7}, false, false, false},
        {"two tiles", start, {1002, 1000, 7}, false, false, true},
        {"a knight's move", start, {1001, 1002, 7}, false, false, true},
        {"a floor up", start, {1000, 1000, 6}, false, false, true},
        {"a step that drops a tile", start, {1001, 1000, 7}, true, false, true},
        {"a step with unaware tiles kept", start, {1001, 1000, 7}, true, true, false},
        {"a step that keeps the tile", start, {999, 1000, 7}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.clean();
        g_game.setFeature(Crv::kFeatureKeepUnawareTiles, c.keepUnawareTiles);
        g_map.setCentralPosition(c.from);
        if (c.westTile)
            g_map.addThing(Item::create(ids::kCommon), Position(999, 1000, 7));
        g_sounds.resetItemAmbience();
        g_map.setCentralPosition(c.to);
        EXPECT_EQ(g_sounds.isItemAmbienceRebuildRequested(), c.rebuild);
        if (c.westTile) {
            EXPECT_EQ(bool(g_map.getTile(Position(999, 1000, 7))), !c.rebuild) << "the tile is dropped exactly then";
        }
    }
}

TEST_F(ItemAmbienceWorldTest, ASmallerAwareAreaThatDropsTilesAsksForARebuild)
{
    g_map.addThing(Item::create(ids::kCommon), Position(1001, 1001, 7));
    g_map.setAwareRange({1, 1, 2, 2});
    EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested()) << "nothing dropped";
    g_map.setAwareRange({1, 1, 0, 0});
    EXPECT_TRUE(g_sounds.isItemAmbienceRebuildRequested());
    EXPECT_FALSE(g_map.getTile(Position(1001, 1001, 7)));
}

TEST_F(ItemAmbienceWorldTest, TheMapsClearsAndTheGameEndForgetTheAmbience)
{
    const std::pair<const char*, std::function<void()>> clears[] = {
        {"the dynamic things", [] { g_map.cleanDynamicThings(); }},
        {"everything", [] { g_map.clean(); }},
        {"the game's end", [] { g_game.processGameEnd(); }},
    };
    for (const auto& [name, clear] : clears) {
        SCOPED_TRACE(name);
        g_map.addThing(Item::create(ids::kCommon), kCentre);
        g_sounds.requestItemAmbienceRebuild();
        clear();
        EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested());
        EXPECT_FALSE(g_map.getTile(kCentre));
    }
}
