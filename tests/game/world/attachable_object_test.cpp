// Attaching and detaching effects, particle effects and widgets on things and
// tiles, with the script events each step raises in a real script engine: the
// order of events, the owner-hidden count, the timed and the explicit ways an
// effect leaves, the creature's reactions, and the map's widget table.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/cvml/cvml_document.h"
#include "core/test_support.h"
#include "game/client.h"
#include "game/map_test_support.h"
#include "game/session/game_value_casts.h"
#include "game/ui/ui_map.h"
#include "game/world/attached_effect.h"
#include "game/world/attached_effect_manager.h"
#include "graphics/particles/particle_manager.h"
#include "script/lua_test_support.h"
#include "script/lua_value_casts.h"
#include "ui/ui_widget.h"

namespace {

using testsupport::evalString;
using testsupport::LogWatch;
using testsupport::runLua;
using testsupport::TypeBuilder;

// Runs world objects, the creature, the map and the effect registry against a live Lua state and
// checks what scripts would see. Handlers installed by the fixture's script append one short
// string per event to the Lua table `events`, and the C++ side polls the dispatcher, joins that
// table and empties it again. A test therefore usually arranges objects, drains the set-up events,
// performs one step and compares the joined text. The map, dispatcher, particle manager and effect
// registry are globals shared by the tests, so the fixture resets them in a fixed order before it
// stops the script engine.
constexpr uint16_t kEffectLook = 3;
constexpr uint16_t kCreatureLook = 20;
// A second creature look lets the transform tests tell a borrowed outfit from the creature's own.
constexpr uint16_t kOtherCreatureLook = 21;
constexpr uint16_t kMissileLook = 4;
// This id shows up in the recorded events: the script prints an item owner by its id, so the
// expected texts read "attach a 5".
constexpr uint16_t kItemLook = 5;

// Holds the script engine and the helpers that make recorded objects. The helpers use the engine
// and the script functions defined in SetUp, so they work only between SetUp and TearDown.
class AttachableObjectTest : public testsupport::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The looks must be known before an effect is made, because AttachedEffect::create returns
        // null for an id it cannot find, as the 999 case in the last test shows.
        TypeBuilder(ThingCategoryEffect, kEffectLook);
        TypeBuilder(ThingCategoryCreature, kCreatureLook);
        TypeBuilder(ThingCategoryCreature, kOtherCreatureLook);
        TypeBuilder(ThingCategoryMissile, kMissileLook);
        TypeBuilder(ThingCategoryItem, kItemLook);
        m_engine.start();
        testsupport::registerCreatureClasses();
        g_lua.registerClass<Item, Thing>();
        g_lua.registerClass<Tile, AttachableObject>();
        g_lua.registerClass<AttachedEffect>();
        g_lua.registerClass<UIWidget>();
        // The script's owner() relies on this binding. Items and creatures inherit getId from
        // Thing and print their id, while Tile gets no such method and prints as "tile".
        g_lua.bindClassMemberFunction<Thing>("getId", &Thing::getId);
        g_lua.bindClassMemberFunction<Tile>("getPosition", &Tile::getPosition);
        // Called inside the onDetached handler, so the event records whether the widget was
        // destroyed at the moment the handler ran, not when the test looks.
        g_lua.bindClassMemberFunction<UIWidget>("isDestroyed", &UIWidget::isDestroyed);
        g_map.init();
        // An effect's label is a field on the effect, read through self when the event fires,
        // whereas a widget's label is captured when the handlers are installed. Both sets of
        // handlers insert into the global `events`, so that table has to exist for as long as any
        // handler can still run.
        runLua(R"lua(
events = {}
function owner(o) return o.getId and tostring(o:getId()) or 'tile' end
function watch(effect, label)
    effect.label = label
    effect.onAttach = function(self, o) table.insert(events, 'attach ' .. self.label .. ' ' .. owner(o)) end
    effect.onDetach = function(self, o) table.insert(events, 'detach ' .. self.label .. ' ' .. owner(o)) end
end
function watchWidget(widget, label)
    widget.onAttached = function(self, o) table.insert(events, 'attached ' .. label .. ' ' .. owner(o)) end
    widget.onDetached = function(self, o)
        table.insert(events, 'detached ' .. label .. (self:isDestroyed() and ' destroyed' or ' alive'))
    end
end
)lua");
    }

    void TearDown() override
    {
        // The map takes down the widgets still attached, whose handlers record.
        g_map.terminate();
        // Runs whatever is still queued while the engine and the `events` table exist; the next
        // line sets that table to nil, and a handler running later would fail on it.
        g_dispatcher.poll();
        // Dropping the globals and collecting releases the script's references to effects, widgets
        // and owners before the managers and the engine go down.
        runLua("events = nil watched = nil collectgarbage()");
        g_particles.terminate();
        // Templates can carry script fields, as the registry test shows, so they are released
        // while the engine still runs.
        g_attachedEffects.clear();
        m_engine.stop();
        WorldTest::TearDown();
    }

    // An effect of the effect look whose events are recorded under a label.
    static AttachedEffectPtr watched(const std::string& label, uint16_t id = 0, bool permanent = false)
    {
        auto effect = AttachedEffect::create(kEffectLook, ThingCategoryEffect);
        effect->setId(id);
        effect->setPermanent(permanent);
        // The global is how the Lua chunk below reaches the C++ object. It also keeps a reference
        // to the latest effect or widget until the next helper call or TearDown replaces it.
        push_luavalue(effect);
        g_lua.setGlobal("watched");
        // The label is pasted between single quotes into Lua source, so it must not contain a
        // quote or a backslash.
        runLua("watch(watched, '" + label + "')");
        return effect;
    }

    // The id doubles as the event label, so a widget found with detachWidgetById("x") is also the
    // one that reports "detached x".
    static UIWidgetPtr watchedWidget(const std::string& id)
    {
        auto widget = std::make_shared<UIWidget>();
        widget->setId(id);
        push_luavalue(widget);
        g_lua.setGlobal("watched");
        runLua("watchWidget(watched, '" + id + "')");
        return widget;
    }

    // Polls first because onAttach is deferred, then joins the table with commas and resets it.
    // Each call thus covers what happened since the previous one, and gives an empty string if
    // nothing did. Tests call it with the result ignored to throw away set-up events.
    static std::string events()
    {
        g_dispatcher.poll();
        const std::string text = evalString("table.concat(events, ',')");
        runLua("events = {}");
        return text;
    }

    // The events of one step in sorted order, for steps that walk a hash map.
    static std::string sortedEvents()
    {
        std::vector<std::string> parts;
        std::string text = events();
        // For "b,a" the first pass cuts at 1 and moves start to 2; the second finds no comma,
        // takes the size 3 as its end and moves start to 4, which ends the loop. Empty text skips
        // the loop, since it would otherwise yield one empty part.
        for (size_t start = 0; !text.empty() && start <= text.size();) {
            const size_t end = std::min(text.find(',', start), text.size());
            parts.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        std::sort(parts.begin(), parts.end());
        text.clear();
        for (const std::string& part : parts)
            text += (text.empty() ? "" : ",") + part;
        return text;
    }

    // Joins the ids given by setId, in list order and with repeats, such as "1,2,2,3". These are
    // not the script labels: an effect made without an id shows as "0".
    static std::string labels(const AttachableObject& object)
    {
        std::string text;
        for (const AttachedEffectPtr& effect : object.getAttachedEffects())
            text += (text.empty() ? "" : ",") + std::to_string(effect->getId());
        return text;
    }

    // The argument is ignored; the look is the same for every call.
    static ItemPtr item(uint32_t /*unused*/ = 0) { return testsupport::makeThing<Item>(kItemLook); }

    // Started and stopped by hand in SetUp and TearDown, because the map and the registry must be
    // cleared between the last test step and the engine's stop.
    testsupport::LuaEngineSession m_engine;
};

} // namespace

