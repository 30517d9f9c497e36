// A tile's read side: which thing a look, use, move or multi-use acts on,
// its creatures, walking, sight, floors, covering with its answer caches,
// the minimap colour and the selection's pick.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"
#include "game/world/local_player.h"
#include "graphics/platform_window.h"

namespace {

using testsupport::makeThing;
using testsupport::TestCreature;
using testsupport::TypeBuilder;

// The values double as item type ids, starting at 1, and SetUp registers a type for each. A kind
// added here needs its own TypeBuilder line there.
enum Kind : uint16_t {
    kGround = 1,
    kForceUseGround,
    kTopGround,
    kBorder,
    kBottom,
    kSeeThroughBottom,
    kTop,
    kLensTop,
    kCommon,
    kFixed,
    kSplash,
    kForceUse,
    kIgnoreLook,
    kDontHide,
    kFloorChange,
    kFullGround,
    kFluidBottom,
};
constexpr uint16_t kPlainOutfit = 1;
constexpr uint16_t kIgnoreLookOutfit = 2;
// The number is also used by an item kind and an outfit. They do not clash because types are
// registered per category.
constexpr uint16_t kEffect = 2;

class TileQueriesTest : public ::testing::Test, protected testsupport::FreshWorld
{
protected:
    void SetUp() override
    {
        startFreshWorld();
        // The speed of 150 differs from the 100 that a tile without ground answers. The minimap
        // colours 20, 30, 40 and 50 differ from one another, so a colour read back tells which
        // item gave it.
        TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround).groundSpeed(150).minimapColor(20);
        TypeBuilder(ThingCategoryItem, kForceUseGround).attr(ThingAttrGround).attr(ThingAttrForceUse);
        TypeBuilder(ThingCategoryItem, kTopGround).attr(ThingAttrGround).size(2, 2);
        TypeBuilder(ThingCategoryItem, kBorder).attr(ThingAttrGroundBorder).minimapColor(30);
        // Unlike kSeeThroughBottom, this kind blocks projectiles and walking, which is what the
        // floor limit, sight and walkability tests tell apart.
        TypeBuilder(ThingCategoryItem, kBottom)
            .attr(ThingAttrOnBottom)
            .attr(ThingAttrBlockProjectile)
            .attr(ThingAttrNotWalkable)
            .minimapColor(40);
        TypeBuilder(ThingCategoryItem, kSeeThroughBottom).attr(ThingAttrOnBottom);
        TypeBuilder(ThingCategoryItem, kTop).attr(ThingAttrOnTop);
        TypeBuilder(ThingCategoryItem, kLensTop).attr(ThingAttrOnTop).attr(ThingAttrLensHelp);
        TypeBuilder(ThingCategoryItem, kCommon).minimapColor(50);
        TypeBuilder(ThingCategoryItem, kFixed).attr(ThingAttrNotMoveable);
        TypeBuilder(ThingCategoryItem, kSplash).attr(ThingAttrSplash);
        TypeBuilder(ThingCategoryItem, kForceUse).attr(ThingAttrForceUse);
        TypeBuilder(ThingCategoryItem, kIgnoreLook).attr(ThingAttrIgnoreLook);
        TypeBuilder(ThingCategoryItem, kDontHide).attr(ThingAttrGround).attr(ThingAttrDontHide);
        TypeBuilder(ThingCategoryItem, kFloorChange).attr(ThingAttrFloorChange);
        TypeBuilder(ThingCategoryItem, kFullGround).attr(ThingAttrGround).attr(ThingAttrFullGround);
        TypeBuilder(ThingCategoryItem, kFluidBottom).attr(ThingAttrOnBottom).attr(ThingAttrFluidContainer);
        // The creature types are kept because creatures here are built from a type pointer,
        // whereas items are made from their id.
        m_plainOutfit = TypeBuilder(ThingCategoryCreature, kPlainOutfit).type();
        m_ignoreLookOutfit = TypeBuilder(ThingCategoryCreature, kIgnoreLookOutfit).attr(ThingAttrIgnoreLook).type();
        TypeBuilder(ThingCategoryEffect, kEffect);
    }

