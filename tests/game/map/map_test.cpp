// The map store: placement and removal, missiles, block storage across
// floors, awareness ranges and what removeUnawareThings drops.

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"
#include "game/world/static_text.h"
#include "graphics/platform_window.h"

namespace {

using testsupport::makeThing;
using testsupport::TestCreature;
using testsupport::TypeBuilder;

// Ids are looked up per category: SetUp() registers 1 as an item, an effect and a missile without
// a clash.
constexpr uint16_t kGround = 1;
constexpr uint16_t kCommon = 2;
constexpr uint16_t kEffect = 1;
constexpr uint16_t kMissile = 1;

// Runs on the global g_map, so what a test leaves behind would reach the next one; TearDown() puts
// back the centre, the aware range and the floating-effect switch that tests here change.
class MapTest : public testsupport::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround);
        TypeBuilder(ThingCategoryItem, kCommon);
        TypeBuilder(ThingCategoryEffect, kEffect);
        TypeBuilder(ThingCategoryMissile, kMissile);
        m_map.init();
        m_map.setCentralPosition(kCentre);
    }

    void TearDown() override
    {
        m_map.clean();
        m_map.setCentralPosition({});
        m_map.resetAwareRange();
        m_map.setFloatingEffect(true);
        g_window.keyListeners.pop_back();
        // Events that the test queued run now, while the world fixture still stands.
        g_dispatcher.poll();
        g_textDispatcher.poll();
        WorldTest::TearDown();
    }

    // Tiles on the floor, counted block by block.
    int tileCount(uint8_t z)
    {
        // Looks up 81 by 81 squares, 960 to 1040 on both axes; getTile() answers null for a square
        // without a tile.
        int count = 0;
        for (int y = kCentre.y - 40; y <= kCentre.y + 40; ++y) {
            for (int x = kCentre.x - 40; x <= kCentre.x + 40; ++x)
                count += m_map.getTile(Position(x, y, z)) ? 1 : 0;
        }
        return count;
    }

    static constexpr Position kCentre{1000, 1000, 7};
    Map& m_map = g_map;
};

} // namespace

TEST_F(MapTest, PlacingAndRemovingThings)
{
    const Position position(1001, 1000, 7);
    m_map.addThing(makeThing<Item>(0), position);
    EXPECT_EQ(m_map.getTile(position), nullptr) << "an item of id 0 changes nothing";

    const auto ground = makeThing<Item>(kGround);
    const auto common = makeThing<Item>(kCommon);
    m_map.addThing(ground, position);
    m_map.addThing(common, position);
    ASSERT_NE(m_map.getTile(position), nullptr);
    EXPECT_EQ(m_map.getThing(position, 1), common);
    EXPECT_EQ(common->getTile(), m_map.getTile(position));
    EXPECT_TRUE(m_map.removeThingByPos(position, 0));
    EXPECT_EQ(m_map.getThing(position, 0), common);
    EXPECT_FALSE(m_map.removeThingByPos({1, 1, 7}, 0));
    EXPECT_EQ(m_map.getThing({1, 1, 7}, 0), nullptr);

    m_map.addThing(makeThing<Item>(kCommon), {65535, 10, 7});
    m_map.addThing(makeThing<Item>(kCommon), {10, 10, 16});
    EXPECT_EQ(m_map.getOrCreateTile({10, 10, 16}), nullptr);
    EXPECT_EQ(m_map.createTile({-1, 10, 7}), nullptr);
}

TEST_F(MapTest, EffectsOnGroundlessTilesOnlyWhenFloating)
{
    const Position bare(1002, 1000, 7);
    // The switch is read when the effect is added: the first add makes the tile but leaves the
    // effect out, as there is no ground; the second, with the switch on, puts it in.
    m_map.setFloatingEffect(false);
    m_map.addThing(makeThing<Effect>(kEffect), bare);
    ASSERT_NE(m_map.getTile(bare), nullptr) << "the tile is created all the same";
    EXPECT_FALSE(m_map.getTile(bare)->hasEffects());
    m_map.setFloatingEffect(true);
    m_map.addThing(makeThing<Effect>(kEffect), bare);
    EXPECT_TRUE(m_map.getTile(bare)->hasEffects());
}

