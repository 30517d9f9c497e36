// The tile stack: order by priority and version, the stack limit, the flag
// summary through adds, removals and walking creatures, effects, elevation,
// the text and timer, and the script events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/test_support.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"
#include "script/lua_test_support.h"
#include "script/lua_value_casts.h"

namespace {

using testsupport::makeThing;
using testsupport::TestCreature;
using testsupport::TypeBuilder;

// Thing types are registered per category, so an effect id may equal an item id: kTopEffect and
// kGround are both 1 without clashing.
constexpr uint16_t kGround = 1;
constexpr uint16_t kBorder = 2;
constexpr uint16_t kCommon = 3;
constexpr uint16_t kWall = 4;
constexpr uint16_t kElevated = 5;
constexpr uint16_t kTopEffect = 1;
constexpr uint16_t kEffect = 2;

// Each test starts with newly registered types, the clock at 1'000'000 ms and an empty tile. The
// clock moves only through setClock, so results that depend on time are exact. m_tile is built
// with the fixture, before SetUp registers the types, so things belong in the test bodies and not
// in members.
class TileTest : public ::testing::Test, protected testsupport::FreshWorld
{
protected:
    void SetUp() override
    {
        // Goes first: it sets up the type tables that the builders below register into.
        startFreshWorld();
        TypeBuilder(ThingCategoryItem, kGround).attr(ThingAttrGround).attr(ThingAttrFullGround);
        TypeBuilder(ThingCategoryItem, kBorder).attr(ThingAttrGroundBorder);
        TypeBuilder(ThingCategoryItem, kCommon);
        TypeBuilder(ThingCategoryItem, kWall)
            .attr(ThingAttrOnBottom)
            .attr(ThingAttrNotWalkable)
            .attr(ThingAttrBlockProjectile);
        // Two of these add up to 32, which is more than the 24 the elevation test expects as the
        // ceiling.
        TypeBuilder(ThingCategoryItem, kElevated).elevation(16);
        TypeBuilder(ThingCategoryEffect, kTopEffect).attr(ThingAttrTopEffect).light(3);
        TypeBuilder(ThingCategoryEffect, kEffect).attr(ThingAttrHasDisplacement);
    }

    void TearDown() override { stopFreshWorld(); }

    static ThingPtr item(uint16_t id) { return makeThing<Item>(id); }
    // No outfit type is given, so getThingType returns null and a test that wants the creature to
    // shine must set its light itself.
    static CreaturePtr creature(uint32_t id) { return std::make_shared<TestCreature>(id); }

    // The stack by identity, as letters of the given things.
    static std::string order(const Tile& tile, const std::vector<std::pair<ThingPtr, char>>& names)
    {
        // Things are compared by pointer, so two items of the same id get different letters. A
        // thing missing from names shows as '?', and one missing from the tile shortens the text,
        // so either breaks the comparison.
        std::string text;
        for (const ThingPtr& thing : tile.getThings()) {
            char letter = '?';
            for (const auto& [named, name] : names) {
                if (named == thing)
                    letter = name;
            }
            text += letter;
        }
        return text;
    }

    // Checks that the position each thing reports agrees with its index, which matters after an
    // insertion or an eviction has shifted its neighbours.
    static void expectStackPositions(const Tile& tile)
    {
        for (int i = 0; i < tile.getThingCount(); ++i)
            EXPECT_EQ(tile.getThing(i)->getStackPos(), i);
    }

    TilePtr m_tile = std::make_shared<Tile>(Position(100, 100, 7));
};

} // namespace

TEST_F(TileTest, ANewerCommonItemGoesBelowTheOlderOnes)
{
    const auto ground = item(kGround);
    const auto border = item(kBorder);
    const auto a = item(kCommon);
    const auto b = item(kCommon);
    for (const auto& thing : {ground, border, a, b})
        m_tile->addThing(thing, -1);
    // Both commons were added with -1, A first. B then took index 2 and moved A to 3, while ground
    // and border kept their places in front.
    EXPECT_EQ(order(*m_tile, {{ground, 'g'}, {border, 'r'}, {a, 'A'}, {b, 'B'}}), "grBA");
    expectStackPositions(*m_tile);
    EXPECT_EQ(a->getPosition(), m_tile->getPosition());

    const auto appended = item(kCommon);
    // An explicit index beyond the end appends: with four things in the stack, 200 lands at 4. The
    // value 255 below is also beyond the end but acts like -1, so the new item goes in front of B
    // at index 2.
    m_tile->addThing(appended, 200);
    EXPECT_EQ(m_tile->getThing(4), appended);
    const auto unset = item(kCommon);
    m_tile->addThing(unset, 255);
    EXPECT_EQ(m_tile->getThing(2), unset) << "255 places by priority";
}

