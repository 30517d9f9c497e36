// The map's questions: spectators in rectangles and patterns, lines of
// sight, item searches, minimap colours, tints, tile lists, attached
// widgets, and what the minimap hears of tile changes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/test_support.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"
#include "game/world/static_text.h"
#include "graphics/platform_window.h"
#include "ui/ui_widget.h"

namespace {

using testsupport::LogWatch;
using testsupport::makeThing;
using testsupport::TestCreature;
using testsupport::TypeBuilder;

// Ids of the item types that SetUp() registers. They differ in what the map's questions look at:
// ground, a wall that blocks projectiles, a plain item, and ground without a minimap colour.
enum Kind : uint16_t {
    kGround = 1,
    kWall,
    kCommon,
    kColourless,
};
// Effects are a category of their own, so this id does not clash with kGround, which is also 1.
constexpr uint16_t kEffect = 1;

// Works on the global map and minimap, so whatever a test leaves in them has to be undone in
// TearDown() before the next one starts.
class MapQueriesTest : public testsupport::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        m_savedLevel = g_logger.getLevel();
        // The tests of refused patterns count logged messages, so the level must not filter them
        // out, whatever was set before.
        g_logger.setLevel(Fw::LogInfo);
        // The speed of 150 and the colour 20 come back in the minimap tests, where the speed is
        // held in tens, as 15.
        TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround).groundSpeed(150).minimapColor(20);
        TypeBuilder(ThingCategoryItem, kWall).attr(ThingAttrOnBottom).attr(ThingAttrBlockProjectile).minimapColor(90);
        TypeBuilder(ThingCategoryItem, kCommon);
        TypeBuilder(ThingCategoryItem, kColourless).attr(ThingAttrGround);
        TypeBuilder(ThingCategoryEffect, kEffect);
        g_map.init();
        g_minimap.init();
        // The centre decides which squares and floors are aware, and with it what the spectator
        // searches over several floors may return.
        g_map.setCentralPosition(kCentre);
    }

    void TearDown() override
    {
        g_map.clean();
        g_minimap.terminate();
        g_map.setCentralPosition({});
        g_map.resetAwareRange();
        // Removes whichever listener was added last and needs at least one to be there. A test
        // that registers its own key listener has to take it off again, or the wrong one goes
        // here.
        g_window.keyListeners.pop_back();
        // Runs what the test left queued while its objects are still in place, so that it does not
        // run in the middle of a later test.
        g_dispatcher.poll();
        g_textDispatcher.poll();
        g_logger.setLevel(m_savedLevel);
        WorldTest::TearDown();
    }

    // Ids need not be unique: each call makes a new creature object, which one test uses to put
    // the same id on two squares.
    CreaturePtr creatureAt(uint32_t id, const Position& position)
    {
        auto creature = std::make_shared<TestCreature>(id);
        g_map.addThing(creature, position);
        return creature;
    }

    ItemPtr itemAt(uint16_t id, const Position& position)
    {
        auto item = makeThing<Item>(id);
        g_map.addThing(item, position);
        return item;
    }

    // Keeps the order of the list, so comparing ids also checks the order in which squares and
    // floors were visited.
    static std::vector<uint32_t> ids(const std::vector<CreaturePtr>& creatures)
    {
        std::vector<uint32_t> result;
        for (const CreaturePtr& creature : creatures)
            result.push_back(creature->getId());
        return result;
    }

    static constexpr Position kCentre{1000, 1000, 7};

private:
    Fw::LogLevel m_savedLevel = Fw::LogInfo;
};

} // namespace

