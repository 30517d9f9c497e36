// The tile and creature-move messages: things added, replaced and removed at
// stack positions or by creature id, tiles described again, and creatures
// moved between tiles, with the logged failures that change nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/protocol_world_test_support.h"

namespace {

using Bytes = testsupport::ServerMessageBuilder;
namespace ids = testsupport::ids;

// Feeds hand-built server message bytes straight to the tile and creature-move parsers and
// compares the resulting stacks on the global map with expected ids. Each test starts from one
// square holding two items; parse applies a message to the fixture's protocol and stackIds reads
// the outcome back. Within a test the messages build on each other, so a stack position sent later
// depends on what earlier ones left behind. Failure cases capture the log, and several also check
// that the stack stayed as it was.
class TileMessagesTest : public testsupport::ProtocolWorldTest
{
protected:
    void SetUp() override
    {
        // The ground ends up at stack position 0 and the common item at 1, the numbers the tests
        // send as stack position bytes.
        ProtocolWorldTest::SetUp();
        m_ground = Item::create(ids::kGround);
        m_common = Item::create(ids::kCommon);
        g_map.addThing(m_ground, kSquare);
        g_map.addThing(m_common, kSquare);
    }

    // Lists ids from stack position 0 upward, with a creature showing as its creature id. A
    // missing tile and an empty one both give an empty list, so a test that must tell them apart
    // has to ask the map for the tile.
    static std::vector<uint32_t> stackIds(const Position& position)
    {
        std::vector<uint32_t> list;
        if (const TilePtr& tile = g_map.getTile(position)) {
            for (const ThingPtr& thing : tile->getThings())
                list.push_back(thing->getId());
        }
        return list;
    }
    void parse(void (*parser)(ProtocolGame&, const InputMessagePtr&), const std::string& bytes)
    {
        parseAll(bytes, [&](const InputMessagePtr& msg) { parser(*m_protocol, msg); });
    }

    static constexpr Position kSquare{1000, 1000, 7};
    ItemPtr m_ground;
    ItemPtr m_common;
};

} // namespace

TEST_F(TileMessagesTest, AddedThingsGoByPriorityOrToTheSentStackPosition)
{
    // No stack position is sent here; the 5 after the id is the stackable's count. The item lands
    // between ground and common item.
    parse(&gameprotocol::parseTileAddThing, Bytes().position(kSquare).u16(ids::kStackable).u8(5).bytes());
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround, ids::kStackable, ids::kCommon}));

    // From here on the message carries a stack position byte between the position and the thing.
    // The stack holds positions 0 to 2, so the 3 sent next appends at the end.
    g_game.enableFeature(Crv::kFeatureTileAddStackPos);
    parse(&gameprotocol::parseTileAddThing, Bytes().position(kSquare).u8(3).u16(ids::kLastItem).bytes());
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround, ids::kStackable, ids::kCommon, ids::kLastItem}));

    // A thing on a square the map has no tile for makes the tile.
    const Position open(1001, 1001, 7);
    parse(&gameprotocol::parseTileAddThing, Bytes().position(open).u8(0).u16(ids::kGround).bytes());
    EXPECT_EQ(stackIds(open), (std::vector<uint32_t>{ids::kGround}));
}

TEST_F(TileMessagesTest, TransformReplacesAtTheSameStackPosition)
{
    parse(&gameprotocol::parseTileTransformThing, Bytes().position(kSquare).u8(1).u16(ids::kLastItem).bytes());
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround, ids::kLastItem}));

    // Named by creature id: the new thing takes the creature's place.
    const CreaturePtr monster = placeMonster(0x40000001, kSquare);
    // Read before the transform, which takes the creature off the tile. The final list shows the
    // value is 1, between the ground and the last item.
    const int stackPos = monster->getStackPos();
    // 0xFFFF stands where a position's x would be and says that a creature id follows instead of a
    // position and stack position.
    parse(&gameprotocol::parseTileTransformThing, Bytes().u16(0xFFFF).u32(monster->getId()).u16(ids::kCommon).bytes());
    EXPECT_EQ(g_map.getThing(kSquare, int16_t(stackPos))->getId(), ids::kCommon);
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround, ids::kCommon, ids::kLastItem}));

    // The stack has positions 0 to 2, so 9 misses. Both the lookup and the parser log an error,
    // and the same capture serves the loose creature below.
    nettest::LogCapture log;
    parse(&gameprotocol::parseTileTransformThing, Bytes().position(kSquare).u8(9).u16(ids::kCommon).bytes());
    EXPECT_TRUE(log.hasError("no thing at pos:1000,1000,7, stackpos:9"));
    EXPECT_TRUE(log.hasError("ProtocolGame::parseTileTransformThing: no thing"));

    // A creature the map knows but no tile holds is not replaced.
    const auto loose = std::make_shared<Monster>();
    loose->setId(0x40000005);
    // Registers the creature by id without putting it on a tile, so the lookup succeeds and it is
    // the removal that fails, with a different error from the one above.
    g_map.addCreature(loose);
    parse(&gameprotocol::parseTileTransformThing,
          Bytes().u16(0xFFFF).u32(loose->getId()).u16(ids::kStackable).u8(3).bytes());
    EXPECT_TRUE(log.hasError("ProtocolGame::parseTileTransformThing: unable to remove thing"));
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround, ids::kCommon, ids::kLastItem}));
}