// With -1, two creatures keep their order of arrival at 860 but swap at 853, where the newer one
// goes in front. With -2 the newer one goes behind at both versions. The common item arrives
// before the creatures yet ends up after them in every case.
TEST_F(TileTest, CreatureOrderFollowsTheClientVersion)
{
    struct Case
    {
        uint16_t version;
        int stackPos;
        const char* order;
    };
    // This setting and the client version are global; stopFreshWorld resets both after the test.
    g_gameConfig.setLastSupportedVersion(1100);
    for (const Case c : {Case{860, -1, "g12i"}, Case{853, -1, "g21i"}, Case{853, -2, "g12i"}, Case{860, -2, "g12i"}}) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.stackPos));
        g_game.setClientVersion(c.version);
        // Each case needs its own tile, since things left from the case before would shift the
        // indices.
        const auto tile = std::make_shared<Tile>(Position(100, 100, 7));
        const auto ground = item(kGround);
        const auto common = item(kCommon);
        const auto first = creature(1);
        const auto second = creature(2);
        tile->addThing(ground, -1);
        tile->addThing(common, -1);
        tile->addThing(first, c.stackPos);
        tile->addThing(second, c.stackPos);
        EXPECT_EQ(order(*tile, {{ground, 'g'}, {common, 'i'}, {first, '1'}, {second, '2'}}), c.order);
        EXPECT_EQ(tile->getFirstCreatureIndex(), 1);
        EXPECT_EQ(tile->getLastCreatureIndex(), 2);
        EXPECT_TRUE(tile->hasCreatures());
        // Whichever creature stood in front, the remaining one closes up to index 1, so the first
        // and last index meet there.
        tile->removeThing(first);
        EXPECT_EQ(tile->getFirstCreatureIndex(), 1);
        EXPECT_EQ(tile->getLastCreatureIndex(), 1);
    }
}

// Going over the limit drops the thing at index 10, not the last one. Inserting at 0 moves
// things[9] to 10 and things[10] to 11; the one at 10 is removed and things[10] slides back into
// its place.
TEST_F(TileTest, TheStackKeepsAtMostElevenThings)
{
    std::vector<ThingPtr> things;
    for (int i = 0; i < 11; ++i) {
        things.push_back(item(kCommon));
        // Explicit indices keep things[i] at index i; adding with -1 would reverse these commons.
        m_tile->addThing(things.back(), i);
    }
    ASSERT_EQ(m_tile->getThingCount(), 11);
    const auto twelfth = item(kCommon);
    m_tile->addThing(twelfth, 0);
    EXPECT_EQ(m_tile->getThingCount(), 11);
    EXPECT_EQ(m_tile->getThing(0), twelfth);
    EXPECT_EQ(m_tile->getThingStackPos(things[9]), -1) << "the thing pushed to index 10 goes";
    EXPECT_EQ(m_tile->getThing(10), things[10]);
    expectStackPositions(*m_tile);

    // A thing placed at the limit index itself would go at once: it is not placed.
    const auto atLimit = item(kCommon);
    m_tile->addThing(atLimit, 10);
    EXPECT_EQ(m_tile->getThingStackPos(atLimit), -1);
    EXPECT_EQ(m_tile->getThingCount(), 11);
    // The item still has its invalid default position, so the refusal came without the tile's
    // position being given to it.
    EXPECT_FALSE(atLimit->getPosition().isValid());
}