    void TearDown() override { stopFreshWorld(); }

    static ThingPtr item(uint16_t id) { return makeThing<Item>(id); }
    static std::vector<ThingPtr> items(const std::vector<uint16_t>& ids)
    {
        std::vector<ThingPtr> things;
        for (const uint16_t id : ids)
            things.push_back(item(id));
        return things;
    }
    // Hands out ids from 1 upwards, so two creatures of a test do not share one. The counter is
    // mutable because the method is const and still has to advance it.
    std::shared_ptr<TestCreature> creature(bool ignoreLook = false) const
    {
        return std::make_shared<TestCreature>(++m_nextCreatureId, ignoreLook ? m_ignoreLookOutfit : m_plainOutfit);
    }

    // A tile whose stack holds the things in the order given.
    static TilePtr stack(const std::vector<ThingPtr>& things, const Position& position = Position(100, 100, 7))
    {
        // The tile stands on its own and is not entered in g_map, so queries that need neighbours
        // or other floors must use tiles added to the map.
        auto tile = std::make_shared<Tile>(position);
        // The explicit index puts each thing exactly where the list has it. Leaving the place to
        // the tile's own ordering would break the tests that expect a thing at a known index.
        for (size_t i = 0; i < things.size(); ++i)
            tile->addThing(things[i], int(i));
        return tile;
    }

    ThingTypePtr m_plainOutfit;
    ThingTypePtr m_ignoreLookOutfit;
    mutable uint32_t m_nextCreatureId = 0;
};

// A stack by kind letters: g ground, G force-use ground, b border, B bottom,
// t top, c common, f unmoveable common, s splash, u force-use common, i
// ignore-look common, C creature, L creature with an ignore-look outfit.
struct ActionCase
{
    // The numbers below are positions in this string, counted from 0 at the bottom. In "gCf" 0 is
    // the ground, 1 the creature and 2 the unmoveable item.
    const char* stack;
    int top;
    int look;
    int use;
    int move;
    int multiUse;
};

} // namespace

TEST_F(TileQueriesTest, AnEmptyTileAnswersWithoutFailing)
{
    Tile tile(Position(100, 100, 7));
    // With an empty stack the five pickers have to return null instead of reading a first or last
    // element.
    for (const ThingPtr& thing : {tile.getTopThing(), tile.getTopLookThing(), tile.getTopUseThing(),
                                  tile.getTopMoveThing(), tile.getTopMultiUseThing()})
        EXPECT_EQ(thing, nullptr);
    EXPECT_EQ(tile.getTopCreature(true), nullptr);
    EXPECT_EQ(tile.getGround(), nullptr);
    EXPECT_EQ(tile.getEffect(kEffect), nullptr);
    EXPECT_TRUE(tile.getItems().empty() && tile.getCreatures().empty());
    EXPECT_EQ(tile.getGroundSpeed(), 100);
    // Passing true leaves creatures out of the question, so the refusal comes from the missing
    // ground. The tile still counts as pathable and open to looks, because nothing on it stands in
    // the way.
    EXPECT_FALSE(tile.isWalkable(true));
    EXPECT_TRUE(tile.isPathable());
    EXPECT_TRUE(tile.isLookPossible());
    EXPECT_FALSE(tile.isClickable() || tile.limitsFloorsView(true) || tile.hasGround() || tile.hasTopGround());
    EXPECT_FALSE(tile.isFullyOpaque() || tile.isLoading() || tile.hasFloorChange() || tile.hasBlockingCreature());
    // 255 is the answer when nothing on the tile supplies a minimap colour.
    EXPECT_EQ(tile.getMinimapColorByte(), 255);
    EXPECT_FALSE(tile.checkForDetachableThing(WideSelection));
}