TEST_F(MapTest, MissilesLiveOnTheirFloorNotOnATile)
{
    const Position position(1003, 1001, 7);
    const auto missile = makeThing<Missile>(kMissile);
    m_map.addThing(missile, position);
    EXPECT_EQ(m_map.getTile(position), nullptr);
    // The missile went to floor 7's list with its position set. The first removal takes it off
    // that list, so the second finds nothing and reports false.
    ASSERT_EQ(m_map.getFloorMissiles(7).size(), 1u);
    EXPECT_EQ(missile->getPosition(), position);
    EXPECT_TRUE(m_map.removeThing(missile));
    EXPECT_FALSE(m_map.removeThing(missile));

    // A floor outside the map has no list: the missile is left out.
    const auto lost = makeThing<Missile>(kMissile);
    m_map.addThing(lost, {1003, 1001, 20});
    EXPECT_FALSE(lost->getPosition().isValid());
    EXPECT_FALSE(m_map.removeThing(lost));
}

TEST_F(MapTest, BlocksAreKeptPerFloorAndRow)
{
    // A block is 32 by 32 squares of one floor. Columns 1000 and 1023 both give 31 when divided by
    // 32 and rows 0 and 31 give 0, so they share a key; row 1024 gives 32 and must not fold onto
    // row 0.
    EXPECT_NE(TileBlock::keyOf({1000, 0, 7}), TileBlock::keyOf({1000, 1024, 7}));
    EXPECT_EQ(TileBlock::keyOf({1000, 0, 7}), TileBlock::keyOf({1023, 31, 7}));
    EXPECT_EQ(TileBlock::slotOf({33, 65, 7}), size_t(1 * 32 + 1));
    m_map.addThing(makeThing<Item>(kCommon), {1000, 1000, 6});
    m_map.addThing(makeThing<Item>(kCommon), {1000, 1000, 7});
    m_map.addThing(makeThing<Item>(kCommon), {1023, 1023, 7});
    m_map.addThing(makeThing<Item>(kCommon), {1032, 1000, 7});
    // On floor 7, (1000, 1000) and (1023, 1023) lie in block (31, 31), while column 1032 gives
    // 1032 / 32 = 32: three items, two blocks. Floor 6 keeps its own.
    EXPECT_EQ(m_map.getBlockCount(6), 1u);
    EXPECT_EQ(m_map.getBlockCount(7), 2u);
    EXPECT_NE(m_map.getTile({1000, 1000, 6}), m_map.getTile({1000, 1000, 7}));
}

