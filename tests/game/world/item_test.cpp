// Items: the patterns chosen by stack counts, wall hooks, fluids and map
// squares, the id rule, sub-types, the decay clock and the animation phase.

#include <gtest/gtest.h>

#include <tuple>

#include "game/map/tile.h"
#include "game/map_test_support.h"

namespace {

using testsupport::TypeBuilder;

constexpr uint16_t kStackable = 1;
constexpr uint16_t kHangable = 2;
constexpr uint16_t kHangableTwo = 3;
constexpr uint16_t kFluid = 4;
constexpr uint16_t kPlain = 5;
constexpr uint16_t kHookSouthWall = 6;
constexpr uint16_t kHookEastWall = 7;
constexpr uint16_t kAnimated = 8;
// One past the last id above, used as the nearest unknown id. A new type has to raise it, or the
// test of unknown ids would ask for a loaded one.
constexpr uint16_t kTypeCount = 9;

// Each test starts with these types freshly built, so a test may change the patterns of a type
// without affecting the next. Patterns are read back as a triple, which lets one comparison cover
// X, Y and Z.
class ItemTest : public testsupport::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        g_map.init();
        // The pattern counts matter: the stack and fluid tests expect 4 by 2, and the two hangable
        // types differ only in having three or two columns.
        TypeBuilder(ThingCategoryItem, kStackable).attr(ThingAttrStackable).type()->setPatterns(4, 2, 1);
        TypeBuilder(ThingCategoryItem, kHangable).attr(ThingAttrHangable).type()->setPatterns(3, 1, 1);
        TypeBuilder(ThingCategoryItem, kHangableTwo).attr(ThingAttrHangable).type()->setPatterns(2, 1, 1);
        TypeBuilder(ThingCategoryItem, kFluid).attr(ThingAttrFluidContainer).type()->setPatterns(4, 2, 1);
        TypeBuilder(ThingCategoryItem, kPlain).type()->setPatterns(2, 2, 1);
        TypeBuilder(ThingCategoryItem, kHookSouthWall).attr(ThingAttrOnBottom).attr(ThingAttrHookSouth);
        TypeBuilder(ThingCategoryItem, kHookEastWall).attr(ThingAttrOnBottom).attr(ThingAttrHookEast);
        TypeBuilder(ThingCategoryItem, kAnimated).type()->setAnimationPhasesCount(4);
    }

    void TearDown() override
    {
        g_map.terminate();
        WorldTest::TearDown();
    }

    static std::tuple<int, int, int> patterns(const ItemPtr& item)
    {
        return {item->getPatternX(), item->getPatternY(), item->getPatternZ()};
    }

    // An item of the type placed on the map's tile at the position.
    static ItemPtr placed(uint16_t id, const Position& position, int count = 0)
    {
        ItemPtr item = Item::create(id);
        // The count is set before the placement, so the item already has it when the map gives it
        // a position.
        item->setCount(count);
        g_map.addThing(item, position);
        return item;
    }

    // The coordinates are chosen to tell the rules apart: tiling by square would give column 1 of
    // 2 or column 2 of 3, so a 0 in the hook test can't come from tiling.
    const Position m_square{101, 100, 7};
};

} // namespace

TEST_F(ItemTest, StackCountsChooseTheStackPattern)
{
    // In a 4 by 2 type, counts 1 to 4 fill the first row one by one. The second row covers ranges:
    // 5 to 9, 10 to 24, 25 to 49, and 50 upwards. A count of 0 looks like 1.
    const struct
    {
        int count, x, y;
    } cases[] = {{0, 0, 0},  {1, 0, 0},  {4, 3, 0},  {5, 0, 1},  {9, 0, 1},   {10, 1, 1},
                 {24, 1, 1}, {25, 2, 1}, {49, 2, 1}, {50, 3, 1}, {100, 3, 1}, {65535, 3, 1}};
    const ItemPtr item = Item::create(kStackable);
    for (const auto& c : cases) {
        item->setCount(c.count);
        EXPECT_EQ(patterns(item), std::make_tuple(c.x, c.y, 0)) << "count " << c.count;
    }
    // 65540 loses its upper bits and leaves 4.
    item->setCount(65536 + 4);
    EXPECT_EQ(item->getCountOrSubType(), 4) << "counts are kept in 16 bits";
}