TEST_F(AttachableObjectTest, AnObjectWithoutAttachmentsAnswersTheSharedEmptyLists)
{
    const auto thing = item();
    // Addresses are compared, not contents: an object with nothing attached must return a
    // reference to the shared static list, not an empty list of its own.
    EXPECT_EQ(&thing->getAttachedEffects(), &AttachableObject::EMPTY_ATTACHED_EFFECTS);
    EXPECT_EQ(&thing->getAttachedWidgets(), &AttachableObject::EMPTY_ATTACHED_WIDGETS);
    EXPECT_EQ(thing->getOwnerHidden(), 0);
    EXPECT_FALSE(thing->detachEffect(watched("a")));
    EXPECT_FALSE(thing->detachEffectById(0));
    EXPECT_FALSE(thing->detachParticleEffectByName("fire"));
    EXPECT_FALSE(thing->detachWidget(std::make_shared<UIWidget>()));
    EXPECT_FALSE(thing->detachWidgetById("none"));
    // Null is ignored for effects and widgets alike, so no entry and no event may follow.
    thing->attachEffect(nullptr);
    thing->attachWidget(nullptr);
    EXPECT_FALSE(thing->hasAttachedEffects());
    EXPECT_EQ(events(), "");
}

TEST_F(AttachableObjectTest, OnAttachFollowsOnTheNextPassWithTheOwner)
{
    const auto tile = std::make_shared<Tile>(Position(100, 100, 7));
    const auto thing = item();
    thing->attachEffect(watched("a"));
    tile->attachEffect(watched("b"));
    // Reads the table directly, because events() would poll the dispatcher and so run the very
    // callbacks that must still be waiting here.
    EXPECT_EQ(evalString("table.concat(events, ',')"), "") << "not before the current code is done";
    EXPECT_EQ(events(), "attach a 5,attach b tile");
    EXPECT_EQ(labels(*thing), "0");
}

