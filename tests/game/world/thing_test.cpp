// Things: stack priority, stack position and container slot, pulses, scale
// and what a thing without type answers.

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "core/test_support.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"
#include "game/world/thing.h"

namespace {

using testsupport::makeThing;
using testsupport::TestCreature;
using testsupport::TypeBuilder;

// Checks things against types the tests register themselves, so an answer can be traced to an
// attribute set a few lines above it. TypeBuilder registers a type under a category and an id, and
// makeThing then makes a thing that finds its type by that id, so the type is registered first.
// The client version and the clock are shared state outside the things. Pulses and scale are
// worked out from the clock when they are asked for, so a test moves it with setClock before it
// reads them.
class ThingTest : public testsupport::WorldTest
{
};

// Counts the position changes it is told of.
class WatchedItem : public Item
{
public:
    // The count shows whether a call came at all, and the stored pair shows that the new position
    // is passed first and the old one second.
    void onPositionChange(const Position& newPos, const Position& oldPos) override
    {
        ++changes;
        lastNew = newPos;
        lastOld = oldPos;
    }
    int changes = 0;
    Position lastNew;
    Position lastOld;
};

} // namespace

// A lower number means nearer the bottom of the stack. Items get theirs from an attribute of their
// type, splashes also from the client version, and creatures from being creatures.
TEST_F(ThingTest, StackPriorityByKindAndVersion)
{
    TypeBuilder(ThingCategoryItem, 1).attr(ThingAttrGround);
    TypeBuilder(ThingCategoryItem, 2).attr(ThingAttrGroundBorder);
    TypeBuilder(ThingCategoryItem, 3).attr(ThingAttrOnBottom);
    TypeBuilder(ThingCategoryItem, 4).attr(ThingAttrOnTop);
    TypeBuilder(ThingCategoryItem, 5);
    TypeBuilder(ThingCategoryItem, 6).attr(ThingAttrSplash);
    // Indexed by id - 1: type 3, on bottom, gives 2, and type 5, with no attribute, gives 5. The
    // missing 4 belongs to creatures, checked at the end of this test.
    const int priorities[] = {0, 1, 2, 3, 5};
    for (const int id : {1, 2, 3, 4, 5})
        EXPECT_EQ(makeThing<Item>(id)->getStackPriority(), priorities[id - 1]) << id;

    const auto splash = makeThing<Item>(6);
    g_gameConfig.setLastSupportedVersion(1100);
    // The same splash object is asked under both versions, so the priority is decided at the call
    // and not stored when the item is made. Version 800 still stacks it like ground, while 801
    // stacks it like a common item.
    g_game.setClientVersion(800);
    EXPECT_EQ(splash->getStackPriority(), 0);
    g_game.setClientVersion(801);
    EXPECT_EQ(splash->getStackPriority(), 5);
    EXPECT_TRUE(splash->isCommon());

    // The outfit's type carries the ground attribute on purpose. The creature must still answer 4
    // and not 0, so its kind has to be looked at before the attributes of its type.
    const auto groundOutfit = TypeBuilder(ThingCategoryCreature, 7).attr(ThingAttrGround).type();
    const auto creature = std::make_shared<TestCreature>(99, groundOutfit);
    EXPECT_EQ(creature->getStackPriority(), 4);
    EXPECT_FALSE(creature->isGround());
    EXPECT_FALSE(creature->isCommon());
}

TEST_F(ThingTest, AThingWithoutTypeIsACommonItemThatIsNeverDrawn)
{
    // Two ways of having no type are covered: an effect of id 0 gets a null type object that can
    // be asked, while a creature without an outfit type gets a null pointer. Getters must handle
    // both.
    const auto effect = makeThing<Effect>(0);
    EXPECT_EQ(effect->getThingType()->isNull(), true);
    EXPECT_FALSE(effect->isSingleDimension()) << "a type of unread size is not one square";
    const auto creature = std::make_shared<TestCreature>(5);
    EXPECT_EQ(creature->getThingType(), nullptr);
    EXPECT_FALSE(creature->canDraw());
    // Without a type the getters fall back to fixed answers: an invalid size of -1, yet a width of
    // 0, no price, no sale data, and light of colour 215.
    EXPECT_EQ(creature->getSize(), Size(-1, -1));
    EXPECT_EQ(creature->getWidth(), 0);
    EXPECT_EQ(creature->getMeanPrice(), 0);
    EXPECT_TRUE(creature->getNpcSaleData().empty());
    EXPECT_FALSE(creature->isMoveable());
    EXPECT_FALSE(creature->isSingleDimension());
    EXPECT_EQ(creature->getLight().color, 215);

    const auto item = makeThing<Item>(0);
    EXPECT_FALSE(item->canDraw()) << "id 0 is never drawn";
    // The opacity belongs to the type and is close to zero without being zero, so the test for
    // invisibility must work with a threshold and not compare with 0.
    TypeBuilder(ThingCategoryItem, 8).type()->setOpacity(0.002f);
    EXPECT_FALSE(makeThing<Item>(8)->canDraw());
    TypeBuilder(ThingCategoryItem, 9);
    const auto drawable = makeThing<Item>(9);
    EXPECT_TRUE(drawable->canDraw());
    // The colour passed in and the thing's own drawable flag can each refuse the drawing, although
    // the type allows it.
    EXPECT_FALSE(drawable->canDraw(Color::alpha));
    drawable->setDrawable(false);
    EXPECT_FALSE(drawable->canDraw());
}