TEST_F(TileMessagesTest, RemovesByStackPositionAndTheirMisses)
{
    parse(&gameprotocol::parseTileRemoveThing, Bytes().position(kSquare).u8(1).bytes());
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround}));

    nettest::LogCapture log;
    // Only position 0 is left after the removal above, so 4 finds nothing.
    parse(&gameprotocol::parseTileRemoveThing, Bytes().position(kSquare).u8(4).bytes());
    EXPECT_TRUE(log.hasError("no thing at pos:1000,1000,7, stackpos:4"));
    EXPECT_TRUE(log.hasError("ProtocolGame::parseTileRemoveThing: no thing"));
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround}));

    // A creature the map knows but no tile holds cannot be removed.
    const auto loose = std::make_shared<Monster>();
    loose->setId(0x40000002);
    g_map.addCreature(loose);
    parse(&gameprotocol::parseTileRemoveThing, Bytes().u16(0xFFFF).u32(loose->getId()).bytes());
    EXPECT_TRUE(log.hasError("ProtocolGame::parseTileRemoveThing: unable to remove thing"));
}

TEST_F(TileMessagesTest, CreaturesMoveBetweenTilesAndOntoUnknownOnes)
{
    testsupport::GameClock clock;
    const CreaturePtr monster = placeMonster(0x40000003, kSquare);
    // Each step appends its two x coordinates to a Lua list, so a walk from x 1000 to 1001 is
    // recorded as "1000>1001".
    run("events = {} function creatureWalked(self, from, to) events[#events + 1] = from.x .. '>' .. to.x end");
    g_lua.pushObject(monster);
    g_lua.setGlobal("monster");
    run("monster.onWalk = creatureWalked");

    const Position east(1001, 1000, 7);
    // With ground at position 0 the creature arrives at 1, which the second move names by stack
    // position.
    g_map.addThing(Item::create(ids::kGround), east);
    parse(&gameprotocol::parseCreatureMove, Bytes().u16(0xFFFF).u32(monster->getId()).position(east).bytes());
    EXPECT_EQ(monster->getPosition(), east);
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround, ids::kCommon}));
    EXPECT_EQ(stackIds(east), (std::vector<uint32_t>{ids::kGround, monster->getId()}));
    EXPECT_EQ(eval<std::string>("table.concat(events, ',')"), "1000>1001") << "a one-square move is a step";

    // By position and stack position, onto a square without a tile.
    const Position far(1000, 1002, 7);
    // From (1001,1000) to (1000,1002) is two squares on the y axis, so the walk callback must stay
    // silent and the list keep its single entry.
    parse(&gameprotocol::parseCreatureMove, Bytes().position(east).u8(1).position(far).bytes());
    EXPECT_EQ(monster->getPosition(), far);
    EXPECT_EQ(stackIds(far), (std::vector<uint32_t>{monster->getId()}));
    EXPECT_EQ(stackIds(east), (std::vector<uint32_t>{ids::kGround}));
    EXPECT_EQ(eval<std::string>("table.concat(events, ',')"), "1000>1001") << "a jump is no step";
    // Pending step events hold their creature until they run.
    monster->stopWalk();
    clock.advance(1000);
    // Drops the Lua global's reference to the creature.
    run("monster = nil");
}