TEST_F(TileQueriesTest, WhichThingEachActionActsOn)
{
    const ActionCase cases[] = {
        {"gL", 1, 0, 0, 1, 1},   // an ignore-look creature is looked through
        {"gCf", 2, 1, 2, 1, 1},  // an unmoveable item moves the creature below it
        {"gCc", 2, 1, 2, 2, 1},  // a moveable item moves itself
        {"Gcu", 1, 1, 0, 1, 0},  // the lowest force-use thing, even the ground
        {"gcu", 1, 1, 1, 1, 2},  // use takes the plain item below, multi-use the force-use one
        {"gbuc", 2, 2, 2, 2, 2}, // a force-use item below a plain one
        {"gs", 1, 1, 0, 1, 0},   // a splash alone gives way to the ground
        {"gcs", 1, 1, 1, 1, 1},  // the item, not the splash above it
        {"gbBt", 3, 0, 3, 0, 1}, // no common item: top, use from the top, multi-use the border
        {"gi", 1, 0, 1, 1, 1},   // an ignore-look item is not looked at
    };
    // Each letter becomes one thing, so a letter's position in the string equals its thing's index
    // both in the vector and on the tile.
    for (const ActionCase& c : cases) {
        std::vector<ThingPtr> things;
        for (const char* k = c.stack; *k; ++k) {
            // There is no default branch: a letter without a case would add nothing, and the
            // things after it would sit one index too low for the expected numbers.
            switch (*k) {
                case 'g':
                    things.push_back(item(kGround));
                    break;
                case 'G':
                    things.push_back(item(kForceUseGround));
                    break;
                case 'b':
                    things.push_back(item(kBorder));
                    break;
                case 'B':
                    things.push_back(item(kBottom));
                    break;
                case 't':
                    things.push_back(item(kTop));
                    break;
                case 'c':
                    things.push_back(item(kCommon));
                    break;
                case 'f':
                    things.push_back(item(kFixed));
                    break;
                case 's':
                    things.push_back(item(kSplash));
                    break;
                case 'u':
                    things.push_back(item(kForceUse));
                    break;
                case 'i':
                    things.push_back(item(kIgnoreLook));
                    break;
                case 'C':
                    things.push_back(creature());
                    break;
                case 'L':
                    things.push_back(creature(true));
                    break;
            }
        }
        const TilePtr tile = stack(things);
        // Pointers are compared, so the answer must be the very thing at that index and not
        // another of the same kind.
        EXPECT_EQ(tile->getTopThing(), things[c.top]) << c.stack;
        EXPECT_EQ(tile->getTopLookThing(), things[c.look]) << c.stack;
        EXPECT_EQ(tile->getTopUseThing(), things[c.use]) << c.stack;
        EXPECT_EQ(tile->getTopMoveThing(), things[c.move]) << c.stack;
        EXPECT_EQ(tile->getTopMultiUseThing(), things[c.multiUse]) << c.stack;
    }
}

TEST_F(TileQueriesTest, CreaturesOfTheStackAndTheTopCreature)
{
    const auto player = std::make_shared<LocalPlayer>();
    const auto first = creature();
    const auto second = creature();
    const TilePtr tile = stack({item(kGround), first, item(kCommon), second});
    // getCreatures keeps the stack's order from the bottom up and leaves the items out.
    EXPECT_EQ(tile->getCreatures(), (std::vector<CreaturePtr>{first, second}));
    std::vector<CreaturePtr> spectators{player};
    tile->appendSpectators(spectators);
    // appendSpectators adds behind what the vector already holds and goes from the top of the
    // stack down, which puts second before first.
    EXPECT_EQ(spectators, (std::vector<CreaturePtr>{player, second, first}));
    EXPECT_EQ(tile->getItems().size(), 2u);

    // The local player only when no other creature stands there.
    EXPECT_EQ(stack({item(kGround), player})->getTopCreature(), player);
    // The two orders of player and creature show that the player gives way wherever it stands in
    // the stack.
    EXPECT_EQ(stack({item(kGround), player, first})->getTopCreature(), first);
    EXPECT_EQ(stack({item(kGround), first, player})->getTopCreature(), first);

    // Then the creature that walks across last.
    const TilePtr crossed = stack({item(kGround)});
    crossed->addWalkingCreature(first);
    crossed->addWalkingCreature(second);
    EXPECT_EQ(crossed->getTopCreature(), second);
    // Walking creatures are kept apart from the stack, so they can be the top creature without
    // appearing in this list.
    EXPECT_EQ(crossed->getCreatures(), std::vector<CreaturePtr>{});
}