// Most checks compare the whole flag value, so a stale or extra flag fails as surely as a missing
// one. FullGround comes from the ground, the other four flags of the first check from the wall.
TEST_F(TileTest, FlagSummaryThroughAddsRemovalsAndWalkers)
{
    const auto ground = item(kGround);
    const auto wall = item(kWall);
    m_tile->addThing(ground, -1);
    m_tile->addThing(wall, -1);
    EXPECT_EQ(m_tile->getFlags(),
              uint32_t(FullGround | NotWalkable | BlockProjectile | HasBottomItem | HasNotWalkableItem));

    const auto walker = creature(7);
    // The light is set before the creature joins the tile, and it is the only source of HasLight
    // in this test, as kEffect has no light.
    walker->setLight({4, 215});
    m_tile->addWalkingCreature(walker);
    EXPECT_TRUE(m_tile->hasFlag(HasCreature | HasLight));
    EXPECT_EQ(m_tile->getThingCount(), 2) << "walking creatures are not in the stack";
    EXPECT_EQ(m_tile->getFirstCreatureIndex(), -1);

    const auto effect = makeThing<Effect>(kEffect);
    m_tile->addThing(effect, -1);
    EXPECT_TRUE(m_tile->hasFlag(HasDisplacement));

    // A rebuild keeps what walks across and what plays on the square.
    EXPECT_TRUE(m_tile->removeThing(wall));
    // The wall's four flags are gone. NotSingleDimension goes with the walker: it is absent again
    // once the walker leaves, further down.
    EXPECT_EQ(m_tile->getFlags(), uint32_t(FullGround | HasCreature | HasLight | HasDisplacement | NotSingleDimension));
    EXPECT_FALSE(m_tile->removeThing(wall));

    const uint32_t before = m_tile->getFlags();
    // A creature that is not walking here is ignored and must not disturb the flags of the one
    // that is.
    m_tile->removeWalkingCreature(creature(8));
    EXPECT_EQ(m_tile->getFlags(), before);
    m_tile->removeWalkingCreature(walker);
    EXPECT_EQ(m_tile->getFlags(), uint32_t(FullGround | HasDisplacement));

    m_tile->addWalkingCreature(walker);
    m_tile->clean();
    EXPECT_TRUE(m_tile->isEmpty());
    // clean empties the stack, so FullGround goes with the ground, while the walker and the effect
    // stay and keep their flags.
    EXPECT_EQ(m_tile->getFlags(), uint32_t(HasCreature | HasLight | HasDisplacement | NotSingleDimension));
    EXPECT_EQ(m_tile->getWalkingCreatures().size(), 1u);
    EXPECT_EQ(m_tile->getEffects().size(), 1u);
    EXPECT_EQ(m_tile->getFirstCreatureIndex(), -1);
}

TEST_F(TileTest, EffectsStayOutOfTheStack)
{
    const auto ground = item(kGround);
    m_tile->addThing(ground, -1);
    const auto top = makeThing<Effect>(kTopEffect);
    const auto plain = makeThing<Effect>(kEffect);
    const auto second = makeThing<Effect>(kEffect);
    // A repeat waits until the ones before it have played a little.
    m_tile->addThing(top, -1);
    setClock(1'000'100);
    m_tile->addThing(plain, -1);
    setClock(1'000'200);
    m_tile->addThing(second, -1);
    EXPECT_EQ(m_tile->getThingCount(), 1);
    // Stops the test on a wrong count, because front and back must not be called on an empty list.
    ASSERT_EQ(m_tile->getEffects().size(), 3u);
    EXPECT_EQ(m_tile->getEffects().front(), second) << "plain effects go to the front";
    EXPECT_EQ(m_tile->getEffects().back(), top) << "top effects go to the end";
    EXPECT_TRUE(m_tile->hasFlag(HasLight | HasDisplacement));
    EXPECT_EQ(top->getPosition(), m_tile->getPosition());
    EXPECT_EQ(ground->getStackPos(), 0);

    // Removal goes by identity: second has the same id as plain and stays, leaving two effects.
    EXPECT_TRUE(m_tile->removeThing(plain));
    EXPECT_FALSE(m_tile->removeThing(plain));
    EXPECT_EQ(m_tile->getEffects().size(), 2u);
    EXPECT_FALSE(std::make_shared<Tile>(Position(1, 1, 7))->removeThing(plain));
}

// Each elevated item adds 16, and the sum is cut off: 16 + 16 gives 24, not 32. The test sets no
// limit itself, so it depends on the default being 24.
TEST_F(TileTest, ElevationFoldsUpToTheConfiguredLimit)
{
    const auto ground = item(kGround);
    const auto low = item(kElevated);
    const auto high = item(kElevated);
    const auto lifted = item(kCommon);
    m_tile->addThing(ground, -1);
    m_tile->addThing(low, -1);
    EXPECT_EQ(m_tile->getDrawElevation(), 16);
    EXPECT_FALSE(m_tile->hasFlag(HasLiftedThing));
    m_tile->addThing(high, -1);
    EXPECT_EQ(m_tile->getDrawElevation(), 24);
    // hasElevation takes a number of elevated things, not a height: with one left it is false for
    // 2 although the draw elevation is still 16.
    EXPECT_TRUE(m_tile->hasElevation(2));
    m_tile->addThing(lifted, -1);
    EXPECT_TRUE(m_tile->hasFlag(HasLiftedThing));

    m_tile->removeThing(high);
    EXPECT_EQ(m_tile->getDrawElevation(), 16);
    EXPECT_FALSE(m_tile->hasElevation(2));
    m_tile->removeThing(low);
    EXPECT_EQ(m_tile->getDrawElevation(), 0);
    EXPECT_FALSE(m_tile->hasElevation(1));
}