TEST_F(MapTest, AwareFloorsAboveAndUnderground)
{
    // The range reads left, top, right, bottom: around (1000, 1000) it spans columns 992 to 1009
    // and rows 994 to 1007. Another floor's square is first shifted by the floor difference, then
    // compared with these edges.
    EXPECT_EQ(m_map.getAwareRange(), (AwareRange{8, 6, 9, 7}));
    EXPECT_EQ(m_map.getFirstAwareFloor(), 0);
    EXPECT_EQ(m_map.getLastAwareFloor(), 7);
    EXPECT_TRUE(m_map.isAwareOfPosition({1000, 1003, 0})) << "seen at (993, 996) on floor 7";
    EXPECT_FALSE(m_map.isAwareOfPosition({1000, 1000, 0})) << "seen at (993, 993) on floor 7";
    EXPECT_FALSE(m_map.isAwareOfPosition({1000, 1000, 8}));

    m_map.setCentralPosition({1000, 1000, 10});
    EXPECT_EQ(m_map.getFirstAwareFloor(), 8);
    EXPECT_EQ(m_map.getLastAwareFloor(), 12);
    EXPECT_FALSE(m_map.isAwareOfPosition({1000, 1000, 13}));
    // Deeper floors project south-east, higher ones north-west.
    EXPECT_FALSE(m_map.isAwareOfPosition({1009, 1000, 11}));
    // One floor deeper adds one to both axes, so column 1008 is seen at 1009, the last one inside.
    // One floor higher takes one off: (993, 995) is seen at (992, 994), the very corner.
    EXPECT_TRUE(m_map.isAwareOfPosition({1008, 1000, 11}));
    EXPECT_TRUE(m_map.isAwareOfPosition({993, 995, 9}));
    EXPECT_FALSE(m_map.isAwareOfPosition({992, 995, 9}));
    // A range of floors wider than the depth stops at floor 0.
    g_gameConfig.setMapAwareUndergroundFloorRange(12);
    EXPECT_EQ(m_map.getFirstAwareFloor(), 0);
    EXPECT_EQ(m_map.getLastAwareFloor(), 15);
    // Back at two floors, floor 15 lies past the last aware one, 12. The next check passes because
    // the caller's range skips that test; the square is seen at (1005, 1005), within 20.
    g_gameConfig.setMapAwareUndergroundFloorRange(2);
    // With a range of its own the floor test is skipped.
    EXPECT_TRUE(m_map.isAwareOfPosition({1000, 1000, 15}, AwareRange{8, 6, 20, 20}));
}

TEST_F(MapTest, MovingTheCentreDropsWhatLeftTheAwareArea)
{
    const auto kept = makeThing<Item>(kCommon);
    const auto dropped = makeThing<Item>(kCommon);
    // Both items start on a corner of the area: (1009, 1007) and (992, 994). After the step to
    // (1001, 1001) the area spans columns 993 to 1010 and rows 995 to 1008, so the north-west one
    // falls out.
    m_map.addThing(kept, {1009, 1007, 7});
    m_map.addThing(dropped, {992, 994, 7});
    const auto walker = std::make_shared<TestCreature>(77);
    m_map.addCreature(walker);
    // Row 993 is already one outside the area; addThing() places the creature all the same, and
    // the tile stays until the centre moves.
    m_map.addThing(walker, {992, 993, 7});
    EXPECT_EQ(walker->getStackPos(), 0);

    m_map.setCentralPosition({1001, 1001, 7});
    ASSERT_NE(m_map.getTile({1009, 1007, 7}), nullptr);
    EXPECT_EQ(m_map.getTile({992, 994, 7}), nullptr);
    EXPECT_EQ(dropped->getStackPos(), -1) << "the dropped tile was cleaned";
    EXPECT_EQ(walker->getStackPos(), -1);
    EXPECT_EQ(m_map.getCreatureById(77), walker) << "the creature stays known";
    m_map.removeCreatureById(0);
    m_map.removeCreatureById(77);
    EXPECT_EQ(m_map.getCreatureById(77), nullptr);
}

// A creature that the map forgets as soon as it leaves its tile.
class ForgottenCreature : public TestCreature
{
public:
    using TestCreature::TestCreature;
    // Changes the creature list from within the removal that called it, so the map must not rely
    // on that list or on the creature's entry staying put during a cleaning.
    void onDisappear() override { g_map.removeCreatureById(getId()); }
};

TEST_F(MapTest, CreaturesMayBeForgottenWhileTheyDisappear)
{
    for (uint32_t id = 1; id <= 20; ++id) {
        const auto creature = std::make_shared<ForgottenCreature>(id);
        m_map.addCreature(creature);
        m_map.addThing(creature, {Position::kInvalidCoordinate - 1 - int(id), 1000, 7});
    }
    m_map.setCentralPosition({65000, 1000, 7});
    for (uint32_t id = 1; id <= 20; ++id)
        EXPECT_EQ(m_map.getCreatureById(id), nullptr) << id;
}