TEST_F(ItemTest, AStackableTypeWithOtherPatternsFollowsItsSquare)
{
    // Only the 4 by 2 layout has the stack pictures. With 2 by 2 the count of 50 is ignored and
    // the square decides: 101 mod 2 = 1 and 100 mod 2 = 0.
    g_things.getThingTypes(ThingCategoryItem)[kStackable]->setPatterns(2, 2, 1);
    const ItemPtr item = placed(kStackable, m_square, 50);
    EXPECT_EQ(patterns(item), std::make_tuple(1, 0, 0));
}

TEST_F(ItemTest, HooksOfTheTileChooseTheHangingPattern)
{
    // A south hook gives column 1 and an east hook column 2. A type with only two columns has no
    // column 2 and falls back to 0, as does an item on a tile without a hook.
    const struct
    {
        uint16_t item, wall;
        int x;
    } cases[] = {{kHangable, kHookSouthWall, 1},
                 {kHangable, kHookEastWall, 2},
                 {kHangableTwo, kHookSouthWall, 1},
                 {kHangableTwo, kHookEastWall, 0},
                 {kHangable, 0, 0}};
    for (const auto& c : cases) {
        // Clears the wall and item of the previous case, whose hook would otherwise still be on
        // the tile.
        g_map.cleanTile(m_square);
        if (c.wall != 0)
            g_map.addThing(Item::create(c.wall), m_square);
        // The wall goes in first, so the tile already has its hook when the hanging item is
        // placed.
        const ItemPtr item = placed(c.item, m_square);
        EXPECT_EQ(patterns(item), std::make_tuple(c.x, 0, 0)) << "item " << c.item << " wall " << c.wall;
    }
    // Without a tile the patterns stay 0, whatever the square.
    const ItemPtr loose = Item::create(kHangable);
    loose->setPosition(Position(65535, 64, 1));
    EXPECT_EQ(patterns(loose), std::make_tuple(0, 0, 0));
}

TEST_F(ItemTest, FluidsAreColouredThroughTheKindTableWhenTheFeatureIsOn)
{
    // A colour is laid out in rows of four: with the feature off, 7 gives 7 mod 4 = 3 and 7 / 4 =
    // 1. With it on, the sub-type is first turned into a colour, so 2 becomes colour 7 and 19
    // becomes colour 2.
    const struct
    {
        bool kinds;
        int subType, x, y;
    } cases[] = {{true, 2, 3, 1},  {true, 19, 2, 0}, {true, 0, 0, 0},  {true, 21, 0, 0},
                 {true, 20, 1, 0}, {false, 2, 2, 0}, {false, 7, 3, 1}, {false, 0, 0, 0}};
    const ItemPtr item = Item::create(kFluid);
    for (const auto& c : cases) {
        // The feature is switched before setCount, because that call chooses the patterns.
        g_game.setFeature(Crv::kFeatureFluidKinds, c.kinds);
        item->setCount(c.subType);
        EXPECT_EQ(patterns(item), std::make_tuple(c.x, c.y, 0))
            << "sub-type " << c.subType << (c.kinds ? " as kind" : " as colour");
    }
}

TEST_F(ItemTest, AFluidTypeWithoutPatternsDrawsItsOnlyFrame)
{
    // With zero columns and rows there is nothing to divide by, so the sub-type of 7 must end at 0
    // rather than in a division by zero.
    g_things.getThingTypes(ThingCategoryItem)[kFluid]->setPatterns(0, 0, 0);
    const ItemPtr item = Item::create(kFluid);
    item->setCount(7);
    EXPECT_EQ(patterns(item), std::make_tuple(0, 0, 0));
}