TEST_F(TileQueriesTest, ACreatureFreeTileDoesNotLookAround)
{
    // This test needs real neighbours, so it starts the map itself. The clean and the removal of
    // the last key listener at the end must be kept paired with this call.
    g_map.init();
    const Position centre(100, 100, 7);
    g_map.addThing(item(kGround), centre);
    g_map.addThing(item(kGround), Position(101, 100, 7));
    // A creature next door is what a search around the tile would find. The null answer shows that
    // the flag does not start one from a tile without creatures.
    g_map.addThing(creature(), Position(101, 100, 7));
    EXPECT_EQ(g_map.getTile(centre)->getTopCreature(true), nullptr);
    g_map.clean();
    g_window.keyListeners.pop_back();
}

TEST_F(TileQueriesTest, WalkabilityAndBlockingCreatures)
{
    const auto blocker = creature();
    const auto passable = creature();
    passable->setPassable(true);
    Outfit invisible;
    // An effect category in place of a creature one makes this outfit the invisible one that
    // isWalkable looks for.
    invisible.setCategory(ThingCategoryEffect);
    invisible.setAuxId(13);
    const auto ghost = creature();
    ghost->wear(invisible);
    const auto player = std::make_shared<LocalPlayer>();

    EXPECT_FALSE(stack({item(kGround), blocker})->isWalkable());
    // The argument sets creatures aside and nothing else: further down, a blocking item or a
    // missing ground still makes the tile unwalkable with true.
    EXPECT_TRUE(stack({item(kGround), blocker})->isWalkable(true));
    EXPECT_TRUE(stack({item(kGround), passable})->isWalkable());
    EXPECT_TRUE(stack({item(kGround), ghost})->isWalkable());
    EXPECT_FALSE(stack({item(kGround), item(kBottom)})->isWalkable(true));
    EXPECT_FALSE(stack({item(kCommon)})->isWalkable(true));

    EXPECT_TRUE(stack({item(kGround), blocker})->hasBlockingCreature());
    // Passable creatures and the local player do not block, even when both stand on the tile.
    EXPECT_FALSE(stack({item(kGround), passable, player})->hasBlockingCreature());
    EXPECT_EQ(stack({item(kGround)})->getGroundSpeed(), 150);
    EXPECT_FALSE(stack({item(kGround), item(kBottom)})->isLookPossible());
}

TEST_F(TileQueriesTest, InvisiblePlayersStillBlock)
{
    // The ghost in the test above wears the same outfit and lets others through. Here isPlayer
    // answers true, and that alone turns the result around.
    class InvisiblePlayer : public TestCreature
    {
    public:
        using TestCreature::TestCreature;
        bool isPlayer() const override { return true; }
    };
    Outfit invisible;
    invisible.setCategory(ThingCategoryEffect);
    invisible.setAuxId(13);
    const auto player = std::make_shared<InvisiblePlayer>(77);
    player->wear(invisible);
    EXPECT_FALSE(stack({item(kGround), player})->isWalkable());
}

TEST_F(TileQueriesTest, ShootingNeedsTheLocalPlayerWithinReach)
{
    const TilePtr target = stack({item(kGround)}, Position(106, 100, 7));
    // Without a local player there is no place to measure from, so even the call without a limit
    // is refused.
    EXPECT_FALSE(target->canShoot(0));
    const auto player = std::make_shared<LocalPlayer>();
    player->setPosition(Position(100, 100, 7));
    g_game.setLocalPlayer(player);
    // The target is six squares east of the player. A limit of 5 is too short, 6 is just enough,
    // and 0 means that distance is not checked.
    EXPECT_FALSE(target->canShoot(5));
    EXPECT_TRUE(target->canShoot(6));
    EXPECT_TRUE(target->canShoot(0));
}