// An item whose removal, once, fills the floor with blocks it did not have,
// as a script handler of a removal may.
class SpreadingItem : public Item
{
public:
    void onDisappear() override
    {
        // The flag is set before the first item is added, so a second removal of this item adds
        // nothing.
        if (std::exchange(m_spread, true))
            return;
        // The step of 32 is a block's width: eight blocks across and eight down, each item in a
        // block of its own.
        for (int i = 0; i < kBlocks; ++i)
            g_map.addThing(makeThing<Item>(kCommon),
                           {uint16_t(target.x + 32 * (i % 8)), uint16_t(target.y + 32 * (i / 8)), target.z});
    }

    static constexpr int kBlocks = 64;
    Position target;

private:
    bool m_spread = false;
};

TEST_F(MapTest, TilesCleanedWhileHandlersAddBlocksLeaveTheMapWhole)
{
    const Position far{3000, 3000, 7};
    struct Case
    {
        const char* name;
        std::function<void()> clean;
    };
    // Both ways of emptying a tile call onDisappear() half-way, while the block store is in use;
    // the 64 new blocks may make it grow at that moment.
    const std::vector<Case> cases = {
        {"leaving the aware area", [&] { m_map.setCentralPosition(far); }},
        {"cleaning the tile", [&] { m_map.cleanTile(kCentre); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_map.clean();
        m_map.setCentralPosition(kCentre);
        const auto spreading = makeThing<SpreadingItem>(kCommon);
        spreading->target = far;
        m_map.addThing(spreading, kCentre);
        const size_t blocksBefore = m_map.getBlockCount(7);

        c.clean();
        EXPECT_EQ(m_map.getTile(kCentre), nullptr);
        EXPECT_EQ(spreading->getStackPos(), -1);
        // The centre's block may or may not be given up once its tile is gone, hence at least.
        // With one block before, 1 - 1 + 64 = 64 is the least that passes.
        EXPECT_GE(m_map.getBlockCount(7), blocksBefore - 1 + SpreadingItem::kBlocks);
        const TilePtr& placed = m_map.getTile({uint16_t(far.x + 32 * 7), uint16_t(far.y + 32 * 7), 7});
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->getThingCount(), 1);
    }
}

TEST_F(MapTest, FeatureSeventyTwoKeepsEveryTile)
{
    g_game.enableFeature(Crv::kFeatureKeepUnawareTiles);
    m_map.addThing(makeThing<Item>(kCommon), {980, 980, 7});
    m_map.setCentralPosition({1100, 1100, 7});
    EXPECT_NE(m_map.getTile({980, 980, 7}), nullptr);
}

TEST_F(MapTest, WideTileRangeSaturatesInsteadOfWrapping)
{
    g_game.enableFeature(Crv::kFeatureWideTileRange);
    m_map.addThing(makeThing<Item>(kCommon), {968, 1000, 7});
    m_map.addThing(makeThing<Item>(kCommon), {967, 1000, 7});
    // These are the values already in force, yet setting them still drops what is unaware. The
    // feature multiplies the range by 4 for keeping tiles: 8 * 4 = 32, so column 968 stays and 967
    // goes.
    m_map.setAwareRange({8, 6, 9, 7});
    EXPECT_NE(m_map.getTile({968, 1000, 7}), nullptr) << "32 columns west stay";
    EXPECT_EQ(m_map.getTile({967, 1000, 7}), nullptr);

    // 100 × 4 holds at 255 rather than wrapping to 144.
    m_map.addThing(makeThing<Item>(kCommon), {1000 - 200, 1000, 7});
    m_map.setAwareRange({100, 6, 9, 7});
    EXPECT_NE(m_map.getTile({1000 - 200, 1000, 7}), nullptr);
    EXPECT_EQ((AwareRange{100, 64, 1, 0}.scaled(4)), (AwareRange{255, 255, 4, 0}));
}

TEST_F(MapTest, CleanTileKeepsATileThatAWalkerCrosses)
{
    const Position plain(1001, 1001, 7);
    const Position crossed(1002, 1001, 7);
    m_map.addThing(makeThing<Item>(kGround), plain);
    m_map.addThing(makeThing<Item>(kGround), crossed);
    m_map.getTile(crossed)->addWalkingCreature(std::make_shared<TestCreature>(5));
    // Both tiles lose their ground, but the one a walking creature is registered on stays in the
    // store, empty; (1003, 1001) has no tile, which cleanTile() has to accept.
    m_map.cleanTile(plain);
    m_map.cleanTile(crossed);
    m_map.cleanTile({1003, 1001, 7});
    EXPECT_EQ(m_map.getTile(plain), nullptr);
    ASSERT_NE(m_map.getTile(crossed), nullptr);
    EXPECT_TRUE(m_map.getTile(crossed)->isEmpty());
}

TEST_F(MapTest, SameCentreDoesNothing)
{
    int before = tileCount(7);
    m_map.addThing(makeThing<Item>(kCommon), {1000, 1000, 7});
    m_map.setCentralPosition(kCentre);
    EXPECT_EQ(tileCount(7), before + 1);
    EXPECT_EQ(m_map.getCentralPosition(), kCentre);
}

TEST_F(MapTest, ALargeLyingCorpseCoversItsNorthWestNeighbours)
{
    TypeBuilder(ThingCategoryItem, 3).attr(ThingAttrLyingCorpse).size(2, 2);
    const Position corner(1001, 1001, 7);
    for (const Position& square : {Position(1000, 1000, 7), Position(1000, 1001, 7), Position(1002, 1001, 7)})
        m_map.addThing(makeThing<Item>(kGround), square);
    m_map.addThing(makeThing<Item>(3), corner);
    const TilePtr& tile = m_map.getTile(corner);
    ASSERT_TRUE(tile->hasFlag(HasLyingCorpse));
    // Called on the corpse's tile, this marks the squares its 2 by 2 size reaches to the west and
    // north as leaving their corpses to it. Called on a marked neighbour, as further down, it
    // clears that neighbour's mark, so the order of the calls decides.
    tile->onAddInMapView();
    EXPECT_TRUE(tile->drawsOwnCorpses());
    EXPECT_FALSE(m_map.getTile({1000, 1000, 7})->drawsOwnCorpses());
    EXPECT_FALSE(m_map.getTile({1000, 1001, 7})->drawsOwnCorpses());
    EXPECT_TRUE(m_map.getTile({1002, 1001, 7})->drawsOwnCorpses()) << "east lies outside the corpse";
    m_map.getTile({1000, 1000, 7})->onAddInMapView();
    EXPECT_TRUE(m_map.getTile({1000, 1000, 7})->drawsOwnCorpses());

    g_game.enableFeature(Crv::kFeatureIgnoreLyingCorpses);
    m_map.addThing(makeThing<Item>(3), {1003, 1003, 7});
    EXPECT_FALSE(m_map.getTile({1003, 1003, 7})->hasFlag(HasLyingCorpse));
}

TEST_F(MapTest, EndOfGameDropsEveryDynamicThing)
{
    const auto walker = std::make_shared<TestCreature>(9);
    m_map.addCreature(walker);
    m_map.addThing(walker, {1001, 1001, 7});
    m_map.addThing(makeThing<Missile>(kMissile), {1001, 1001, 7});
    m_map.addThing(makeThing<Item>(kGround), {1002, 1001, 7});
    // Creatures, missiles and tiles go in one call, although the test still holds the walker: its
    // stack position of -1 shows that it was taken off its tile.
    m_map.cleanDynamicThings();
    EXPECT_EQ(m_map.getCreatureById(9), nullptr);
    EXPECT_EQ(walker->getStackPos(), -1);
    EXPECT_TRUE(m_map.getFloorMissiles(7).empty());
    EXPECT_EQ(m_map.getTile({1002, 1001, 7}), nullptr);
    EXPECT_EQ(m_map.getCentralPosition(), kCentre) << "the centre and range stay";
    EXPECT_EQ(m_map.getAwareRange(), (AwareRange{8, 6, 9, 7}));
}