TEST_F(AttachableObjectTest, EachWayOfDetachingRaisesItsEventsAndKeepsTheOthersInOrder)
{
    struct Case
    {
        const char* name;
        void (*detach)(AttachableObject&);
        const char* events;
        // The ids that remain, as labels() joins them.
        const char* left;
    };
    // Effects 1 (a, permanent), 2 (b), 2 (c), 3 (d, permanent), attached in that order.
    const std::vector<Case> cases = {
        {"by id takes the first", [](AttachableObject& o) { EXPECT_TRUE(o.detachEffectById(2)); }, "detach b 5",
         "1,2,3"},
        {"an unknown id", [](AttachableObject& o) { EXPECT_FALSE(o.detachEffectById(9)); }, "", "1,2,2,3"},
        {"clear without events", [](AttachableObject& o) { o.clearAttachedEffects(true); }, "", ""},
        {"clear with events", [](AttachableObject& o) { o.clearAttachedEffects(false); },
         "detach a 5,detach b 5,detach c 5,detach d 5", ""},
        {"temporary ones", [](AttachableObject& o) { o.clearTemporaryAttachedEffects(); }, "detach b 5,detach c 5",
         "1,3"},
        {"permanent ones", [](AttachableObject& o) { o.clearPermanentAttachedEffects(); }, "detach a 5,detach d 5",
         "2,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto thing = item();
        thing->attachEffect(watched("a", 1, true));
        thing->attachEffect(watched("b", 2));
        thing->attachEffect(watched("c", 2));
        thing->attachEffect(watched("d", 3, true));
        // Drains the four attach events, so the comparison after the step sees detach events
        // alone.
        events();
        // Two effects share id 2. Lookup by id returns the one attached first, at index 1, which
        // is also why detaching by id 2 reports b and leaves c.
        EXPECT_EQ(thing->getAttachedEffectById(2), thing->getAttachedEffects()[1]);
        c.detach(*thing);
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(labels(*thing), c.left);
    }
}

// The hidden state is a count of attached entries that hide the owner, not a flag, so removing one
// effect must not reveal an owner that another one still hides.
TEST_F(AttachableObjectTest, HidingEffectsKeepTheOwnerHiddenUntilTheLastGoes)
{
    const auto thing = item();
    const auto first = watched("a");
    const auto second = watched("b");
    first->setHideOwner(true);
    second->setHideOwner(true);
    thing->attachEffect(first);
    thing->attachEffect(second);
    EXPECT_EQ(thing->getOwnerHidden(), 2);
    EXPECT_TRUE(thing->detachEffect(first));
    EXPECT_EQ(thing->getOwnerHidden(), 1);
    EXPECT_FALSE(thing->detachEffect(first));
    EXPECT_EQ(thing->getOwnerHidden(), 1) << "a second detach of the same effect changes nothing";
    // The same effect twice counts twice, and each detach takes one entry.
    thing->attachEffect(second);
    // The entry left from the first attach and the new one make 2, although both refer to the same
    // effect.
    EXPECT_EQ(thing->getOwnerHidden(), 2);
    EXPECT_TRUE(thing->detachEffect(second));
    EXPECT_TRUE(thing->detachEffect(second));
    EXPECT_EQ(thing->getOwnerHidden(), 0);
    EXPECT_FALSE(thing->hasAttachedEffects());
}

// A count kept in eight bits would wrap to 0 on the 256th attach and show the owner again. It has
// to stay at 255 instead, and the next detach counts down from there to 254.
TEST_F(AttachableObjectTest, TheHiddenCountStopsAtItsTopInsteadOfWrapping)
{
    const auto thing = item();
    const auto effect = watched("a");
    effect->setHideOwner(true);
    for (int i = 0; i < 256; ++i)
        thing->attachEffect(effect);
    EXPECT_EQ(thing->getOwnerHidden(), 255);
    thing->detachEffect(effect);
    EXPECT_EQ(thing->getOwnerHidden(), 254);
}

// Attaching takes effect in two steps: the entry is listed at once, while onAttach and the
// transform wait for the dispatcher. An effect removed in between must skip the second step, or
// the creature would keep a borrowed look with no effect left to return it.
TEST_F(AttachableObjectTest, AnEffectDetachedBeforeThePassNeverTakesHold)
{
    const auto creature = std::make_shared<Creature>();
    Outfit own;
    own.setCategory(ThingCategoryCreature);
    own.setId(kCreatureLook);
    creature->setOutfit(own, false);
    struct Case
    {
        const char* name;
        void (*detach)(Creature&, const AttachedEffectPtr&);
    };
    const std::vector<Case> cases = {
        {"detachEffect", [](Creature& c, const AttachedEffectPtr& e) { EXPECT_TRUE(c.detachEffect(e)); }},
        {"clearAttachedEffects", [](Creature& c, const AttachedEffectPtr&) { c.clearAttachedEffects(); }},
    };
    // The creature is shared by both cases, so an outfit left behind by the first would also show
    // up in the second. It has no id set, hence the 0 in the event text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shape = watched("a");
        // The helper makes effects with the effect look, so the shape is switched to a creature
        // look that the transform can lend.
        shape->setThing(kOtherCreatureLook, ThingCategoryCreature);
        shape->setTransform(true);
        creature->attachEffect(shape);
        c.detach(*creature, shape);
        EXPECT_EQ(events(), "detach a 0") << "no onAttach after onDetach";
        EXPECT_EQ(creature->getOutfit().getId(), kCreatureLook);
        EXPECT_FALSE(creature->getOutfit().isTemp());
    }
}