// getTimer gives the time left, not the time set. Set to 300000 at clock 1'000'000, it reads 1000
// at 1'299'000 and stays at 0, never negative, at 1'400'000. The maximum itself is accepted; one
// more is logged and leaves the timer unset.
TEST_F(TileTest, TimerAndText)
{
    EXPECT_EQ(m_tile->getText(), "");
    EXPECT_EQ(m_tile->getTimer(), 0);
    testsupport::LogWatch log;
    m_tile->setTimer(300001, Color::red);
    EXPECT_EQ(log.count("Max tile timer value is 300000 (300s)!"), 1);
    EXPECT_EQ(m_tile->getTimer(), 0);
    m_tile->setTimer(300000, Color::red);
    EXPECT_EQ(m_tile->getTimer(), 300000);
    setClock(1'000'000 + 299'000);
    EXPECT_EQ(m_tile->getTimer(), 1000);
    setClock(1'000'000 + 400'000);
    EXPECT_EQ(m_tile->getTimer(), 0);
    m_tile->setText("hello", Color::blue);
    EXPECT_EQ(m_tile->getText(), "hello");
    m_tile->clean();
    EXPECT_EQ(m_tile->getText(), "hello") << "clean keeps the text";
    // Runs any events still queued while the fixture's world is up.
    g_dispatcher.poll();
}

TEST_F(TileTest, NullThingsAreIgnored)
{
    m_tile->addThing(nullptr, -1);
    EXPECT_TRUE(m_tile->isEmpty());
    EXPECT_FALSE(m_tile->removeThing(nullptr));
    // An index outside the stack gives null, both below zero and at the size of an empty stack.
    EXPECT_EQ(m_tile->getThing(-1), nullptr);
    EXPECT_EQ(m_tile->getThing(0), nullptr);
}

namespace {

// Adds a running script engine to the tile fixture. It starts after the world and stops before it,
// so script values can be released while the type tables still exist.
class TileEventsTest : public TileTest
{
protected:
    void SetUp() override
    {
        TileTest::SetUp();
        m_engine.start();
    }
    void TearDown() override
    {
        // Lets go of the script's tile and collects it while the engine can still run code, also
        // when a test ended early.
        testsupport::runLua("tile = nil collectgarbage()");
        m_engine.stop();
        TileTest::TearDown();
    }

    testsupport::LuaEngineSession m_engine;
};

} // namespace

TEST_F(TileEventsTest, StackChangesRaiseScriptEventsWhenEnabled)
{
    // Each base class is registered before the class that names it, and all of them before the
    // tile is pushed.
    g_lua.registerClass<AttachableObject>();
    g_lua.registerClass<Tile, AttachableObject>();
    g_lua.registerClass<Thing, AttachableObject>();
    g_lua.registerClass<Item, Thing>();
    push_luavalue(m_tile);
    g_lua.setGlobal("tile");
    testsupport::runLua("events = {}\n"
                        "function tile.onAddThing(self, thing) table.insert(events, 'add') end\n"
                        "function tile.onRemoveThing(self, thing) table.insert(events, 'remove') end");
    // Added while the callback is off, so it raises no add; its later removal does raise an event,
    // because the switch is on by then.
    const auto quiet = item(kCommon);
    m_tile->addThing(quiet, -1);
    g_game.enableTileThingLuaCallback(true);
    const auto loud = item(kCommon);
    m_tile->addThing(loud, -1);
    m_tile->addThing(makeThing<Effect>(kEffect), -1);
    m_tile->removeThing(quiet);
    m_tile->removeThing(loud);
    // The single add is loud's and the two removals are quiet's and loud's. The effect raises
    // nothing, as it never enters the stack.
    EXPECT_EQ(testsupport::evalString("table.concat(events, ',')"), "add,remove,remove");

    // The eleventh-plus thing evicts one, which raises its removal.
    for (int i = 0; i < 12; ++i)
        m_tile->addThing(item(kCommon), -1);
    // The stack was empty before the loop, so the first eleven items fit and the twelfth pushes
    // one out: 3 earlier events, 12 adds and 1 removal make 16.
    EXPECT_EQ(testsupport::evalInt("#events"), 3 + 12 + 1);
}