TEST_F(TileQueriesTest, FloorsGroundAndClicks)
{
    // The floor limit depends on the first thing of the stack: with a common item below the ground
    // the tile does not limit the view. A see-through bottom item limits the free view alone. The
    // minimap colour comes from the highest ground, border or bottom item, so kCommon's 50 does
    // not show above the border's 30.
    const struct
    {
        std::vector<uint16_t> stack;
        bool limits;
        bool limitsFreeView;
        bool clickable;
        uint8_t minimapColor;
    } cases[] = {
        {{kGround}, true, true, true, 20},
        {{kSeeThroughBottom}, false, true, true, 255},
        {{kBottom}, true, true, true, 40},
        {{kCommon, kGround}, false, false, true, 20},
        {{kDontHide, kTop}, false, false, true, 255},
        {{kIgnoreLook, kGround}, false, false, false, 20},
        {{kGround, kBorder, kCommon}, true, true, true, 30},
        {{kTop}, false, false, false, 255},
    };
    for (const auto& c : cases) {
        // The failure messages below give the first kind and the stack's size, which together tell
        // the rows apart except for those that have both in common.
        const TilePtr tile = stack(items(c.stack));
        EXPECT_EQ(tile->limitsFloorsView(false), c.limits) << c.stack.front() << " " << c.stack.size();
        EXPECT_EQ(tile->limitsFloorsView(true), c.limitsFreeView) << c.stack.front() << " " << c.stack.size();
        EXPECT_EQ(tile->isClickable(), c.clickable) << c.stack.front() << " " << c.stack.size();
        EXPECT_EQ(tile->getMinimapColorByte(), c.minimapColor) << c.stack.front() << " " << c.stack.size();
    }
    EXPECT_TRUE(stack({item(kGround)})->hasGround());
    // The 2 by 2 ground answers to hasTopGround and not to hasGround, and the plain ground the
    // other way round.
    EXPECT_FALSE(stack({item(kTopGround)})->hasGround());
    EXPECT_TRUE(stack({item(kTopGround)})->hasTopGround(true));
    EXPECT_FALSE(stack({item(kGround)})->hasTopGround());
    EXPECT_TRUE(stack({item(kGround), item(kFloorChange)})->hasFloorChange());
    EXPECT_TRUE(stack({item(kFullGround)})->isFullyOpaque());

    const TilePtr tile = stack({item(kGround)});
    const auto effect = makeThing<Effect>(kEffect);
    // Effects are found by their id and not by a stack position, so the index given here is -1.
    tile->addThing(effect, -1);
    EXPECT_EQ(tile->getEffect(kEffect), effect);
    EXPECT_EQ(tile->getEffect(kEffect + 1), nullptr);
}

namespace {

class TileCoveringTest : public TileQueriesTest
{
protected:
    // The floor count has to be set before the map is started, because these tests put tiles on
    // floors as deep as 39.
    void SetUp() override
    {
        TileQueriesTest::SetUp();
        g_gameConfig.setMapMaxZ(kMaxZ);
        g_map.init();
    }
    // The map is cleaned and the dispatcher polled before the base class ends the world, so that
    // events still queued run while the objects they may refer to exist.
    void TearDown() override
    {
        g_map.clean();
        g_window.keyListeners.pop_back();
        g_dispatcher.poll();
        TileQueriesTest::TearDown();
    }

    // A tile on floor z and a full ground one floor up on the view diagonal.
    TilePtr coveredTile(uint8_t z)
    {
        // The view shifts by one square per floor, so (101, 101) on the floor above is what hides
        // (100, 100). The floor above is z - 1, which is why z must be at least 1.
        const Position position(100, 100, z);
        g_map.addThing(item(kGround), position);
        g_map.addThing(item(kFullGround), Position(101, 101, uint8_t(z - 1)));
        return g_map.getTile(position);
    }
    // Takes away the cover but leaves the covered tile itself untouched. Its cached answers
    // therefore survive, which the cache tests rely on.
    void uncover(uint8_t z) { g_map.cleanTile(Position(101, 101, uint8_t(z - 1))); }

    // Floors enough that a bit layout shifting answers by the floor count
    // would run past 32 bits.
    static constexpr uint8_t kMaxZ = 40;
};

} // namespace