TEST_F(MapQueriesTest, SpectatorsInARectangle)
{
    creatureAt(1, {999, 999, 7});
    creatureAt(2, {1001, 999, 7});
    creatureAt(3, {1000, 1000, 7});
    creatureAt(4, {999, 1001, 7});
    creatureAt(5, {1002, 1000, 7}); // outside the 3 × 3 square
    creatureAt(6, {1000, 1000, 6}); // a floor up
    creatureAt(7, {1000, 1000, 8}); // below the aware floors of a surface centre
    creatureAt(8, {0, 0, 7});
    // Another creature object of a listed id, on a later square.
    creatureAt(1, {1001, 1001, 7});

    // The searches run while the table is built, with all creatures already placed; the loop only
    // compares.
    struct Case
    {
        const char* name;
        std::vector<CreaturePtr> found;
        std::vector<uint32_t> expected;
    };
    // The four ranges of the Ex form reach west, east, north and south: 0, 2, 0, 0 covers x 1000
    // to 1002 in one row and finds 3 and 5. Of two creatures with the same id only the first one
    // met is listed. That is why id 1 comes last in the search below the centre: the creature at
    // (999, 999) is out of range there, and the one at (1001, 1001) counts.
    const std::vector<Case> cases = {
        {"3 × 3, row by row", g_map.getSpectatorsInRange(kCentre, false, 1, 1), {1, 2, 3, 4}},
        {"east side only", g_map.getSpectatorsInRangeEx(kCentre, false, 0, 2, 0, 0), {3, 5}},
        {"north-west only", g_map.getSpectatorsInRangeEx(kCentre, false, 1, 0, 1, 0), {1, 3}},
        {"every aware floor, highest first", g_map.getSpectatorsInRange(kCentre, true, 1, 1), {6, 1, 2, 3, 4}},
        {"the aware range", g_map.getSpectators(kCentre, false), {1, 2, 3, 5, 4}},
        {"a range past the map's edge", g_map.getSpectatorsInRangeEx({1, 1, 7}, false, 1 << 30, 1, 1 << 30, 1), {8}},
        // Ranges over the whole map are answered from the tiles held, in the
        // same row order.
        {"a range over the whole map", g_map.getSpectatorsInRange(kCentre, false, 100000, 100000), {8, 1, 2, 3, 5, 4}},
        {"the whole map, every aware floor",
         g_map.getSpectatorsInRange(kCentre, true, 100000, 100000),
         {6, 8, 1, 2, 3, 5, 4}},
        {"the widest script range",
         g_map.getSpectatorsInRangeEx(kCentre, false, 1 << 30, 1 << 30, 1 << 30, 1 << 30),
         {8, 1, 2, 3, 5, 4}},
        {"the whole map below the centre",
         g_map.getSpectatorsInRangeEx(kCentre, false, 100000, 100000, 0, 100000),
         {3, 5, 4, 1}},
        {"a centre off the map", g_map.getSpectatorsInRange({-5, -5, 7}, false, 6, 6), {8}},
        {"a centre far off the map",
         g_map.getSpectatorsInRange({-100000, -100000, 7}, false, 200000, 200000),
         {8, 1, 2, 3, 5, 4}},
        {"a floor past the last", g_map.getSpectatorsInRange({1000, 1000, 16}, false, 100000, 100000), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(c.found), c.expected) << c.name;
}

TEST_F(MapQueriesTest, SpectatorsByPattern)
{
    creatureAt(1, {999, 1000, 7});  // west
    creatureAt(2, {1000, 1000, 7}); // centre
    creatureAt(3, {1001, 1000, 7}); // east
    creatureAt(4, {1000, 999, 7});  // north
    creatureAt(5, {1001, 1001, 7}); // south-east

    struct Case
    {
        const char* pattern;
        Crv::Direction direction;
        std::vector<uint32_t> expected;
    };
    // A plus or 1 selects a cell whichever way the centre faces, a minus or 0 never does, and a
    // letter in either case only for its own direction, so S does not match SouthEast. The middle
    // cell lies on the centre square. A bar separates rows like a line break: "---|-+-|--+" picks
    // the centre and the square south-east of it.
    const std::vector<Case> cases = {
        {"+++", Crv::South, {1, 2, 3}},
        {"111", Crv::NorthWest, {1, 2, 3}},
        {"NNN", Crv::North, {1, 2, 3}},
        {"NNN", Crv::East, {}},
        {"nEs", Crv::East, {2}},
        {"wWw", Crv::West, {1, 2, 3}},
        {"SSS", Crv::SouthEast, {}},
        // A separator after a one-cell row is ignored: one row of three.
        {"+\n+\n+", Crv::North, {1, 2, 3}},
        {"-+-\n---\n---", Crv::North, {4}},
        {"---|-+-|--+", Crv::North, {2, 5}},
        {"+++\n+++\n+++", Crv::North, {4, 1, 2, 3, 5}},
        {"0+0\n000\n000\n", Crv::North, {4}},
        {"+", Crv::North, {2}},
        // Nor after a two-cell row: "++" and "+++" make one row of five.
        {"++\n+++", Crv::North, {1, 2, 3}},
        {"--\n+-+", Crv::North, {2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(g_map.getSpectatorsByPattern(kCentre, c.pattern, c.direction)), c.expected)
            << c.pattern << " facing " << int(c.direction);
    }
}

TEST_F(MapQueriesTest, PatternsThatAreRefused)
{
    // A creature on the centre square, so that an empty answer comes from refusing the pattern and
    // not from an empty map.
    creatureAt(1, {1000, 1000, 7});
    struct Case
    {
        const char* pattern;
        const char* error;
    };
    // Both sides must be odd, or no cell would lie on the centre, and all rows must be equally
    // long. Short first rows are joined before that is checked: "++\n++" counts as one row of
    // four, and in "++\n+++\n+++" the first row becomes five wide, which the row of three then
    // does not match.
    const std::vector<Case> cases = {
        {"++\n++", "width and height must be odd (height 1, width 4)"},
        {"+++\n++-\n-++\n+++", "width and height must be odd (height 4, width 3)"},
        {"+++\n+", "Invalid pattern for getSpectatorsByPattern: +++\n+"},
        {"+++\n+++++\n+++", "Invalid pattern for getSpectatorsByPattern: +++"},
        {"", "width and height must be odd (height 0, width 0)"},
        {"+++\n+++", "width and height must be odd (height 2, width 3)"},
        {"++\n+++\n+++", "Invalid pattern for getSpectatorsByPattern: ++\n+++\n+++"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the count of one covers this pattern's message alone.
        const LogWatch log;
        EXPECT_TRUE(g_map.getSpectatorsByPattern(kCentre, c.pattern, Crv::North).empty()) << c.pattern;
        EXPECT_EQ(log.count(c.error), 1) << c.pattern << ": " << testing::PrintToString(log.messages());
    }
}

TEST_F(MapQueriesTest, LinesOfSight)
{
    // From (100, 100) to (103, 101) the line passes (101, 100), (102, 101)
    // and (103, 101).
    const Position from(100, 100, 7);
    const Position to(103, 101, 7);
    struct Case
    {
        const char* name;
        std::vector<Position> walls;
        Position from;
        Position to;
        bool clear;
    };
    // The square the line starts from is not looked at, but the one it ends on is: a wall at the
    // start leaves the sight clear and a wall at the target closes it. Walked backwards the line
    // passes the same squares, (102, 101) and then (101, 100).
    const std::vector<Case> cases = {
        {"nothing between", {}, from, to, true},
        {"the same square", {from}, from, from, true},
        {"a wall on the line", {{101, 100, 7}}, from, to, false},
        {"a wall on the diagonal step", {{102, 101, 7}}, from, to, false},
        {"a wall at the target", {to}, from, to, false},
        {"a wall at the start", {from}, from, to, true},
        {"walls beside the line", {{101, 101, 7}, {102, 100, 7}, {100, 101, 7}}, from, to, true},
        {"a wall on the line, walked the other way", {{101, 100, 7}}, to, from, false},
        {"walls beside the line, walked the other way", {{101, 101, 7}, {102, 100, 7}}, to, from, true},
        {"straight east past a wall", {{102, 100, 7}}, from, {104, 100, 7}, false},
        {"straight south", {{100, 101, 7}}, from, {100, 103, 7}, false},
        {"a wall one floor down does not count", {{101, 100, 8}}, from, to, true},
    };
    for (const Case& c : cases) {
        // Takes away the walls of the case before, which would otherwise stand in the way of this
        // one.
        g_map.clean();
        for (const Position& wall : c.walls)
            itemAt(kWall, wall);
        EXPECT_EQ(g_map.isSightClear(c.from, c.to), c.clear) << c.name;
    }
}

TEST_F(MapQueriesTest, SightOffTheMap)
{
    // Script positions are not bounded by the map: a line with an end off
    // it is never clear, and is answered without walking it.
    struct Case
    {
        const char* name;
        Position from;
        Position to;
        bool clear;
    };
    // The last column is 65534: a line that ends there is clear, one to 65535 is not. Floors end
    // at 15. An end off the map counts even when both ends are the same square, which on the map
    // is always in sight.
    const std::vector<Case> cases = {
        {"to two billion squares east", {0, 0, 7}, {2000000000, 0, 7}, false},
        {"from two billion squares east", {2000000000, 0, 7}, {0, 0, 7}, false},
        {"from west of the map", {-5, 0, 7}, {3, 0, 7}, false},
        {"to north of the map", {3, 3, 7}, {3, -1, 7}, false},
        {"past the last column", {65530, 0, 7}, {65535, 0, 7}, false},
        {"below the last floor", {10, 10, 7}, {10, 10, 16}, false},
        {"the same square off the map", {70000, 10, 7}, {70000, 10, 7}, false},
        {"up to the last column", {65530, 0, 7}, {65534, 0, 7}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g_map.isSightClear(c.from, c.to), c.clear) << c.name;
}

TEST_F(MapQueriesTest, SightAcrossFloors)
{
    const Position surface(100, 100, 7);
    const Position below(100, 100, 8);
    EXPECT_TRUE(g_map.isSightClear(surface, below)) << "no tile in between";
    // A tile may exist without anything on it; it takes an item, here the ground, to close the
    // view to the floor below.
    g_map.createTile(surface);
    EXPECT_TRUE(g_map.isSightClear(surface, below)) << "an empty tile";
    g_map.addThing(makeThing<Effect>(kEffect), surface);
    EXPECT_TRUE(g_map.isSightClear(surface, below)) << "effects are not in the stack";
    itemAt(kGround, surface);
    // Between floors 7 and 8 it is the upper floor that is looked at, so the ground on the surface
    // closes the view from above and from below.
    EXPECT_FALSE(g_map.isSightClear(surface, below));
    EXPECT_FALSE(g_map.isSightClear(below, surface)) << "either way round";
    // The far end's floor itself is not looked at; the floors above it are.
    EXPECT_TRUE(g_map.isSightClear({99, 99, 7}, {99, 99, 8}));
    // The ends are on different squares here: the floors are checked at (100, 100), where the
    // ground on floor 7 lies between 6 and 8.
    EXPECT_FALSE(g_map.isSightClear({99, 99, 6}, below));
    // Only floor 8 lies above the far end here and it has no tile at this square; the ground on
    // floor 7 is above both ends and does not matter.
    EXPECT_TRUE(g_map.isSightClear({100, 100, 8}, {100, 100, 9}));
}

// The wall type blocks projectiles and that closes its square to looking; a square without a tile
// is closed as well.
TEST_F(MapQueriesTest, LookingAtSquares)
{
    itemAt(kGround, {10, 10, 7});
    itemAt(kWall, {11, 10, 7});
    EXPECT_TRUE(g_map.isLookPossible({10, 10, 7}));
    EXPECT_FALSE(g_map.isLookPossible({11, 10, 7}));
    EXPECT_FALSE(g_map.isLookPossible({12, 10, 7})) << "no tile";
}

TEST_F(MapQueriesTest, FindingItemsById)
{
    itemAt(kCommon, {10, 10, 7});
    itemAt(kCommon, {10, 10, 7});
    itemAt(kCommon, {20, 10, 7});
    itemAt(kCommon, {10, 10, 3});
    itemAt(kGround, {30, 10, 7});

    struct Case
    {
        // Counts matching items, not squares, and is compared after a match has been taken, so 0
        // still yields one position like 1 does.
        uint32_t max;
        size_t positions;
    };
    // Four matches on three squares; a square's two count twice.
    for (const Case& c : std::vector<Case>{{0, 1}, {1, 1}, {4, 3}, {100, 3}})
        EXPECT_EQ(g_map.findItemsById(kCommon, c.max).size(), c.positions) << "max " << c.max;
    const auto found = g_map.findItemsById(kCommon, 100);
    // A fatal check, because at() on the next line would throw for a missing position.
    ASSERT_TRUE(found.contains(Position(10, 10, 3)));
    EXPECT_EQ(found.at(Position(10, 10, 3))->getId(), kCommon);
    EXPECT_TRUE(g_map.findItemsById(kWall, 100).empty());
}

TEST_F(MapQueriesTest, MinimapColours)
{
    // The three squares stand for the three sources of a colour: the tile itself, a tile that has
    // none, and no tile at all. The minimap is given colour 77 only after the items are placed,
    // since adding an item writes the square's own values to it.
    const Position coloured(10, 10, 7);
    const Position colourless(11, 10, 7);
    const Position empty(12, 10, 7);
    itemAt(kGround, coloured);
    itemAt(kColourless, colourless);
    // What the minimap remembers of the squares.
    for (const Position& position : {coloured, colourless, empty})
        g_minimap.updateTile(position, MinimapTile{1, 77, 10});
    EXPECT_EQ(g_map.getMinimapColor(coloured), 20) << "the tile's own colour";
    EXPECT_EQ(g_map.getMinimapColor(colourless), 77) << "a tile without a colour";
    EXPECT_EQ(g_map.getMinimapColor(empty), 77) << "no tile";
    EXPECT_EQ(g_map.getMinimapColor({500, 500, 7}), 255) << "nothing known";
    // Past the last column a block key would name (5, 74)'s block.
    g_minimap.updateTile({5, 74, 7}, MinimapTile{1, 77, 10});
    // 65541 is 65536 + 5. Taken over into the next row of blocks, 64 squares further south, it
    // would name (5, 74) and answer 77 instead of 255.
    EXPECT_EQ(g_map.getMinimapColor({65541, 10, 7}), 255) << "past the last column";
    EXPECT_EQ(g_map.getMinimapColor({5, 65536 + 74, 7}), 255) << "past the last row";
}

TEST_F(MapQueriesTest, TheMinimapHearsOfItemsOnly)
{
    const Position square(40, 40, 7);
    g_map.addThing(makeThing<Effect>(kEffect), square);
    EXPECT_EQ(g_minimap.getTile(square), MinimapTile{}) << "effects change nothing";
    itemAt(kGround, square);
    // The fields are the flags, the colour and the ground speed in tens: seen, colour 20 and 150 /
    // 10 = 15.
    EXPECT_EQ(g_minimap.getTile(square), (MinimapTile{1, 20, 15}));
    const ItemPtr wall = itemAt(kWall, square);
    // The wall has a colour but no ground speed, so only the colour changes and the 15 of the
    // ground below stays.
    EXPECT_EQ(g_minimap.getTile(square), (MinimapTile{1, 90, 15}));
    g_map.removeThing(wall);
    // Removing the wall brings the ground's colour back, so the square is worked out anew from
    // what is left on it.
    EXPECT_EQ(g_minimap.getTile(square), (MinimapTile{1, 20, 15}));

    // A cleaned square of a block without a tile there: not seen, blocked.
    g_map.cleanTile({41, 40, 7});
    EXPECT_EQ(g_minimap.getTile({41, 40, 7}), (MinimapTile{6, 255, 10}));
}

TEST_F(MapQueriesTest, TintingItems)
{
    const Color tint(10, 200, 30);
    const ItemPtr item = itemAt(kGround, {10, 10, 7});
    g_map.colorizeThing(item, tint);
    EXPECT_EQ(item->getColor(), tint);
    g_map.removeThingColor(item);
    // Removing a tint leaves Color::alpha and not the white of an item that was never tinted, so
    // the two states can be told apart.
    EXPECT_EQ(item->getColor(), Color::alpha);

    // A creature tints the item on top of its square, when that is an item.
    const ItemPtr ground = itemAt(kGround, {20, 10, 7});
    const CreaturePtr creature = creatureAt(1, {20, 10, 7});
    g_map.colorizeThing(creature, tint);
    EXPECT_EQ(ground->getColor(), Color::white) << "the creature is on top";
    // Placed after the creature and yet on top of it for this purpose, so the creature's tint now
    // reaches this item while the ground keeps its white.
    const ItemPtr common = itemAt(kCommon, {20, 10, 7});
    g_map.colorizeThing(creature, tint);
    EXPECT_EQ(common->getColor(), tint);
    EXPECT_EQ(ground->getColor(), Color::white);
    g_map.removeThingColor(creature);
    EXPECT_EQ(common->getColor(), Color::alpha);

    // Nothing is expected of these calls except that they return: neither no thing at all nor a
    // creature without a tile has an item to tint.
    g_map.colorizeThing(nullptr, tint);
    const auto loose = std::make_shared<TestCreature>(2);
    g_map.colorizeThing(loose, tint) /* on no tile */;
}

TEST_F(MapQueriesTest, TilesOfAFloor)
{
    itemAt(kGround, {10, 10, 7});
    itemAt(kGround, {100, 10, 7});
    itemAt(kGround, {10, 10, 6});
    EXPECT_EQ(g_map.getTiles(7).size(), 2u);
    EXPECT_EQ(g_map.getTiles(6).size(), 1u);
    EXPECT_EQ(g_map.getTiles(5).size(), 0u);
    // A floor of -1 asks for all floors: two tiles on floor 7 and one on floor 6 make three.
    EXPECT_EQ(g_map.getTiles(-1).size(), 3u);
    EXPECT_EQ(g_map.getTiles(16).size(), 0u) << "above the last floor";
    const auto all = g_map.getTiles(-1);
    // Floors are listed in rising order, so the tile on floor 6 comes first although it was added
    // last.
    EXPECT_EQ(all.front()->getPosition(), Position(10, 10, 6)) << "floor by floor";
}

TEST_F(MapQueriesTest, StaticTextsBySquare)
{
    auto text = std::make_shared<StaticText>();
    ASSERT_TRUE(text->addMessage("Ann", Crv::MessageSay, "hello"));
    g_map.addStaticText(text, {10, 10, 7});
    // Lets work queued for the text dispatcher finish before the text is looked up by its square.
    g_textDispatcher.poll();
    EXPECT_EQ(g_map.getStaticText({10, 10, 7}), text);
    EXPECT_EQ(g_map.getStaticText({11, 10, 7}), nullptr);
}

TEST_F(MapQueriesTest, AttachedWidgets)
{
    const auto tile = g_map.createTile({10, 10, 7});
    const auto widget = std::make_shared<UIWidget>();
    const auto other = std::make_shared<UIWidget>();
    // Removing reports whether the widget was attached. Only an attached one is destroyed, so a
    // stray call does no harm to a widget used elsewhere.
    EXPECT_FALSE(g_map.removeAttachedWidgetFromObject(widget));
    EXPECT_FALSE(widget->isDestroyed()) << "a widget not attached is left alive";

    g_map.addAttachedWidgetToObject(widget, tile);
    // A second attachment of the same widget does not replace the first, so a single removal below
    // is enough to detach it.
    g_map.addAttachedWidgetToObject(widget, g_map.createTile({11, 10, 7})) /* kept as it was */;
    EXPECT_TRUE(g_map.isWidgetAttached(widget));
    EXPECT_FALSE(g_map.isWidgetAttached(other));
    EXPECT_TRUE(g_map.removeAttachedWidgetFromObject(widget));
    EXPECT_TRUE(widget->isDestroyed());
    EXPECT_FALSE(g_map.isWidgetAttached(widget));
    // The first removal has already dropped the entry, so a second one finds nothing and answers
    // false.
    EXPECT_FALSE(g_map.removeAttachedWidgetFromObject(widget));
}

TEST_F(MapQueriesTest, WorldLight)
{
    g_map.setLight({120, 215});
    EXPECT_EQ(g_map.getLight().intensity, 120);
    EXPECT_EQ(g_map.getLight().color, 215);
    // The map outlives the test: later ones expect the light of a new map.
    g_map.setLight({0, 215});
}