TEST_F(ItemTest, PlainItemsTileBySquare)
{
    // Each index is the coordinate modulo the pattern count: 65535 mod 2 and 65 mod 2 are both 1,
    // so the largest 16-bit coordinate tiles like the others.
    const struct
    {
        Position position;
        int x, y;
    } cases[] = {{{101, 100, 7}, 1, 0}, {{100, 101, 7}, 0, 1}, {{65535, 65, 3}, 1, 1}};
    const ItemPtr item = Item::create(kPlain);
    for (const auto& c : cases) {
        item->setPosition(c.position);
        EXPECT_EQ(patterns(item), std::make_tuple(c.x, c.y, 0)) << c.position.toString();
    }
    // A type without z patterns still tiles (its count counts as 1).
    g_things.getThingTypes(ThingCategoryItem)[kPlain]->setPatterns(0, 0, 0);
    item->setPosition(Position(103, 107, 5));
    EXPECT_EQ(patterns(item), std::make_tuple(0, 0, 0));
}

TEST_F(ItemTest, ChangingTheIdLeavesThePatterns)
{
    const ItemPtr item = Item::create(kStackable);
    item->setCount(50);
    // A new id alone does not choose patterns again: 3 and 1 from the stack of 50 stay, although
    // the new type has only two columns.
    item->setId(kPlain);
    EXPECT_EQ(patterns(item), std::make_tuple(3, 1, 0));
}

TEST_F(ItemTest, UnknownIdsBecomeZeroAndLeaveTheItemTypeless)
{
    // Covers 0, the first id past the loaded types, and two values that do not fit an unsigned
    // 16-bit id.
    for (const int id : {0, int(kTypeCount), 70000, -1}) {
        const ItemPtr item = Item::create(id);
        EXPECT_EQ(item->getId(), 0u) << id;
        // The type of such an item is a null type object and not a null pointer, so callers may
        // use it without a check. The assertion stops the test before the next line dereferences
        // it.
        ASSERT_NE(item->getThingType(), nullptr) << id;
        EXPECT_TRUE(item->getThingType()->isNull()) << id;
        item->setCount(5);
        EXPECT_EQ(patterns(item), std::make_tuple(0, 0, 0));
        EXPECT_FALSE(item->isStackable());
    }
    EXPECT_EQ(Item::create(kPlain)->getId(), kPlain);
}

TEST_F(ItemTest, CountAndSubTypeDependOnTheKindOfItem)
{
    const ItemPtr stack = Item::create(kStackable);
    const ItemPtr fluid = Item::create(kFluid);
    const ItemPtr plain = Item::create(kPlain);
    // All three store the same 7; the checks below differ only in how each kind of item reads it.
    for (const ItemPtr& item : {stack, fluid, plain})
        item->setCount(7);
    EXPECT_EQ(stack->getCount(), 7);
    EXPECT_EQ(fluid->getCount(), 1);
    EXPECT_EQ(fluid->getSubType(), 7);
    g_gameConfig.setLastSupportedVersion(1100);
    // For an item that is neither stack nor fluid the sub-type depends on the client version: 1 up
    // to 862 and 0 from 863. The stored 7 remains readable through getCountOrSubType.
    g_game.setClientVersion(862);
    EXPECT_EQ(plain->getSubType(), 1);
    g_game.setClientVersion(863);
    EXPECT_EQ(plain->getSubType(), 0);
    EXPECT_EQ(plain->getCountOrSubType(), 7);
}