TEST_F(TileCoveringTest, AnswersAreCachedPerFirstFloor)
{
    const TilePtr tile = coveredTile(7);
    // Asking from the tile's own floor leaves no floor in between that could cover it.
    EXPECT_FALSE(tile->isCovered(7));
    EXPECT_TRUE(tile->isCovered(6));
    uncover(7);
    // The second question is answered from the cache; another floor asks.
    EXPECT_TRUE(tile->isCovered(6));
    // Floor 5 has not been asked about, so the map is searched again and the removed cover is no
    // longer found.
    EXPECT_FALSE(tile->isCovered(5));
    // A reset forgets every cached answer.
    EXPECT_FALSE(tile->isCompletelyCovered(6, true));
    EXPECT_FALSE(tile->isCovered(6));
    // A first floor of -1 must be handled without using it as a position in the cache, and a tile
    // on floor 0 has nothing above it.
    EXPECT_FALSE(stack({item(kGround)}, Position(100, 100, 0))->isCovered(-1));
}

TEST_F(TileCoveringTest, CompletelyCoveredImpliesCovered)
{
    const Position position(100, 100, 7);
    g_map.addThing(item(kGround), position);
    // Four 2 by 2 grounds stand at x and y of 101 and 102 on floor 6. One removed alone would not
    // show whether the cache or a second search answered, so two opposite corners are taken away
    // below.
    for (int dx = 0; dx <= 1; ++dx) {
        for (int dy = 0; dy <= 1; ++dy)
            g_map.addThing(item(kTopGround), Position(101 + dx, 101 + dy, 6));
    }
    const TilePtr tile = g_map.getTile(position);
    // The first call does the search and stores its result. With false as the second argument no
    // reset is asked for, so the same call repeated after the removals still answers true.
    EXPECT_TRUE(tile->isCompletelyCovered(6, false));
    g_map.cleanTile(Position(101, 101, 6));
    g_map.cleanTile(Position(102, 102, 6));
    EXPECT_TRUE(tile->isCompletelyCovered(6, false));
    // Answered from what the complete covering cached, not asked again.
    EXPECT_TRUE(tile->isCovered(6));
    // No answer is stored for this first floor, so it is searched. The grounds that are left lack
    // the full ground attribute and do not cover the tile.
    EXPECT_FALSE(tile->isCovered(5));
    EXPECT_FALSE(tile->isCompletelyCovered(0, false));

    // Light or a creature on the square keeps it visible.
    g_map.addThing(creature(), position);
    // The same call answered true a few lines earlier, so the creature has to count for more than
    // the covering found before.
    EXPECT_FALSE(tile->isCompletelyCovered(6, false));
}

TEST_F(TileCoveringTest, NoFloorCountMakesAnswersReadAsQuestions)
{
    // With answers stored at (first floor + highest floor) mod 32, the answer
    // for floor 15 under 17 floors would read as floor 0 already asked.
    g_gameConfig.setMapMaxZ(17);
    // SetUp has already started the map with the larger floor count. It has to be cleaned and its
    // key listener taken off before it is started again with 17.
    g_map.clean();
    g_window.keyListeners.pop_back();
    g_map.init();
    const TilePtr tile = coveredTile(16);
    // (15 + 17) mod 32 is 0, so in such a layout this answer would land on the bit that says floor
    // 0 was asked. The next line then has to search for itself, and finds the same cover on floor
    // 15.
    EXPECT_TRUE(tile->isCovered(15));
    EXPECT_TRUE(tile->isCovered(0));

    // First floors past the cache's width are asked every time.
    g_gameConfig.setMapMaxZ(kMaxZ);
    g_map.clean();
    g_window.keyListeners.pop_back();
    g_map.init();
    // Floor 39 is covered from floor 38, and the first floor asked about is 35, beyond what 32
    // bits could record.
    const TilePtr deep = coveredTile(39);
    EXPECT_TRUE(deep->isCovered(35));
    uncover(39);
    // Here removing the cover changes the answer at once, unlike floor 6 in the cache test,
    // because nothing was stored for 35.
    EXPECT_FALSE(deep->isCovered(35));
}