// With the clock at 1'000'000 and a duration of 500, the effect must survive a poll at 1'000'499
// and be gone after one at 1'000'500. If it was detached by hand at 1'000'499, the timed task
// still comes due but must not raise a second onDetach, so both cases expect the same text.
TEST_F(AttachableObjectTest, ADurationDetachesTheEffectOnceItRunsOut)
{
    struct Case
    {
        bool detachedEarlier;
        const char* events;
    };
    for (const Case& c : {Case{false, "attach a 5,detach a 5"}, Case{true, "attach a 5,detach a 5"}}) {
        SCOPED_TRACE(c.detachedEarlier);
        setClock(1'000'000);
        const auto thing = item();
        const auto effect = watched("a");
        effect->setDuration(500);
        thing->attachEffect(effect);
        setClock(1'000'499);
        // Polls directly instead of through events(), so the attach event stays in the table for
        // the final comparison.
        g_dispatcher.poll();
        ASSERT_EQ(labels(*thing), "0");
        if (c.detachedEarlier) {
            EXPECT_TRUE(thing->detachEffect(effect));
        }
        setClock(1'000'500);
        EXPECT_EQ(events(), c.events) << "the late task finds nothing";
        EXPECT_FALSE(thing->hasAttachedEffects());
    }
}

TEST_F(AttachableObjectTest, ADyingOwnerDetachesItsEffectsWithoutEvents)
{
    // Held here and by the script's global, so the effect itself outlives the block below.
    const auto effect = watched("a");
    effect->setHideOwner(true);
    {
        const auto thing = item();
        thing->attachEffect(effect);
        events();
    }
    EXPECT_EQ(events(), "");
}

