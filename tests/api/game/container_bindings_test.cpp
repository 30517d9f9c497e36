// Container windows through their script table and g_game's container names:
// each name reaches the open container's member, items come as a 1-based
// list in slot order, and ids not open answer nil.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/map.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/thing_type_builder.h"
#include "game/world/item.h"

namespace {

using testsupport::evalBool;
using testsupport::evalString;

// Opens containers natively, as if the server had announced them, and lets scripts look at them
// through g_game and the container objects it returns. The item types must exist before an item is
// created, and a container must be processed as open before g_game answers with it. Closing
// removes it from g_game's answers, although a script that kept the object can still read it.
constexpr uint16_t kBag = 5;
constexpr uint16_t kCoin = 6;

class ContainerBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
        g_things.init();
        testsupport::TypeBuilder(ThingCategoryItem, kBag).attr(ThingAttrContainer);
        testsupport::TypeBuilder(ThingCategoryItem, kCoin).attr(ThingAttrStackable);
    }

    void TearDown() override
    {
        // g_game outlives the test, and the first test below expects to start with no open
        // container, so whatever a test leaves open has to go here.
        g_game.resetGameStates();
        // Items that only the script still holds are released before their types are terminated.
        run("results = nil bag = nil inside = nil collectgarbage()");
        g_map.clean();
        g_things.terminate();
        ApiTest::TearDown();
    }

    static ItemPtr coins(int count)
    {
        const ItemPtr item = Item::create(kCoin);
        item->setCount(count);
        return item;
    }
};

} // namespace

TEST_F(ContainerBindingsTest, ScriptsReadTheOpenContainers)
{
    // Asked before anything is open: a single lookup gives nil, which tostring makes comparable as
    // text, while the list must be an empty table, since pairs would raise an error on nil.
    run(R"lua(
        results = {}
        results.none = tostring(g_game.getContainer(2))
        results.noneCount = 0
        for _ in pairs(g_game.getContainers()) do results.noneCount = results.noneCount + 1 end
    )lua");
    EXPECT_EQ(evalString("results.none"), "nil");
    EXPECT_EQ(evalString("tostring(results.noneCount)"), "0");

    // The page starts at index 20 of 45 items but carries just two, so the total size, the first
    // index and the number of items present are three different numbers and cannot be mistaken for
    // one another.
    g_game.containers().processOpenContainer(2, Item::create(kBag), "backpack", 20, true, {coins(3), coins(7)}, false,
                                             true, 45, 20);
    g_game.containers().processOpenContainer(4, Item::create(kBag), "other", 8, false, {}, true, false, 0, 0);
    run(R"lua(
        bag = g_game.getContainer(2)
        local items = bag:getItems()
        local position = bag:getSlotPosition(1)
        results.fields = table.concat({bag:getId(), bag:getName(), bag:getCapacity(), tostring(bag:hasParent()),
            tostring(bag:isClosed()), tostring(bag:isUnlocked()), tostring(bag:hasPages()), bag:getSize(),
            bag:getFirstIndex(), bag:getItemsCount(), bag:getContainerItem():getId()}, ',')
        results.items = #items .. ':' .. items[1]:getCount() .. ',' .. items[2]:getCount()
        results.item = bag:getItem(1):getCount() .. ',' .. tostring(bag:getItem(2)) .. ',' .. tostring(bag:getItem(-1))
        results.position = position.x .. ',' .. position.y .. ',' .. position.z
        local ids = {}
        for id, container in pairs(g_game.getContainers()) do ids[#ids + 1] = id .. '=' .. container:getName() end
        table.sort(ids)
        results.all = table.concat(ids, ' ')
    )lua");
    EXPECT_EQ(evalString("results.fields"), "2,backpack,20,true,false,false,true,45,20,2,5");
    EXPECT_EQ(evalString("results.items"), "2:3,7");
    // getItem counts from 0, unlike the list from getItems: index 1 is the stack of 7, which the
    // list holds at 2. Index 2 is past the end and -1 before the start, and both give nil instead
    // of an error. The page's first index of 20 is not added.
    EXPECT_EQ(evalString("results.item"), "7,nil,nil");
    // A slot position has 65535 as x, 64 plus the container id as y and the slot as z, so slot 1
    // of container 2 is 65535, 66, 1.
    EXPECT_EQ(evalString("results.position"), "65535,66,1");
    // The table is keyed by container id, and pairs promises no order, so the script sorts the
    // entries before joining them.
    EXPECT_EQ(evalString("results.all"), "2=backpack 4=other");

    // A closed container stays readable; g_game no longer answers with it.
    g_game.containers().processCloseContainer(2);
    run(R"lua(
        results.closed = tostring(bag:isClosed()) .. ',' .. tostring(g_game.getContainer(2))
        local ids = {}
        for id in pairs(g_game.getContainers()) do ids[#ids + 1] = id end
        results.left = table.concat(ids, ' ')
    )lua");
    EXPECT_EQ(evalString("results.closed"), "true,nil");
    EXPECT_EQ(evalString("results.left"), "4");
}

// An item knows the open container it lies in from its slot position; one on
// a map tile, or one not placed anywhere, lies in none.
TEST_F(ContainerBindingsTest, ItemsAnswerTheContainerTheyLieIn)
{
    // Only this test puts an item on a map tile, so the map is set up here and not in the fixture.
    g_map.init();
    g_game.containers().processOpenContainer(3, Item::create(kBag), "pouch", 8, false, {coins(4)}, false, true, 0, 1);
    run(R"lua(
        inside = g_game.getContainer(3):getItem(0)
        local onTile = Item.create(6)
        g_map.addThing(onTile, {x = 100, y = 100, z = 7})
        assert(onTile:getTile(), "the item lies on a map tile")
        local parent = inside:getParentContainer()
        results = {}
        results.inside = parent:getId() .. ',' .. parent:getName()
        results.outside = tostring(onTile:getParentContainer()) .. ',' .. tostring(Item.create(6):getParentContainer())
    )lua");
    EXPECT_EQ(evalString("results.inside"), "3,pouch");
    EXPECT_EQ(evalString("results.outside"), "nil,nil");

    // Once the window closes, its items lie in no open container.
    g_game.containers().processCloseContainer(3);
    // The script still holds the same item, unchanged; the answer turns to nil because the lookup
    // goes by the containers open now.
    EXPECT_EQ(evalString("tostring(inside:getParentContainer())"), "nil");
}