TEST_F(ItemTest, TheDecayClockRoundsWhatIsLeft)
{
    const ItemPtr item = Item::create(kPlain);
    item->setDurationTime(10);
    EXPECT_EQ(item->getDurationTime(), 10u);
    setClock(2'000'000);
    // The 10 seconds start running here, so at 8500 ms there are 1500 ms left. That reads as 1
    // while decaying and becomes 2 once stopped.
    item->setDecaying(true);
    setClock(2'000'000 + 8'500);
    EXPECT_EQ(item->getDurationTime(), 1u) << "decaying rounds down";
    item->setDecaying(false);
    EXPECT_EQ(item->getDurationTime(), 2u) << "stopping rounds up";
    setClock(3'000'000);
    EXPECT_EQ(item->getDurationTime(), 2u) << "a stopped clock keeps its time";

    item->setDecaying(true);
    // A second start changes nothing: the 2 seconds still end at 3'002'000.
    item->setDecaying(true);
    setClock(3'000'000 + 2'000);
    EXPECT_EQ(item->getDurationTime(), 0u);
    item->setDecaying(false);
    EXPECT_EQ(item->getDurationTime(), 0u) << "at the end nothing is left";

    item->setDecaying(true);
    // Setting a duration while decaying restarts the countdown from the current clock, so it ends
    // 5000 ms later. At 4999 ms the last millisecond rounds down to 0.
    item->setDurationTime(5);
    setClock(3'000'000 + 2'000 + 4'999);
    EXPECT_EQ(item->getDurationTime(), 0u);
    // This is 4000 ms past the end. The time left is unsigned, so it must stop at 0 and not wrap
    // round to a huge number.
    setClock(3'000'000 + 2'000 + 9'000);
    item->setDecaying(false);
    EXPECT_EQ(item->getDurationTime(), 0u) << "past the end nothing is left";
}

TEST_F(ItemTest, AnimationPhasesFollowTheSharedClock)
{
    const ItemPtr item = Item::create(kAnimated);
    const ItemPtr other = Item::create(kAnimated);
    // Phases last 500 ms and come from the clock alone: 2'000'500 / 500 = 4001, and 4001 mod 4 =
    // 1. Two items of one type therefore stay in step whenever they were created.
    const struct
    {
        int64_t millis;
        int phase;
    } cases[] = {{2'000'000, 0}, {2'000'499, 0}, {2'000'500, 1}, {2'001'999, 3}, {2'002'000, 0}};
    for (const auto& c : cases) {
        setClock(c.millis);
        EXPECT_EQ(item->calculateAnimationPhase(), c.phase) << c.millis;
        EXPECT_EQ(other->calculateAnimationPhase(), c.phase) << c.millis;
    }
    item->setAnimate(false);
    EXPECT_EQ(item->calculateAnimationPhase(), 0);
    // A type with a single phase has only phase 0 to show.
    EXPECT_EQ(Item::create(kPlain)->calculateAnimationPhase(), 0);
}

TEST_F(ItemTest, ZeroTicksPerFrameCountAsOne)
{
    g_gameConfig.setItemTicksPerFrame(0);
    const ItemPtr item = Item::create(kAnimated);
    setClock(2'000'003);
    // With one millisecond a phase, 2'000'003 mod 4 = 3; a plain zero would have been a divisor.
    EXPECT_EQ(item->calculateAnimationPhase(), 3);
}

TEST_F(ItemTest, ACloneKeepsItsValuesAndAttachmentsApart)
{
    // The count of 25 gives patterns 2 and 1, so comparing them with the copy's is not a
    // comparison of zeros.
    const ItemPtr item = placed(kStackable, m_square, 25);
    item->setTier(3);
    item->setTooltip("sharp");
    item->setCharges(9);
    item->setColor(Color::red);
    item->setDurationTime(40);
    item->lua_setMarked("red");
    const ItemPtr copy = item->clone();
    EXPECT_NE(copy, item);
    EXPECT_EQ(copy->getId(), item->getId());
    EXPECT_EQ(copy->getPosition(), item->getPosition());
    EXPECT_EQ(copy->getStackPos(), item->getStackPos());
    EXPECT_EQ(patterns(copy), patterns(item));
    EXPECT_EQ(copy->getCount(), 25);
    EXPECT_EQ(copy->getTier(), 3);
    EXPECT_EQ(copy->getTooltip(), "sharp");
    EXPECT_EQ(copy->getCharges(), 9u);
    EXPECT_EQ(copy->getColor(), Color::red);
    EXPECT_EQ(copy->getDurationTime(), 40u);
    EXPECT_TRUE(copy->isMarked());
    // Changing the copy must not reach the original, which would happen if the two shared their
    // state.
    copy->setCount(1);
    EXPECT_EQ(item->getCount(), 25);
}