TEST_F(ThingTest, StackPositionAndParentContainer)
{
    TypeBuilder(ThingCategoryItem, 1);
    const auto item = makeThing<Item>(1);
    // An x of 65535 marks a place off the map. In y, 0x45 is 0x40 plus container number 5, and z
    // is the slot in it, so the stack position is 3 even though the container itself is not found.
    item->setPosition({65535, 0x45, 3});
    EXPECT_EQ(item->getStackPos(), 3);
    EXPECT_EQ(item->getParentContainer(), nullptr) << "no container 5 is open";
    // Without the 0x40 bit, y names an inventory slot. It holds a single thing, so the stack
    // position is 0.
    item->setPosition({65535, 3, 0});
    EXPECT_EQ(item->getStackPos(), 0);

    // The watch starts after the container and inventory questions, so the one message it counts
    // comes from the map position, where no tile holds the item.
    testsupport::LogWatch log;
    item->setPosition({100, 100, 7});
    EXPECT_EQ(item->getStackPos(), -1);
    EXPECT_EQ(log.count("got a thing with invalid stackpos"), 1);
    // A position set by hand is used from here on, without looking for the item on a tile.
    item->setStackPos(4);
    EXPECT_EQ(item->getStackPos(), 4);
}

TEST_F(ThingTest, SettingTheSamePositionTellsNothing)
{
    const auto item = std::make_shared<WatchedItem>();
    item->setPosition({100, 100, 7});
    item->setPosition({100, 100, 7});
    EXPECT_EQ(item->changes, 1);
    item->setPosition({101, 100, 7});
    EXPECT_EQ(item->changes, 2);
    EXPECT_EQ(item->lastNew, Position(101, 100, 7));
    EXPECT_EQ(item->lastOld, Position(100, 100, 7));
    EXPECT_EQ(item->getPosition(), Position(101, 100, 7));
}

TEST_F(ThingTest, MarksAndHighlightsPulseOnceASecond)
{
    TypeBuilder(ThingCategoryItem, 1);
    const auto item = makeThing<Item>(1);
    EXPECT_EQ(item->getMarkedColor().rgba(), Color::white.rgba());
    item->lua_setMarked("#ff0000");
    EXPECT_TRUE(item->isMarked());
    item->lua_setHighlight("#00ff0080");
    // The pulse is a triangle wave of one second: 0.1 + |500 - millis % 1000| / 1000. At 1250 that
    // is 0.1 + 0.25 = 0.35, and it is lowest at the half second.
    struct Case
    {
        int64_t millis;
        float pulse;
    };
    for (const Case c : {Case{1000, 0.6f}, Case{1250, 0.35f}, Case{1500, 0.1f}, Case{1750, 0.35f}}) {
        SCOPED_TRACE(c.millis);
        setClock(c.millis);
        EXPECT_FLOAT_EQ(item->getMarkedColor().aF(), c.pulse);
        EXPECT_EQ(item->getMarkedColor().r(), 255);
        // The highlight's own alpha, 0x80 or 128 of 255, is multiplied by the pulse, so at 0.6 it
        // shows about 0.30. The mark was set opaque and shows the pulse alone.
        EXPECT_FLOAT_EQ(item->getHighlightColor().aF(), c.pulse * (128.0f / 255.0f));
    }
    // Asking writes nothing back: the stored colours keep their alpha.
    item->lua_setMarked("white");
    EXPECT_FALSE(item->isMarked());
    EXPECT_EQ(item->getMarkedColor().rgba(), Color::white.rgba());
}