TEST_F(TileMessagesTest, AMoveNamingAnItemOrNothingMovesNothing)
{
    nettest::LogCapture log;
    // Stack position 1 holds the common item: a thing is there, but not a creature.
    parse(&gameprotocol::parseCreatureMove, Bytes().position(kSquare).u8(1).position(Position(1001, 1000, 7)).bytes());
    EXPECT_TRUE(log.hasError("ProtocolGame::parseCreatureMove: no creature found to move"));
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround, ids::kCommon}));

    const auto loose = std::make_shared<Monster>();
    loose->setId(0x40000004);
    g_map.addCreature(loose);
    parse(&gameprotocol::parseCreatureMove, Bytes().u16(0xFFFF).u32(loose->getId()).position(kSquare).bytes());
    EXPECT_TRUE(log.hasError("ProtocolGame::parseCreatureMove: unable to remove creature"));
    // The destination tile exists, yet the creature is not placed on it, because the move ends
    // once the removal fails.
    EXPECT_EQ(loose->getTile(), nullptr);
}

TEST_F(TileMessagesTest, AnUpdatedTileIsCleanedAndRefilled)
{
    // 0xFF05 ends the list of things just as 0xFF00 does below. Neither old item survives, since
    // the description replaces the whole stack.
    parse(&gameprotocol::parseUpdateTile, Bytes().position(kSquare).u16(ids::kLastItem).u16(0xFF05).bytes());
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kLastItem}));
    parse(&gameprotocol::parseUpdateTile, Bytes().position(kSquare).u16(0xFF00).bytes());
    // A description without things leaves no tile at all, which stackIds could not tell from an
    // empty one.
    EXPECT_EQ(g_map.getTile(kSquare), nullptr);
}

TEST_F(TileMessagesTest, ThePlayerPlacedByADescriptionForgetsItsGuessedSteps)
{
    testsupport::GameClock clock;
    useProfile(testsupport::kVersionProfiles[1]);
    m_player->setId(0x10000001);
    // Registered by id first, so that the description below, which names the creature as already
    // known, resolves to this same player.
    g_map.addCreature(m_player);
    g_map.addThing(m_player, kSquare);
    m_player->preWalk(Crv::East);
    // Without a recorded guess the later check for an empty list would pass for nothing.
    ASSERT_FALSE(m_player->getPreWalks().empty());

    testsupport::CreatureWire wire;
    wire.marker = 0x62;
    wire.id = m_player->getId();
    parse(&gameprotocol::parseUpdateTile,
          Bytes().position(kSquare).u16(ids::kGround).raw(testsupport::creatureBytes(wire)).u16(0xFF00).bytes());
    EXPECT_TRUE(m_player->getPreWalks().empty());
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround, m_player->getId()}));
    m_player->stopWalk();
    clock.advance(1000);
}

TEST_F(TileMessagesTest, AKnownCreaturePlacedElsewhereLeavesItsOldTile)
{
    useProfile(testsupport::kVersionProfiles[1]);
    const Position east(1001, 1000, 7);
    testsupport::CreatureWire wire;
    wire.id = 0x40000001;
    parse(&gameprotocol::parseTileAddThing, Bytes().position(kSquare).raw(testsupport::creatureBytes(wire)).bytes());
    const CreaturePtr monster = g_map.getCreatureById(wire.id);
    ASSERT_TRUE(monster);
    ASSERT_EQ(monster->getTile(), g_map.getTile(kSquare));

    // Marker 0x62 names a creature the client already knows, so the same object has to move
    // instead of a second one being made.
    wire.marker = 0x62;
    const std::string known = testsupport::creatureBytes(wire);
    parse(&gameprotocol::parseTileAddThing, Bytes().position(east).raw(known).bytes());
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround, ids::kCommon}));
    EXPECT_EQ(stackIds(east), (std::vector<uint32_t>{wire.id}));
    EXPECT_EQ(monster->getPosition(), east);

    // A transform naming an item puts the creature in the item's place.
    parse(&gameprotocol::parseTileTransformThing, Bytes().position(kSquare).u8(1).raw(known).bytes());
    // The creature takes over position 1 from the common item and leaves the eastern square in the
    // same message.
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround, wire.id}));
    EXPECT_TRUE(stackIds(east).empty());

    // A tile description holding it, twice over as well.
    parse(&gameprotocol::parseUpdateTile,
          Bytes().position(east).u16(ids::kGround).raw(known).raw(known).u16(0xFF00).bytes());
    EXPECT_EQ(stackIds(kSquare), (std::vector<uint32_t>{ids::kGround}));
    // Though described twice, the creature stands in the stack once, above the new ground.
    EXPECT_EQ(stackIds(east), (std::vector<uint32_t>{ids::kGround, wire.id}));
    EXPECT_EQ(monster->getPosition(), east);
    g_dispatcher.poll();
}