TEST_F(TileQueriesTest, SelectionMarksThePickedThing)
{
    const ThingPtr ground = item(kGround);
    const TilePtr bare = stack({ground});
    // The normal selection passes over a bare ground, while the wide one takes it when nothing
    // better is there. Unselecting must clear the mark on the thing as well as the tile's state.
    bare->select(NormalSelection);
    EXPECT_FALSE(ground->isMarked());
    EXPECT_FALSE(bare->checkForDetachableThing(NormalSelection));
    bare->select(WideSelection);
    EXPECT_TRUE(bare->isSelected());
    EXPECT_EQ(bare->getHighlightedIndex(), 0);
    EXPECT_TRUE(ground->isMarked());
    bare->unselect();
    EXPECT_FALSE(ground->isMarked() || bare->isSelected());

    // -1 stands for no pick. A normal pick skips fluid containers on the bottom, ignore-look items
    // and plain top items, but takes a top item with lens help even when a plain one lies above
    // it. The wide pick takes the upper one instead.
    const struct
    {
        std::vector<uint16_t> stack;
        TileSelectType type;
        int picked;
    } cases[] = {
        {{kGround, kCommon}, NormalSelection, 1},        {{kGround, kIgnoreLook}, NormalSelection, -1},
        {{kGround, kIgnoreLook}, WideSelection, 1},      {{kGround, kBottom, kSeeThroughBottom}, NormalSelection, 2},
        {{kGround, kFluidBottom}, NormalSelection, -1},  {{kGround, kTop, kLensTop}, NormalSelection, 2},
        {{kGround, kLensTop, kTop}, NormalSelection, 1}, {{kGround, kLensTop, kTop}, WideSelection, 2},
        {{kGround, kTop}, NormalSelection, -1},
    };
    for (const auto& c : cases) {
        const TilePtr tile = stack(items(c.stack));
        // The return value and the index have to agree: true comes with an index of 0 or more,
        // false with -1.
        EXPECT_EQ(tile->checkForDetachableThing(c.type), c.picked >= 0) << c.stack.back() << " " << int(c.type);
        EXPECT_EQ(tile->getHighlightedIndex(), c.picked) << c.stack.back() << " " << int(c.type);
    }

    // A creature on the stack is picked first and marked while selected.
    const auto standing = creature();
    // The creature at index 1 is chosen although a common item lies above it at index 2.
    const TilePtr occupied = stack({item(kGround), standing, item(kCommon)});
    occupied->select(WideSelection);
    EXPECT_EQ(occupied->getHighlightedIndex(), 1);
    EXPECT_TRUE(standing->isMarked());
}

TEST_F(TileQueriesTest, AWalkingCreatureIsNeverMarkedThroughAnotherThingsIndex)
{
    const ThingPtr top = item(kTop);
    const ThingPtr common = item(kCommon);
    const TilePtr tile = stack({item(kGround), top, common});
    const auto walker = creature();
    // The walker stands at index 1 of another tile.
    stack({item(kGround), walker});
    tile->addWalkingCreature(walker);
    tile->select(WideSelection);
    // The pick falls on the common item, the highest thing that is really on this tile's stack.
    EXPECT_EQ(tile->getHighlightedIndex(), 2);
    EXPECT_TRUE(common->isMarked());
    EXPECT_FALSE(top->isMarked() || walker->isMarked());
}

TEST_F(TileQueriesTest, AWidePickTakesTheMarkFromTheNormalOne)
{
    const ThingPtr lens = item(kLensTop);
    const ThingPtr top = item(kTop);
    const TilePtr tile = stack({item(kGround), lens, top});
    tile->select(NormalSelection);
    EXPECT_TRUE(lens->isMarked());
    // Selecting again without unselecting moves the pick from index 1 to index 2. The old thing
    // has to lose its mark in the same step, or two things would stay marked and a later unselect
    // would miss one.
    tile->select(WideSelection);
    EXPECT_TRUE(top->isMarked());
    EXPECT_FALSE(lens->isMarked());
}
