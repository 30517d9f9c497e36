// The item, effect, missile and creature widgets without a display: the
// things they make, keep and drop, the item texts, the change event, the
// style keys, and what they hand to the thing when it is set.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "game/ui/ui_game_widgets_test_support.h"
#include "script/lua_test_support.h"
#include "script/lua_value_casts.h"

namespace {

using gamewidgettest::styleOf;
using testsupport::TypeBuilder;

// The style tests below spell these ids as digits inside their strings ("item-id: 100",
// "effect-id: 7", "missile-id: 3", "outfit-id: 20"), so a new number here needs the same change
// there. The tests also use 999 as an id that no type has, so it must stay unregistered.
constexpr uint16_t kStackable = 100;
constexpr uint16_t kPlain = 101;
constexpr uint16_t kEffect = 7;
constexpr uint16_t kOtherEffect = 8;
constexpr uint16_t kMissile = 3;
constexpr uint16_t kLook = 20;
constexpr uint16_t kOtherLook = 21;

// Builds a small world of item, effect, missile and creature types and a Lua session for the
// tests. The widgets are created by the tests themselves, and the item widget's change event is
// observed through Lua.
class UIGameWidgetsTest : public testsupport::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Stackable and four by two patterns wide, which leaves a stack room to show a different
        // pattern as its count grows.
        TypeBuilder(ThingCategoryItem, kStackable).attr(ThingAttrStackable).type()->setPatterns(4, 2, 1);
        TypeBuilder(ThingCategoryItem, kPlain);
        // Two effects, so that a test can change the id and see that the effect object stays the
        // same.
        for (const uint16_t id : {kEffect, kOtherEffect})
            TypeBuilder(ThingCategoryEffect, id).type()->setAnimationPhasesCount(1);
        // Three by three patterns let a missile's direction pick a cell: south is column 1, row 2,
        // and east lies in column 2.
        TypeBuilder(ThingCategoryMissile, kMissile).type()->setPatterns(3, 3, 1);
        for (const uint16_t id : {kLook, kOtherLook})
            TypeBuilder(ThingCategoryCreature, id).type()->setPatterns(4, 1, 1);
        // Lua has to run before the widget classes are registered with it.
        m_lua.start();
        gamewidgettest::registerWidgetClasses();
    }

    // Takes things down in the reverse order of SetUp: pending events, then the Lua globals, then
    // the Lua session, and the world last.
    void TearDown() override
    {
        // The widgets' deferred events run while their classes are known.
        g_dispatcher.poll();
        // The global "item" holds a reference to the widget. Clearing it and collecting at once
        // lets that reference go while Lua is still running, rather than during or after the stop.
        testsupport::runLua("item = nil changes = nil collectgarbage()");
        m_lua.stop();
        WorldTest::TearDown();
    }

    // The item widget as the global "item", counting its change events.
    UIItemPtr watchedItemWidget()
    {
        auto widget = std::make_shared<UIItem>();
        push_luavalue(widget);
        g_lua.setGlobal("item");
        // The handler sits on this one widget. The counter starts again at 0 with each call, so a
        // test that makes several widgets does not carry over the events of an earlier one.
        testsupport::runLua("changes = 0 function item.onItemChange(self) changes = changes + 1 end");
        return widget;
    }

    // Reads the counter and sets it back to 0, so each expectation covers just the events since
    // the previous call. It needs watchedItemWidget() first, which creates the counter.
    static int takeChanges()
    {
        const int changes = testsupport::evalInt("changes");
        testsupport::runLua("changes = 0");
        return changes;
    }

    // An outfit with just a category and an id; colours and the rest stay as the constructor
    // leaves them.
    static Outfit look(uint16_t id)
    {
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(id);
        return outfit;
    }

private:
    testsupport::LuaEngineSession m_lua;
};

} // namespace