TEST_F(ThingTest, ScaleGrowsToItsTargetOverTheDuration)
{
    TypeBuilder(ThingCategoryItem, 1);
    const auto item = makeThing<Item>(1);
    EXPECT_EQ(item->getScaleFactor(), 1.0f);
    item->setScaleFactor(2.0f, 1000);
    setClock(1'000'500);
    // Growth starts from nothing and not from the former scale: half of the duration gives 2.0 ×
    // 0.5 = 1.0, where a blend from 1.0 to 2.0 would give 1.5.
    EXPECT_FLOAT_EQ(item->getScaleFactor(), 1.0f);
    setClock(1'001'000);
    EXPECT_FLOAT_EQ(item->getScaleFactor(), 2.0f);
    setClock(1'005'000);
    EXPECT_FLOAT_EQ(item->getScaleFactor(), 2.0f);
    // A duration of 0 takes effect at once, with no division by the duration to go wrong.
    item->setScaleFactor(0.5f, 0);
    EXPECT_FLOAT_EQ(item->getScaleFactor(), 0.5f);

    // Scripts' numbers beyond what a percentage in 16 bits holds are held at its ends.
    const std::vector<std::pair<float, float>> limits = {{-3.0f, 0.0f},
                                                         {1.0e9f, 655.35f},
                                                         {std::numeric_limits<float>::infinity(), 655.35f},
                                                         {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    // The largest 16-bit percentage is 65535, hence 655.35. Infinity is held there like any large
    // number, but NaN has no nearer end and becomes the normal scale of 1.
    for (const auto& [scale, expected] : limits) {
        SCOPED_TRACE(scale);
        item->setScaleFactor(scale, 0);
        EXPECT_FLOAT_EQ(item->getScaleFactor(), expected);
    }
}

TEST_F(ThingTest, TypeDataComesFromTheType)
{
    const auto type = TypeBuilder(ThingCategoryItem, 1).attr(ThingAttrHookEast).size(2, 3).type();
    std::vector<NPCData> sales(3);
    for (size_t i = 0; i < sales.size(); ++i)
        sales[i].buyPrice = std::vector<uint32_t>{10, 20, 25}[i];
    type->setNpcSaleData(sales);
    const auto item = makeThing<Item>(1);
    // (10 + 20 + 25) / 3 is 18.33, and the fraction is dropped.
    EXPECT_EQ(item->getMeanPrice(), 18);
    EXPECT_TRUE(item->isHookEast());
    EXPECT_FALSE(item->isHookSouth());
    // A height of 3 squares makes it tall, and either side above 1 rules out a single square.
    EXPECT_TRUE(item->isTall());
    EXPECT_FALSE(item->isSingleDimension());
    EXPECT_EQ(item->getSize(), Size(2, 3));
    EXPECT_TRUE(item->isMoveable());

    // A shader the registry does not know leaves the thing without one.
    item->setShader("no such shader");
    EXPECT_EQ(item->getShaderId(), 0);
    EXPECT_EQ(item->getShader(), nullptr);
}

TEST_F(ThingTest, AttachableObjectsWithoutAttachmentsShareTheEmptyLists)
{
    const auto item = makeThing<Item>(0);
    const auto tile = std::make_shared<Tile>(Position(1, 2, 7));
    for (const AttachableObject* object :
         {static_cast<AttachableObject*>(item.get()), static_cast<AttachableObject*>(tile.get())}) {
        // Addresses are compared, not contents: an equal but separate empty list would fail.
        // Objects without attachments thus need no lists of their own.
        EXPECT_EQ(&object->getAttachedEffects(), &AttachableObject::EMPTY_ATTACHED_EFFECTS);
        EXPECT_EQ(&object->getAttachedWidgets(), &AttachableObject::EMPTY_ATTACHED_WIDGETS);
        EXPECT_EQ(object->getOwnerHidden(), 0);
    }
    EXPECT_TRUE(item->isThing());
    EXPECT_FALSE(item->isTile());
    EXPECT_TRUE(tile->isTile());
    EXPECT_FALSE(tile->isThing());
    EXPECT_EQ(item->attachedObjectToLuaObject().get(), item.get());
    EXPECT_EQ(tile->attachedObjectToLuaObject().get(), tile.get());

    // An object no shared pointer owns cannot hand itself to a script event.
    Tile unowned(Position(1, 2, 7));
    // The object hands itself out through its own weak pointer, which is set only when a shared
    // pointer takes ownership, so a tile on the stack throws.
    EXPECT_THROW(unowned.attachedObjectToLuaObject(), std::bad_weak_ptr);
}