TEST_F(AttachableObjectTest, ACreatureReactsToWhatItsEffectsDo)
{
    const auto creature = std::make_shared<Creature>();
    Outfit own;
    own.setCategory(ThingCategoryCreature);
    own.setId(kCreatureLook);
    creature->setOutfit(own, false);
    creature->setDirection(Crv::East);

    // Walk-stopping effects are counted while attached.
    auto stopping = AttachedEffect::create(kEffectLook, ThingCategoryEffect);
    stopping->setDisableWalkAnimation(true);
    creature->attachEffect(stopping);
    EXPECT_TRUE(creature->isDisabledWalkAnimation());
    creature->detachEffect(stopping);
    EXPECT_FALSE(creature->isDisabledWalkAnimation());

    // Creature and missile effects face where the creature faces, and keep
    // turning with it; other kinds keep their direction.
    auto missile = AttachedEffect::create(kMissileLook, ThingCategoryMissile);
    auto flash = AttachedEffect::create(kEffectLook, ThingCategoryEffect);
    creature->attachEffect(missile);
    creature->attachEffect(flash);
    EXPECT_EQ(missile->getDirection(), Crv::East);
    // North is the direction the flash started with; attaching leaves it alone.
    EXPECT_EQ(flash->getDirection(), Crv::North);
    creature->setDirection(Crv::West);
    EXPECT_EQ(missile->getDirection(), Crv::West);
    EXPECT_EQ(flash->getDirection(), Crv::North);

    // An effect attached while the creature faces a diagonal faces the way
    // the creature is drawn, as it would after a turn.
    struct Facing
    {
        Crv::Direction faced;
        Crv::Direction drawn;
    };
    // Diagonals are drawn facing sideways: both eastern ones as East, both western ones as West.
    for (const Facing& f : {Facing{Crv::NorthEast, Crv::East}, Facing{Crv::SouthEast, Crv::East},
                            Facing{Crv::SouthWest, Crv::West}, Facing{Crv::NorthWest, Crv::West}}) {
        creature->setDirection(f.faced);
        auto late = AttachedEffect::create(kMissileLook, ThingCategoryMissile);
        creature->attachEffect(late);
        EXPECT_EQ(late->getDirection(), f.drawn) << int(f.faced);
        // The earlier missile got its direction by turning with the creature and the late one by
        // being attached, so this holds the two paths to the same rule.
        EXPECT_EQ(late->getDirection(), missile->getDirection()) << int(f.faced);
        creature->detachEffect(late);
    }

    // A transforming effect lends its look once attached and gives the
    // creature its own back when it goes.
    auto shape = AttachedEffect::create(kOtherCreatureLook, ThingCategoryCreature);
    shape->setTransform(true);
    creature->attachEffect(shape);
    // Still the creature's own look, because the transform waits for the poll on the next line.
    EXPECT_EQ(creature->getOutfit().getId(), kCreatureLook);
    g_dispatcher.poll();
    EXPECT_EQ(creature->getOutfit().getId(), kOtherCreatureLook);
    EXPECT_TRUE(creature->getOutfit().isTemp());
    // The effect keeps the outfit it replaced; this is what the creature gets back on detach.
    EXPECT_EQ(shape->getOwnerOutfit().getId(), kCreatureLook);
    creature->detachEffect(shape);
    // No poll comes before this check: unlike the transform, the return to the own look happens
    // within detachEffect.
    EXPECT_EQ(creature->getOutfit().getId(), kCreatureLook);
    EXPECT_FALSE(creature->getOutfit().isTemp());
}