TEST_F(UIGameWidgetsTest, ItemTextsAsDrawn)
{
    struct Case
    {
        int count;
        const char* text;
    };
    // Below 1000 the count is written plainly, up to 9999 with a comma, and from 10000 in whole
    // thousands. The thousands are cut, not rounded: 65535 gives "65K", not "66K".
    for (const Case& c : std::vector<Case>{{2, "2"},
                                           {100, "100"},
                                           {999, "999"},
                                           {1000, "1,000"},
                                           {1005, "1,005"},
                                           {1500, "1,500"},
                                           {9999, "9,999"},
                                           {10000, "10K"},
                                           {25000, "25K"},
                                           {65535, "65K"}})
        EXPECT_EQ(UIItem::countText(c.count), c.text) << c.count;

    struct Duration
    {
        uint32_t seconds;
        const char* text;
    };
    // The two largest units are shown and the second is padded to two digits. 3725 is 3600 + 2 *
    // 60 + 5, so it gives "1h02m" and the 5 seconds are dropped; 125 is 2 * 60 + 5 and gives
    // "2m05". Under a minute the seconds stand alone with their unit.
    for (const Duration& d : std::vector<Duration>{{3725, "1h02m"},
                                                   {3600, "1h00m"},
                                                   {36000 + 59 * 60 + 59, "10h59m"},
                                                   {3599, "59m59"},
                                                   {125, "2m05"},
                                                   {60, "1m00"},
                                                   {59, "59s"},
                                                   {1, "1s"}})
        EXPECT_EQ(UIItem::durationText(d.seconds), d.text) << d.seconds;
}

TEST_F(UIGameWidgetsTest, ItemIdsMakeKeepAndDropTheItemAndAlwaysRaiseTheChange)
{
    const UIItemPtr widget = watchedItemWidget();
    EXPECT_TRUE(widget->isDraggable());

    // Without item a count changes nothing but is still announced.
    widget->setItemCount(5);
    EXPECT_EQ(takeChanges(), 1);
    EXPECT_FALSE(widget->getItem());
    EXPECT_EQ(widget->getItemCount(), 0);

    // Raises no change of its own: the one event counted after the next call belongs to the id.
    widget->setDisplayCount(4);
    widget->setItemId(kStackable);
    EXPECT_EQ(takeChanges(), 1);
    // Holding the pointer keeps this item alive, so the later comparisons really tell whether the
    // widget kept the same object.
    const ItemPtr made = widget->getItem();
    ASSERT_TRUE(made);
    EXPECT_EQ(widget->getItemId(), kStackable);

    // Another id goes to the same item.
    widget->setItemId(kPlain);
    EXPECT_EQ(widget->getItem(), made);
    EXPECT_EQ(widget->getItemId(), kPlain);
    EXPECT_EQ(takeChanges(), 1);

    // An id no type has leaves an item of id 0, which draws nothing.
    widget->setItemId(999);
    EXPECT_EQ(widget->getItem(), made);
    EXPECT_EQ(widget->getItemId(), 0);
    EXPECT_EQ(takeChanges(), 1);

    // Id 0 drops the item, while the unknown id above kept it. getItemId() gives 0 in both cases,
    // so getItem() is what tells them apart.
    widget->setItemId(0);
    EXPECT_FALSE(widget->getItem());
    EXPECT_EQ(widget->getItemId(), 0);
    EXPECT_EQ(takeChanges(), 1);

    // A given item keeps its own tint source and id, and is announced.
    const ItemPtr given = Item::create(kStackable);
    widget->setItem(given);
    EXPECT_EQ(widget->getItem(), given);
    EXPECT_EQ(widget->getItemId(), kStackable);
    EXPECT_EQ(takeChanges(), 1);
    widget->setItem(nullptr);
    EXPECT_EQ(widget->getItemId(), 0);
    EXPECT_EQ(takeChanges(), 1);
}

TEST_F(UIGameWidgetsTest, ItemCountsAndSubTypesByKind)
{
    struct Case
    {
        uint16_t version;
        uint16_t id;
        int value;
        // What getItemCount(), getItemSubType() and getItemCountOrSubType() should return. For
        // 70000 the stored value is 70000 - 65536 = 4464.
        int count, subType, raw;
    };
    // A stack tells its count; any other item counts 1. The raw value is
    // kept in 16 bits. Items that are not fluids tell sub-type 1 up to
    // version 862.
    const std::vector<Case> cases = {
        {862, kStackable, 25, 25, 1, 25},
        {863, kStackable, 25, 25, 0, 25},
        {863, kStackable, 70000, 70000 & 0xffff, 0, 70000 & 0xffff},
        {862, kPlain, 3, 1, 1, 3},
        {863, kPlain, 3, 1, 0, 3},
    };
    // Set ahead of the loop so that both client versions tried there, 862 and 863, lie below the
    // last supported one.
    g_gameConfig.setLastSupportedVersion(1100);
    const UIItemPtr widget = watchedItemWidget();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.id << " " << c.value);
        // One widget serves all the cases, so each sets version, id and count anew; the count also
        // replaces the sub-type 2 that the previous case left behind.
        g_game.setClientVersion(c.version);
        widget->setItemId(c.id);
        widget->setItemCount(c.value);
        EXPECT_EQ(widget->getItemCount(), c.count);
        EXPECT_EQ(widget->getItemCountOrSubType(), c.raw);
        EXPECT_EQ(widget->getItemSubType(), c.subType);
        // Count and sub-type share one stored value, so setting the sub-type overwrites the count
        // just checked.
        widget->setItemSubType(2);
        EXPECT_EQ(widget->getItemCountOrSubType(), 2);
    }
    // Stacks choose their pattern by their count when it is set.
    widget->setItemId(kStackable);
    widget->setItemCount(1);
    const int single = widget->getItem()->getPatternX();
    widget->setItemCount(50);
    // Just the X pattern is compared, so the two counts must fall in different columns, not merely
    // in different rows.
    EXPECT_NE(widget->getItem()->getPatternX(), single);
}

TEST_F(UIGameWidgetsTest, ItemStyleKeys)
{
    struct Case
    {
        const char* keys;
        std::function<bool(UIItem&)> holds;
    };
    // The order of the keys matters: a count set without an item is lost, so "item-count" comes
    // after "item-id".
    const std::vector<Case> cases = {
        {"item-id: 100", [](UIItem& w) { return w.getItemId() == kStackable; }},
        {"item-id: 100\nitem-count: 30", [](UIItem& w) { return w.getItemCount() == 30; }},
        {"item-visible: false", [](UIItem& w) { return !w.isItemVisible(); }},
        {"virtual: true", [](UIItem& w) { return w.isVirtual(); }},
        {"always-show-count: false", [](UIItem& w) { return !w.isShowingCount(); }},
        {"flip-direction: 2", [](UIItem& w) { return w.getFlipDirection() == 2; }},
        // The base keys apply after the widget's own: the colour tints the new item.
        {"item-id: 101\ncolor: #ff0000", [](UIItem& w) { return w.getItem()->getColor().rgba() == Color::red.rgba(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // A new widget for each case, so that no key from an earlier style can make a later check
        // pass.
        const UIItemPtr widget = watchedItemWidget();
        widget->applyStyle(styleOf(c.keys));
        EXPECT_TRUE(c.holds(*widget));
    }
    // "item-count" announces the change like the script call.
    const UIItemPtr widget = watchedItemWidget();
    // No item is named here, yet the event comes once, just as for setItemCount() on an empty
    // widget.
    widget->applyStyle(styleOf("item-count: 4"));
    EXPECT_EQ(takeChanges(), 1);
}

TEST_F(UIGameWidgetsTest, TheItemTakesTheWidgetColourWhenEitherIsSet)
{
    const UIItemPtr widget = watchedItemWidget();
    widget->setColor(Color::green);
    // The colour was set before there was an item, so the widget has to remember it and pass it on
    // when the id makes one.
    widget->setItemId(kPlain);
    EXPECT_EQ(widget->getItem()->getColor().rgba(), Color::green.rgba());
    widget->setColor(Color::blue);
    EXPECT_EQ(widget->getItem()->getColor().rgba(), Color::blue.rgba());
    const ItemPtr given = Item::create(kPlain);
    // The tint is written to the given item itself, so whoever else holds that item sees the new
    // colour too.
    widget->setItem(given);
    EXPECT_EQ(given->getColor().rgba(), Color::blue.rgba());
}

TEST_F(UIGameWidgetsTest, EffectAndMissileIdsMakeKeepAndDropTheirThing)
{
    auto effect = std::make_shared<UIEffect>();
    EXPECT_TRUE(effect->isDraggable());
    effect->setEffectId(kEffect);
    const EffectPtr made = effect->getEffect();
    ASSERT_TRUE(made);
    effect->setEffectId(kOtherEffect);
    EXPECT_EQ(effect->getEffect(), made);
    EXPECT_EQ(effect->getEffectId(), kOtherEffect);
    // An id no type has keeps the effect's previous one.
    effect->setEffectId(999);
    EXPECT_EQ(effect->getEffectId(), kOtherEffect);
    effect->clearEffect();
    EXPECT_FALSE(effect->getEffect());
    EXPECT_EQ(effect->getEffectId(), 0);

    auto missile = std::make_shared<UIMissile>();
    EXPECT_TRUE(missile->isDraggable());
    EXPECT_EQ(missile->getDirection(), Crv::InvalidDirection);
    // Without a missile the direction is not even stored: the missile made next faces south, not
    // north. The creature widget differs, as it keeps a direction for later.
    missile->setDirection(Crv::North);
    EXPECT_EQ(missile->getDirection(), Crv::InvalidDirection);
    missile->setMissileId(kMissile);
    ASSERT_TRUE(missile->getMissile());
    EXPECT_EQ(missile->getDirection(), Crv::South);
    EXPECT_EQ(missile->getMissile()->getPatternX(), 1);
    EXPECT_EQ(missile->getMissile()->getPatternY(), 2);
    // An id no type has gives 0.
    missile->setMissileId(999);
    EXPECT_EQ(missile->getMissileId(), 0);
    missile->clearMissile();
    EXPECT_FALSE(missile->getMissile());
}

TEST_F(UIGameWidgetsTest, EffectAndMissileStyleKeys)
{
    struct Case
    {
        const char* keys;
        std::function<bool(UIEffect&)> holds;
    };
    for (const Case& c : std::vector<Case>{
             {"effect-id: 7", [](UIEffect& w) { return w.getEffectId() == kEffect; }},
             {"effect-visible: false", [](UIEffect& w) { return !w.isEffectVisible(); }},
             {"virtual: true", [](UIEffect& w) { return w.isVirtual(); }},
         }) {
        SCOPED_TRACE(c.keys);
        auto widget = std::make_shared<UIEffect>();
        widget->applyStyle(styleOf(c.keys));
        EXPECT_TRUE(c.holds(*widget));
    }

    struct MissileCase
    {
        const char* keys;
        std::function<bool(UIMissile&)> holds;
    };
    // A direction in a style is a number, 1 being east. It takes effect when it follows the
    // "missile-id" that makes the missile.
    for (const MissileCase& c : std::vector<MissileCase>{
             {"missile-id: 3", [](UIMissile& w) { return w.getDirection() == Crv::South; }},
             {"missile-id: 3\ndirection: 1",
              [](UIMissile& w) { return w.getDirection() == Crv::East && w.getMissile()->getPatternX() == 2; }},
             // Without a missile the direction has nothing to turn.
             {"direction: 1\nmissile-id: 3", [](UIMissile& w) { return w.getDirection() == Crv::South; }},
             {"missile-visible: false", [](UIMissile& w) { return !w.isMissileVisible(); }},
             {"virtual: true", [](UIMissile& w) { return w.isVirtual(); }},
         }) {
        SCOPED_TRACE(c.keys);
        auto widget = std::make_shared<UIMissile>();
        widget->applyStyle(styleOf(c.keys));
        EXPECT_TRUE(c.holds(*widget));
    }
}

TEST_F(UIGameWidgetsTest, TheCreatureWidgetsDirectionWaitsForACreature)
{
    auto widget = std::make_shared<UICreature>();
    // East is stored although the getter still answers with the invalid direction, since there is
    // no creature to ask.
    widget->setDirection(Crv::East);
    EXPECT_EQ(widget->getDirection(), Crv::InvalidDirection);
    EXPECT_FALSE(widget->getCreature());
    // The stored direction turns the preview creature the outfit makes.
    widget->setOutfit(look(kLook));
    ASSERT_TRUE(widget->getCreature());
    EXPECT_EQ(widget->getDirection(), Crv::East);
    EXPECT_EQ(widget->getCreature()->getOutfit().getId(), kLook);
    // With a creature present the direction reaches it at once, with no new outfit needed.
    widget->setDirection(Crv::West);
    EXPECT_EQ(widget->getCreature()->getDirection(), Crv::West);
}

TEST_F(UIGameWidgetsTest, AFreshCreatureWidgetsOutfitMakesThePreviewCreature)
{
    auto widget = std::make_shared<UICreature>();
    // This getter has a side effect: it makes the preview creature if there is none. It must
    // therefore run before the check on getCreature(), which would otherwise find nothing.
    const Outfit outfit = widget->getOutfit();
    ASSERT_TRUE(widget->getCreature());
    EXPECT_EQ(outfit.getCategory(), ThingInvalidCategory);
    EXPECT_EQ(outfit.getId(), 0);
    EXPECT_EQ(outfit.getHead(), 0);
    EXPECT_EQ(outfit.getHeadColor().rgba(), Color::white.rgba());
    EXPECT_EQ(outfit.getShader(), "");
    // With no direction set beforehand the preview faces south.
    EXPECT_EQ(widget->getDirection(), Crv::South);
}

TEST_F(UIGameWidgetsTest, AShownCreatureGivesItsFacingAndNoneResetsTheOutfit)
{
    auto shown = std::make_shared<Creature>();
    shown->setOutfit(look(kOtherLook), false);
    shown->setDirection(Crv::North);
    auto widget = std::make_shared<UICreature>();
    // Set before the creature is shown, so the mark has to be applied when the creature arrives.
    // White, set further down, takes the mark away.
    widget->setImageColor(Color::red);
    widget->setCreature(shown);
    EXPECT_EQ(widget->getCreature(), shown);
    EXPECT_EQ(widget->getDirection(), Crv::North);
    EXPECT_EQ(widget->getOutfit().getId(), kOtherLook);
    // The image colour marks the creature when either is set.
    EXPECT_TRUE(shown->isMarked());
    widget->setImageColor(Color::white);
    EXPECT_FALSE(shown->isMarked());

    widget->setCreature(nullptr);
    EXPECT_EQ(widget->getDirection(), Crv::InvalidDirection);
    // The direction stays for the next preview creature.
    widget->setOutfit(look(kLook));
    // North came from the creature shown before; the widget took over its facing and hands it to
    // the new preview.
    EXPECT_EQ(widget->getCreature()->getDirection(), Crv::North);
    EXPECT_NE(widget->getCreature(), shown);
}

TEST_F(UIGameWidgetsTest, CreatureStyleKeys)
{
    struct Case
    {
        const char* keys;
        std::function<bool(UICreature&)> holds;
    };
    // A size wraps at 256, so 300 becomes 300 - 256 = 44. In "outfit-direction" 3 is west; unlike
    // setDirection(), this key does not turn a creature that already exists, so after "outfit-id"
    // the preview still faces south.
    const std::vector<Case> cases = {
        {"creature-center: false", [](UICreature& w) { return !w.isCentered(); }},
        {"creature-size: 48", [](UICreature& w) { return w.getCreatureSize() == 48 && w.getWidth() == 48; }},
        {"creature-size: 300", [](UICreature& w) { return w.getCreatureSize() == 44; }},
        {"outfit-id: 20", [](UICreature& w) { return w.getCreature()->getOutfit().getId() == kLook; }},
        {"outfit-id: 20\noutfit-head: 3\noutfit-body: 4\noutfit-legs: 5\noutfit-feet: 6",
         [](UICreature& w) {
             // The four colour keys are applied one by one to the same preview, and the head's
             // drawn colour must follow from its index 3.
             const Outfit& o = w.getCreature()->getOutfit();
             return o.getHead() == 3 && o.getBody() == 4 && o.getLegs() == 5 && o.getFeet() == 6 &&
                    o.getHeadColor().rgba() == Outfit::getColor(3).rgba();
         }},
        // The direction waits for the next outfit.
        {"outfit-id: 20\noutfit-direction: 3", [](UICreature& w) { return w.getDirection() == Crv::South; }},
        {"outfit-direction: 3\noutfit-id: 20", [](UICreature& w) { return w.getDirection() == Crv::West; }},
        // The base geometry keys act after the size.
        {"creature-size: 48\nwidth: 20", [](UICreature& w) { return w.getWidth() == 20 && w.getHeight() == 48; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        auto widget = std::make_shared<UICreature>();
        widget->applyStyle(styleOf(c.keys));
        EXPECT_TRUE(c.holds(*widget));
    }
}

TEST_F(UIGameWidgetsTest, TheCreatureSizeSizesTheWidgetFromItsCorner)
{
    auto widget = std::make_shared<UICreature>();
    widget->setRect(Rect(10, 20, 30, 40));
    widget->setCreatureSize(64);
    // The second corner is inclusive: 10 + 64 - 1 = 73 and 20 + 64 - 1 = 83. The former 30 by 40
    // size is replaced and the top left corner stays.
    EXPECT_EQ(widget->getRect(), Rect(Point(10, 20), Point(73, 83)));
    widget->setCreatureSize(0);
    EXPECT_EQ(widget->getWidth(), 0);
    EXPECT_EQ(widget->getHeight(), 0);
    // Even an empty rectangle keeps its corner, so a later size grows from the same place.
    EXPECT_EQ(widget->getRect().topLeft(), Point(10, 20));
}