TEST_F(AttachableObjectTest, AWidgetBelongsToOneOwnerAndIsAliveWhenItHearsItIsDetached)
{
    const auto first = item();
    const auto second = item();
    const auto widget = watchedWidget("w");
    first->attachWidget(widget);
    // Attaching again to the same owner does nothing: one list entry and, further down, a single
    // "attached w 5". A different owner is refused with a logged error, and the first one keeps
    // the widget.
    first->attachWidget(widget);
    EXPECT_EQ(first->getAttachedWidgets().size(), 1u);
    EXPECT_FALSE(widget->isDraggable());
    LogWatch log;
    second->attachWidget(widget);
    EXPECT_EQ(log.count("Failed to attach widget w, this widget is already attached to map."), 1);
    EXPECT_FALSE(second->hasAttachedWidgets());
    EXPECT_EQ(first->getAttachedWidgetById("w"), widget);
    EXPECT_TRUE(g_map.isWidgetAttached(widget));
    EXPECT_EQ(events(), "attached w 5");

    struct Case
    {
        const char* name;
        void (*detach)(AttachableObject&, const UIWidgetPtr&);
        const char* events;
    };
    // Mind the flag: true makes clearAttachedWidgets raise the events, while true makes
    // clearAttachedEffects suppress them.
    const std::vector<Case> cases = {
        {"detachWidget", [](AttachableObject& o, const UIWidgetPtr& w) { EXPECT_TRUE(o.detachWidget(w)); },
         "detached x alive"},
        {"detachWidgetById", [](AttachableObject& o, const UIWidgetPtr&) { EXPECT_TRUE(o.detachWidgetById("x")); },
         "detached x alive"},
        {"clearAttachedWidgets", [](AttachableObject& o, const UIWidgetPtr&) { o.clearAttachedWidgets(true); },
         "detached x alive"},
        {"clear silently", [](AttachableObject& o, const UIWidgetPtr&) { o.clearAttachedWidgets(false); }, ""},
        {"destroyed elsewhere", [](AttachableObject&, const UIWidgetPtr& w) { w->destroy(); }, "detached x destroyed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owner = item();
        const auto attached = watchedWidget("x");
        owner->attachWidget(attached);
        events();
        c.detach(*owner, attached);
        EXPECT_EQ(events(), c.events);
        // Every way in the table ends with the widget destroyed, even the silent one. "alive" in
        // an event only means that the handler ran before the destruction.
        EXPECT_TRUE(attached->isDestroyed());
        EXPECT_FALSE(owner->hasAttachedWidgets());
        EXPECT_FALSE(g_map.isWidgetAttached(attached));
        EXPECT_FALSE(owner->detachWidget(attached));
    }
}

TEST_F(AttachableObjectTest, AWidgetGoesUnderTheGamesMapWidgetOrLeavesItsParent)
{
    g_lua.registerClass<UIMap, UIWidget>();
    const auto mapWidget = std::make_shared<UIMap>();
    const auto elsewhere = std::make_shared<UIWidget>();
    // The null holder stands for a game without a map widget; the widget must then lose the parent
    // it had and end with none, yet still be recorded in the map.
    for (const UIMapPtr& holder : {mapWidget, UIMapPtr()}) {
        SCOPED_TRACE(holder ? "with a map widget" : "without one");
        g_client.setMapWidget(holder);
        const auto widget = watchedWidget("w");
        widget->setParent(elsewhere);
        // The owner is a temporary, so once the statement ends the test keeps no reference to it
        // and relies on the map to keep it alive.
        item()->attachWidget(widget);
        EXPECT_EQ(widget->getParent(), std::static_pointer_cast<UIWidget>(holder));
        EXPECT_TRUE(g_map.isWidgetAttached(widget));
        events();
    }
    g_client.setMapWidget(nullptr);
    g_map.clean();
    // The two widgets come from the two passes of the loop. The map's cleaning destroys them
    // before their handlers run, hence "destroyed".
    EXPECT_EQ(sortedEvents(), "detached w destroyed,detached w destroyed");
    mapWidget->destroy();
}

// Removing the last widget record also releases the last reference to the owner, in the middle of
// the removal. Each case checks that the owner lives long enough to report its widgets and is then
// really freed.
TEST_F(AttachableObjectTest, AnOwnerHeldOnlyByTheMapsTableOutlivesItsWidgetsGoing)
{
    struct Case
    {
        const char* name;
        int widgets;
        void (*remove)(const std::vector<UIWidgetPtr>&);
        const char* events;
    };
    const std::vector<Case> cases = {
        {"the map is cleaned", 2, [](const std::vector<UIWidgetPtr>&) { g_map.clean(); },
         "detached p destroyed,detached q destroyed"},
        {"the map drops the records one by one", 2,
         [](const std::vector<UIWidgetPtr>& widgets) {
             // The first removal leaves the owner held by the second widget's record; the second
             // removal lets it go.
             for (const UIWidgetPtr& widget : widgets)
                 EXPECT_TRUE(g_map.removeAttachedWidgetFromObject(widget));
         },
         "detached p destroyed,detached q destroyed"},
        {"the map drops its only record", 1,
         [](const std::vector<UIWidgetPtr>& widgets) { g_map.removeAttachedWidgetFromObject(widgets[0]); },
         "detached p destroyed"},
        {"its last widget is destroyed elsewhere", 1,
         [](const std::vector<UIWidgetPtr>& widgets) { widgets[0]->destroy(); }, "detached p destroyed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UIWidgetPtr> widgets;
        // Observes the owner without keeping it alive.
        std::weak_ptr<Item> watch;
        {
            const auto owner = item();
            for (const char* id : {"p", "q"}) {
                if (int(widgets.size()) == c.widgets)
                    break;
                widgets.push_back(watchedWidget(id));
                owner->attachWidget(widgets.back());
            }
            watch = owner;
        }
        events();
        // The attach handlers received the owner as an argument, so Lua may still refer to it.
        // Collecting first makes sure the next check measures the map's hold alone.
        runLua("collectgarbage()");
        ASSERT_FALSE(watch.expired()) << "the map's table holds the owner";
        c.remove(widgets);
        // The owner hears each widget go once, while it is still alive, and
        // a dying owner adds no event of its own.
        EXPECT_EQ(sortedEvents(), c.events);
        runLua("collectgarbage()"); // the handlers' arguments
        EXPECT_TRUE(watch.expired());
        for (const UIWidgetPtr& widget : widgets) {
            EXPECT_TRUE(widget->isDestroyed());
            EXPECT_FALSE(g_map.isWidgetAttached(widget));
        }
    }
}

// The call reconciles what is attached with a wanted list and edits that list in place. From a and
// c attached and a, b wanted, c is detached, a stays and is struck from the list, and b is
// attached and remains in it.
TEST_F(AttachableObjectTest, ParticleEffectsFollowTheListOfNames)
{
    const std::string text = "Particle\n  name: dot\n  position-radius: 0\n  velocity: 0\n  acceleration: 0\n"
                             "  duration: 10\n  size: 1 1\n  colors: #ff0000ff\n";
    std::string effects;
    for (const char* name : {"a", "b", "c"})
        effects += std::string("Effect\n  name: ") + name + "\n  System\n    Emitter\n      particle-type: dot\n";
    g_particles.importDocument(CVMLDocument::parseText(text + effects, "test"));

    struct Case
    {
        std::vector<std::string> attached;
        std::vector<std::string> names;
        std::vector<std::string> after;
        std::vector<std::string> namesLeft;
    };
    // In the third case the single wanted "a" is used up by the first entry, so the duplicate
    // goes. In the last one "unknown" cannot be attached but still stays in the list.
    const std::vector<Case> cases = {
        // With nothing attached yet, the names are attached all the same.
        {{}, {"a", "b"}, {"a", "b"}, {"a", "b"}},
        {{"a", "c"}, {"a", "b"}, {"a", "b"}, {"b"}},
        {{"a", "a"}, {"a"}, {"a"}, {}},
        {{"a"}, {"unknown"}, {}, {"unknown"}},
    };
    for (const Case& c : cases) {
        const auto thing = item();
        for (const std::string& name : c.attached)
            thing->attachParticleEffect(name);
        // A copy, because the call removes names from the vector it is given.
        std::vector<std::string> names = c.names;
        thing->updateAndAttachParticlesEffects(names);
        EXPECT_EQ(names, c.namesLeft);
        std::vector<std::string> after;
        // Detaches by name to find out what was attached. "a" is tried twice so that a surviving
        // duplicate would appear as a second "a".
        for (const char* name : {"a", "b", "c", "a"}) {
            if (thing->detachParticleEffectByName(name))
                after.push_back(name);
        }
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, c.after);
        EXPECT_FALSE(thing->hasAttachedParticles());
    }
}

TEST_F(AttachableObjectTest, TheRegistryHandsOutCopiesOfItsTemplates)
{
    LogWatch log;
    const AttachedEffectPtr aura = g_attachedEffects.registerByThing(1, "aura", kEffectLook, ThingCategoryEffect);
    ASSERT_NE(aura, nullptr);
    // Registration returns the template itself, so this changes what later copies start from.
    aura->setLoop(2);
    EXPECT_EQ(g_attachedEffects.registerByThing(1, "again", kItemLook, ThingCategoryItem), nullptr);
    // The id is checked before the image is loaded: the path is missing too, but the log reports
    // the taken id.
    EXPECT_EQ(g_attachedEffects.registerByImage(1, "again", "/none", true), nullptr);
    EXPECT_EQ(g_attachedEffects.registerByImage(2, "picture", "/images/none", true), nullptr);
    // A thing id is not checked on registration. The entry is accepted without a message, and
    // getById(3) is what rejects it.
    EXPECT_NE(g_attachedEffects.registerByThing(3, "broken", 999, ThingCategoryEffect), nullptr);
    EXPECT_EQ(g_attachedEffects.getById(4), nullptr);
    EXPECT_EQ(g_attachedEffects.getById(3), nullptr);
    // Two taken ids, one missing texture and two failed lookups make five; registering the broken
    // thing adds none.
    EXPECT_EQ(log.messages().size(), 5u);
    EXPECT_EQ(log.count("AttachedEffectManager::registerByThing(1, again): has already been registered."), 1);
    EXPECT_EQ(log.count("AttachedEffectManager::registerByImage(1, again): has already been registered."), 1);
    EXPECT_EQ(log.count("AttachedEffectManager::registerByImage(2, picture): Texture(/images/none) not found."), 1);
    EXPECT_EQ(log.count("AttachedEffectManager::getById(4): not found."), 1);
    EXPECT_EQ(log.count("AttachedEffectManager::getById(3): invalid thing with id 999."), 1);

    // Copies see the template's script fields and count their loops alone.
    push_luavalue(aura);
    g_lua.setGlobal("watched");
    runLua("watched.label = 'from the template'");
    const AttachedEffectPtr copy = g_attachedEffects.getById(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, aura);
    EXPECT_EQ(copy->getName(), "aura");
    push_luavalue(copy);
    g_lua.setGlobal("watched");
    EXPECT_EQ(evalString("watched.label"), "from the template");
    // Setting the copy's loop count to 0 must leave the template at 2, or later copies would start
    // with their loops used up.
    copy->setLoop(0);
    EXPECT_EQ(aura->getLoop(), 2);
    g_attachedEffects.remove(1);
    EXPECT_EQ(g_attachedEffects.getById(1), nullptr);
}

TEST_F(AttachableObjectTest, CreateChecksTheThingItShows)
{
    struct Case
    {
        uint16_t id;
        ThingCategory category;
        bool made;
    };
    // The refusals cover id 0 in a valid category, a known id in the invalid category and an id
    // that no item has.
    const std::vector<Case> cases = {{kEffectLook, ThingCategoryEffect, true},
                                     {0, ThingCategoryEffect, false},
                                     {kEffectLook, ThingInvalidCategory, false},
                                     {999, ThingCategoryItem, false}};
    for (const Case& c : cases) {
        // A new watch for each case keeps the count from including messages of earlier cases.
        LogWatch log;
        const AttachedEffectPtr effect = AttachedEffect::create(c.id, c.category);
        EXPECT_EQ(effect != nullptr, c.made) << c.id;
        const std::string message = "AttachedEffectManager::getInstance(" + std::to_string(c.id) + ", " +
                                    std::to_string(int(c.category)) + "): invalid thing with id or category.";
        EXPECT_EQ(log.count(message), c.made ? 0 : 1) << message;
    }
}
