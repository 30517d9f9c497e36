// The map store, tiles and things through their script tables: each script
// name reaches its native member and converts its values.

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "core/app/event_dispatcher.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/map/tile.h"
#include "game/session/game.h"
#include "game/session/game_value_casts.h"
#include "game/thing_type_builder.h"
#include "game/world/animated_text.h"
#include "game/world/creature.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "game/world/monster.h"
#include "game/world/npc.h"
#include "game/world/static_text.h"
#include "graphics/platform_window.h"

namespace {

namespace fs = std::filesystem;
using testsupport::evalBool;
using testsupport::evalString;
using testsupport::LogWatch;

// Counted in the log by the creature test, so it has to match the wording of the logged warning.
constexpr std::string_view kSkipWarning = "Lua warning: member function call skipped because the passed object is nil";

const fs::path kScript = fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "world.lua";
const fs::path kPlayersScript = fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "players.lua";
const fs::path kObjectsScript = fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "world_objects.lua";
const fs::path kCreaturesScript = fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "creatures.lua";
const fs::path kQueriesScript = fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "map_queries.lua";

// Gives each test a small type table, with ground item 1, stackable items 2 and 3, one effect and
// one missile, and an empty map. Tests that need more types, a minimap or a clock of their own add
// them and take them down themselves.
class WorldClassesTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
        g_things.init();
        addType(1, ThingAttrGround);
        addType(2, ThingAttrStackable);
        addType(3, ThingAttrStackable);
        testsupport::TypeBuilder(ThingCategoryEffect, 1);
        testsupport::TypeBuilder(ThingCategoryMissile, 1);
        g_map.init();
    }

    void TearDown() override
    {
        // Only these globals are cleared here; a test that sets others drops them itself at its
        // end, before the map and the types are torn down.
        run("GROUND = nil COMMON = nil FLOATING = nil results = nil collectgarbage()");
        g_map.clean();
        g_map.setCentralPosition({});
        // As it removes whichever key listener is last, a test must not leave one of its own
        // behind.
        g_window.keyListeners.pop_back();
        g_things.terminate();
        g_dispatcher.poll();
        // Texts have a dispatcher of their own, so polling the main one alone would leave their
        // events queued for the next test.
        g_textDispatcher.poll();
        ApiTest::TearDown();
    }

    static void addType(uint16_t id, ThingAttr attr) { testsupport::TypeBuilder(ThingCategoryItem, id).attr(attr); }

    // Makes an item of the given id and leaves it in a Lua global, which shares ownership until
    // the global is set to nil. The id must already have a type in g_things.
    static void setItem(const char* name, uint16_t id)
    {
        const auto item = std::make_shared<Item>();
        item->setId(id);
        // The item is pushed through its base class pointer, as a script would receive it from a
        // function that returns a Thing.
        push_luavalue(std::static_pointer_cast<Thing>(item));
        g_lua.setGlobal(name);
    }
};

} // namespace

TEST_F(WorldClassesTest, ScriptsPlaceQueryAndRemoveThings)
{
    // The script expects these two globals to exist: type 1 as the ground and type 3 as an
    // ordinary item to lay on it.
    setItem("GROUND", 1);
    setItem("COMMON", 3);
    run(testsupport::readFile(kScript));
    EXPECT_EQ(eval<Position>("results.centre"), Position(1000, 1000, 7));
    EXPECT_EQ(eval<int>("results.count"), 2);
    EXPECT_TRUE(evalBool("results.thing and results.ground and results.thingTile"));
    // The ground has stack position 0, so the item laid on it is at 1.
    EXPECT_EQ(eval<int>("results.stackPos"), 1);
    EXPECT_EQ(eval<int>("results.things"), 2);
    EXPECT_EQ(eval<Position>("results.tilePosition"), Position(1001, 1000, 7));
    EXPECT_FALSE(evalBool("results.hasCreatures or results.elevated"));
    EXPECT_EQ(evalString("results.text"), "here");
    EXPECT_EQ(eval<int>("results.timer"), 5000);
    EXPECT_EQ(evalString("results.tops"), "true,true,true,true,true");
    EXPECT_EQ(eval<int>("results.items"), 2);
    EXPECT_EQ(eval<int>("results.creatures"), 0);
    EXPECT_TRUE(evalBool("results.noTopCreature"));
    EXPECT_EQ(evalString("results.square"), "true,true,false,false,true,true,false,false,false,false");
    EXPECT_TRUE(evalBool("results.selected and results.unselected"));
    EXPECT_EQ(eval<int>("results.id"), 3);
    EXPECT_EQ(eval<int>("results.thingStackPos"), 1);
    EXPECT_EQ(eval<int>("results.priority"), 5);
    EXPECT_EQ(eval<int>("results.groundPriority"), 0);
    EXPECT_EQ(evalString("results.kinds"), "true,false,false,false,false,false,false,false");
    EXPECT_EQ(evalString("results.flags"), "true,false,false,false,false,false,false,false,false,false,false,false,"
                                           "false,false,false,false,false,false,false,false,false,false,false,false");
    EXPECT_EQ(evalString("results.values"), "0,0,0,0,0,0");
    EXPECT_EQ(evalString("results.market"), "");
    EXPECT_EQ(eval<int>("results.sales"), 0);
    EXPECT_TRUE(evalBool("results.marked and results.highlighted"));
    EXPECT_FALSE(evalBool("results.animates"));
    EXPECT_EQ(eval<double>("results.scale"), 2.0);
    // The expected angle comes from the native function for the same two squares, one directly
    // north of the other, so this checks the binding and not the formula.
    EXPECT_DOUBLE_EQ(eval<double>("results.angle"), Position::getAngleFromPositions({1000, 1000, 7}, {1000, 999, 7}));
    EXPECT_EQ(eval<int>("results.direction"), int(Crv::NorthEast));
    EXPECT_TRUE(evalBool("results.removedByPos and results.removed"));
    EXPECT_FALSE(evalBool("results.again"));
    EXPECT_TRUE(evalBool("results.first and results.empty and results.afterClean"));
    EXPECT_EQ(eval<Position>("results.moved"), Position(1, 2, 3));
    EXPECT_EQ(eval<Position>("results.made"), Position(1002, 1001, 7));
    EXPECT_TRUE(evalBool("results.outside and results.creature and results.cleaned"));
    EXPECT_EQ(eval<Size>("results.size"), Size(300, 200));
    EXPECT_FALSE(evalBool("results.floating"));
}

TEST_F(WorldClassesTest, ScriptsMakeItemsEffectsMissilesAndTexts)
{
    // This text is made natively and handed over in a global; the script reads it back and puts it
    // on the map.
    const auto floating = std::make_shared<AnimatedText>();
    floating->setText("25");
    floating->setColor(Color::green);
    push_luavalue(floating);
    g_lua.setGlobal("FLOATING");
    run(testsupport::readFile(kObjectsScript));
    EXPECT_EQ(eval<int>("results.count"), 30);
    EXPECT_EQ(eval<int>("results.subType"), 1) << "no fluid before version 863";
    EXPECT_EQ(eval<int>("results.raw"), 30);
    EXPECT_EQ(eval<int>("results.id"), 2);
    EXPECT_EQ(evalString("results.tooltip"), "sharp");
    EXPECT_EQ(eval<int>("results.duration"), 0);
    EXPECT_EQ(eval<int>("results.tier"), 2);
    EXPECT_EQ(eval<int>("results.charges"), 0);
    EXPECT_EQ(eval<int>("results.copyCount"), 1);
    EXPECT_EQ(evalString("results.sharedNote"), "kept") << "a clone sees its source's script fields";
    EXPECT_EQ(evalString("results.sharedExtra"), "back");
    EXPECT_EQ(evalString("results.kinds"), "true,false,false,false,false,false,false,false,true");
    EXPECT_EQ(evalString("results.values"), "0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(evalString("results.market"), "table");
    EXPECT_EQ(eval<int>("results.unknown"), 0) << "an unknown id gives an item of id 0, not nil";
    EXPECT_TRUE(evalBool("results.permanent and results.effectKind"));
    EXPECT_EQ(eval<int>("results.effectId"), 1);
    EXPECT_EQ(eval<int>("results.missileId"), 1);
    EXPECT_EQ(eval<Position>("results.missileFrom"), Position(1000, 1000, 7));
    EXPECT_TRUE(evalBool("results.accepted"));
    EXPECT_FALSE(evalBool("results.refused"));
    EXPECT_EQ(eval<Color>("results.speechColor"), Color(239, 239, 0));
    EXPECT_EQ(eval<Color>("results.recoloured"), Color::blue);
    EXPECT_EQ(evalString("results.floatingText"), "25");
    EXPECT_EQ(eval<Point>("results.floatingOffset"), Point(0, 0));
    EXPECT_EQ(eval<Color>("results.floatingColor"), Color::green);

    // The texts the script added reach the map's lists through the text dispatcher, so it has to
    // run before they are counted.
    g_textDispatcher.poll();
    EXPECT_EQ(g_map.getStaticTexts().size(), 1u);
    // The vector compares pointers, so the map must hold the very object made above and not a
    // copy.
    EXPECT_EQ(g_map.getAnimatedTexts(), std::vector<AnimatedTextPtr>{floating});
    run("cleanTexts()");
    EXPECT_TRUE(g_map.getStaticTexts().empty());
    EXPECT_TRUE(g_map.getAnimatedTexts().empty());

    // The shared fields outlive the item they were first set on.
    run("collectgarbage() collectgarbage()");
    // Two collections ran because Lua calls an object's finalizer in one cycle and frees the
    // object only in a later one.
    EXPECT_EQ(evalString("COPY.note"), "kept");
    // TearDown does not know this global, so it is dropped here.
    run("COPY = nil");
}

TEST_F(WorldClassesTest, PositionsAndLightsTravelAsTables)
{
    // A default position means no position, and scripts see it as nil instead of as a table of odd
    // numbers.
    push_luavalue(Position());
    EXPECT_TRUE(g_lua.isNil());
    // The pushed value is still on the Lua stack and has to come off by hand, or every later index
    // would be shifted.
    g_lua.pop();
    run("p = {x = -3, y = 70000, z = 9}");
    // Neither the negative x nor the y above 65535 is cut: a 16-bit field would have turned 70000
    // into 4464.
    EXPECT_EQ(eval<Position>("p"), Position(-3, 70000, 9));
    Position untouched(1, 2, 3);
    for (const char* value : {"'text'", "nil"}) {
        g_lua.evaluateExpression(value);
        // A value that is no table makes the cast answer false and leaves the target as it was,
        // which the check after the loop confirms for both values.
        EXPECT_FALSE(luavalue_cast(-1, untouched)) << value;
        g_lua.pop();
    }
    EXPECT_EQ(untouched, Position(1, 2, 3));

    // The light is checked in each direction on its own: first native to table, read field by
    // field, then a table written in Lua to native.
    push_luavalue(Light{5, 200});
    g_lua.setGlobal("light");
    EXPECT_EQ(eval<int>("light.intensity"), 5);
    EXPECT_EQ(eval<int>("light.color"), 200);
    const Light back = eval<Light>("{intensity = 7, color = 12}");
    EXPECT_EQ(back.intensity, 7);
    EXPECT_EQ(back.color, 12);
}

TEST_F(WorldClassesTest, ScriptsMakeDressAndAskCreatures)
{
    testsupport::TypeBuilder(ThingCategoryCreature, 128);
    run("CREATURE_TYPE = 128");
    // The watch has to exist before the script runs, or the warnings would be logged without being
    // counted.
    const LogWatch watch;
    run(testsupport::readFile(kCreaturesScript));
    // The script's two name-shader calls on nil, and no other nil object.
    EXPECT_EQ(watch.count(kSkipWarning), 2);
    EXPECT_EQ(evalString("results.fresh"), "0,0,,101,101,0,0,0,0,0,255,0,2");
    EXPECT_EQ(evalString("results.states"), "false,false,false,true,true,false,false,false");
    // The event gives the new outfit id and then the old one, so the creature went from 0 to 128.
    EXPECT_EQ(evalString("results.changed"), "128<0");
    const Outfit outfit = eval<Outfit>("results.outfit");
    EXPECT_EQ(outfit.getId(), 128);
    // The script gives colour 94 as an index, while the outfit answers with the colour it stands
    // for.
    EXPECT_EQ(outfit.getHeadColor(), Outfit::getColor(94));
    EXPECT_EQ(evalString("results.set"), "40,true,3");
    EXPECT_EQ(evalString("results.walking"), "1,0,true,true,true,true,false");
    EXPECT_EQ(eval<Color>("results.staticColor"), Color::red);
    EXPECT_EQ(eval<Color>("results.timedColor"), Color::white);
    EXPECT_TRUE(evalBool("results.hidden"));
    EXPECT_EQ(evalString("results.shaders"), "[],Name - Gold,[]");
    EXPECT_EQ(evalString("results.said"), "Hello,[],0,0") << "no speed, no step";
    EXPECT_EQ(evalString("results.widget"), "true,true,false");
    EXPECT_TRUE(evalBool("results.widgetDestroyed"));
    const auto creature = eval<CreaturePtr>("results.creature");
    ASSERT_NE(creature, nullptr);
    EXPECT_FALSE(creature->isDrawingOutfitColor());
    ASSERT_NE(creature->getIconRenderData(), nullptr);
    // The size is asserted because the next lines index the first group.
    ASSERT_EQ(creature->getIconRenderData()->atlasGroups.size(), 1u);
    // The clip starts 16 pixels in and is 16 wide, so it is the second icon in the top row of the
    // picture.
    EXPECT_EQ(creature->getIconRenderData()->atlasGroups[0].clip, Rect(16, 0, 16, 16));
    EXPECT_EQ(creature->getIconRenderData()->atlasGroups[0].count, 3);
    EXPECT_FALSE(creature->isShieldBlinking());
    run("CREATURE_TYPE = nil");
}

// The same duration is asked for with arguments left out, given as nil and given in full, to show
// that a missing or nil argument takes the native default and not false or 0.
TEST_F(WorldClassesTest, StepDurationsTakeTheNativeDefaultsForWhatScriptsLeaveOut)
{
    // The last step ends on a quick ground; nothing lies north or south.
    testsupport::TypeBuilder(ThingCategoryItem, 4).attr(ThingAttrGround).groundSpeed(100);
    // The creature stands on the only ground there is, so asking about another direction finds no
    // ground speed to use.
    const Position square(100, 100, 7);
    const auto ground = std::make_shared<Item>();
    ground->setId(4);
    g_map.addThing(ground, square);
    const auto creature = std::make_shared<Creature>();
    creature->setSpeed(220);
    creature->setPosition(square);
    // The step from 99,99 to 100,100 is diagonal, and that makes it last three times as long: 1500
    // against 500 on the quick ground, 2100 against 700 without ground.
    creature->walk(Position(99, 99, 7), square);
    push_luavalue(creature);
    g_lua.setGlobal("walker");

    // The first argument, when true, leaves out the diagonal factor; the second is a direction,
    // where 0 is north and 2 is south. Extra arguments are ignored, and a nil creature answers 0.
    const struct
    {
        const char* call;
        uint32_t duration;
    } cases[] = {
        {"walker:getStepDuration()", 1500},
        {"walker:getStepDuration(nil, nil)", 1500},
        {"walker:getStepDuration(true)", 500},
        {"walker:getStepDuration(true, nil)", 500},
        {"walker:getStepDuration(false, 0)", 2100},
        {"walker:getStepDuration(true, 0)", 700},
        {"walker:getStepDuration(true, 2, 'more')", 700},
        {"Creature.getStepDuration(nil)", 0},
    };
    for (const auto& [call, duration] : cases)
        EXPECT_EQ(eval<uint32_t>(call), duration) << call;
    // The script's answer with no arguments must equal the native call with its own defaults, so
    // the two cannot drift apart unnoticed.
    EXPECT_EQ(eval<uint32_t>("walker:getStepDuration()"), creature->getStepDuration());
    // Only nil counts as left out: a string where the direction belongs is a script error.
    EXPECT_NE(luaError("walker:getStepDuration(true, 'north')"), "");
    // The step is ended before the script's reference to the creature is dropped.
    creature->stopWalk();
    run("walker = nil");
}

TEST_F(WorldClassesTest, PlayerKindsAndTheLocalPlayer)
{
    // A settable clock, so the player's pending step events can be run out.
    stdext::ManualTimeSource time(g_clock.millis() * 1000);
    // The manual source starts at the clock's current time, converted from milliseconds to
    // microseconds, so the clock does not jump when the source is swapped.
    stdext::ScopedTimeSource scope(time);
    // The clock keeps the time of its last update, so it must be told to read the new source.
    g_clock.update();
    const Position origin(1000, 1000, 7);
    g_map.setAwareRange({8, 6, 9, 7});
    g_map.addThing(Item::create(1), origin);
    // A second ground square to the east gives the player somewhere to step.
    g_map.addThing(Item::create(1), Position(origin.x + 1, origin.y, 7));
    const auto me = std::make_shared<LocalPlayer>();
    me->setId(7);
    me->setSpeed(200);
    g_map.addThing(me, origin);
    // The session and the map share one player object, so what the script changes on ME is also
    // what g_game sees as its local player.
    g_game.setLocalPlayer(me);
    const auto player = std::make_shared<Player>();
    player->setVocation(4);
    // All the creatures are pushed as Creature pointers, so the kinds the script reads have to
    // come from the object itself and not from the pointer's type.
    push_luavalue(std::static_pointer_cast<Creature>(player));
    g_lua.setGlobal("PLAYER");
    push_luavalue(std::static_pointer_cast<Creature>(std::make_shared<Npc>()));
    g_lua.setGlobal("NPC");
    push_luavalue(std::static_pointer_cast<Creature>(std::make_shared<Monster>()));
    g_lua.setGlobal("MONSTER");
    push_luavalue(std::static_pointer_cast<Creature>(me));
    g_lua.setGlobal("ME");
    push_luavalue(origin);
    g_lua.setGlobal("ORIGIN");
    setItem("ITEM", 1);
    // The session's own table is bound later; its events land in a plain one.
    run("ITEM_ID = 1 g_game = g_game or {}");

    run(testsupport::readFile(kPlayersScript));
    EXPECT_EQ(evalString("results.kinds"), "true,true,true,true,101,2,4");
    // Changes report the new values first and the old ones last: onHealthChange(150,200,0,0) is
    // health 150 of 200 where both were 0. In the balance event the last number tells the two
    // resources apart.
    EXPECT_EQ(evalString("results.events"),
              "onStatesChange(33,0);onSkillChange(2,40,15,0,0);onHealthChange(150,200,0,0);"
              "onTotalCapacityChange(4000,0);onFreeCapacityChange(3500,0);onExperienceChange(12345,0);"
              "onLevelChange(8,40,0,0);onManaChange(30,60,0,0);onManaShieldChange(5,10,0,0);"
              "onMagicLevelChange(3,12,0,0);onSoulChange(100,0);onStaminaChange(2520,0);"
              "onInventoryChange(1,object,nil);onResourcesBalanceChange(700,0,0);onResourcesBalanceChange(50,0,1)");
    // The balances set above come back singly and summed: 700 + 50 = 750.
    EXPECT_EQ(evalString("results.getters"),
              "33,40,0,15,0,150,200,3500,12345,8,40,30,60,5,10,3,12,100,2520,0,0,0,0,4000,0,0,0,false,true,"
              "false,700,0,750,0,false");
    EXPECT_EQ(evalString("results.items"), "true,true,true,false,1,0");
    EXPECT_EQ(evalString("results.sight"), "true,false,false");
    EXPECT_EQ(evalString("results.lock"), "true,false,false");
    EXPECT_EQ(evalString("results.preWalk"), "false,true,false,1,false");
    EXPECT_EQ(evalString("results.autoWalk"), "true,false");
    EXPECT_TRUE(evalBool("results.stopped"));
    run("PLAYER = nil NPC = nil MONSTER = nil ME = nil ITEM = nil ORIGIN = nil ITEM_ID = nil events = nil");
    // Pending step and position events hold the player until they run.
    for (int pass = 0; pass < 3; ++pass) {
        // Two seconds a pass lets delayed events fall due; several passes are needed because an
        // event that runs may queue another.
        time.advanceMillis(2000);
        // The dispatcher goes by the clock's stored time, so moving the source without this update
        // would release nothing.
        g_clock.update();
        g_dispatcher.poll();
    }
    // The player is taken from the session only after its events have run, since they may still
    // look for the local player.
    g_game.setLocalPlayer(nullptr);
}

// Scripts pass a palette index and get a colour table back. Index 94 is the red that the creature
// test expects for the head.
TEST_F(WorldClassesTest, OutfitColoursReachScriptsAsColours)
{
    EXPECT_EQ(eval<Color>("getOutfitColor(94)"), Color(255, 0, 0));
    EXPECT_EQ(eval<Color>("getOutfitColor(57)"), Color(145, 145, 145));
    EXPECT_EQ(eval<Color>("getOutfitColor(133)"), Color::white);
}

TEST_F(WorldClassesTest, ThingTypesAndTheAssetTables)
{
    // This is a reference to the registered type itself, so the data set here is what scripts find
    // when they look up item 1.
    const ThingTypePtr& type = g_things.getThingType(1, ThingCategoryItem);
    // No asset file is loaded in this test, as the false load answers below confirm, so the
    // market, sale and light records are filled in by hand.
    type->setMarketData({"market name", 3, 20, 1, 4, 5});
    NPCData sale;
    sale.name = "trader";
    sale.buyPrice = 30;
    type->setNpcSaleData({sale});
    type->setLight({6, 12});
    run(testsupport::readFile(fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "thing_types.lua"));
    EXPECT_EQ(eval<int>("typeAnswers"), 87) << "a fresh type answers every name";
    EXPECT_EQ(eval<int>("results.typeId"), 1);
    EXPECT_EQ(eval<int>("results.types"), 4);
    EXPECT_TRUE(evalBool("results.valid"));
    EXPECT_EQ(eval<int>("results.found"), 1);
    EXPECT_FALSE(evalBool("results.datLoaded or results.loadedDat or results.loadedCvml or results.sprLoaded"));
    EXPECT_FALSE(evalBool("results.loadedAppearances or results.loadedStaticData or results.sprIsLoaded"));
    EXPECT_EQ(eval<int>("results.race.raceId"), 0);
    EXPECT_EQ(eval<int>("results.race.outfit.type"), 0);
    EXPECT_FALSE(evalBool("results.race.boss"));
    EXPECT_EQ(eval<int>("results.races"), 0);

    // The records of a loaded type reach scripts as tables.
    run("item = g_things.getThingType(1, 0)\n"
        "market = item:getMarketData() sales = item:getNpcSaleData() light = item:getLight()");
    EXPECT_EQ(evalString("market.name"), "market name");
    EXPECT_EQ(eval<int>("market.category"), 3);
    EXPECT_EQ(eval<int>("market.tradeAs"), 5);
    EXPECT_EQ(evalString("sales[1].name"), "trader");
    EXPECT_EQ(eval<int>("sales[1].buyPrice"), 30);
    // With a single sale record, the mean price is simply its buy price of 30.
    EXPECT_EQ(eval<int>("item:getMeanPrice()"), 30);
    EXPECT_EQ(eval<int>("light.intensity"), 6);
    EXPECT_TRUE(evalBool("item:hasAttribute(0) and item:isGround()"));
    EXPECT_EQ(eval<Size>("item:getSize()"), Size(1, 1));
    // These globals hold the type and copies of its records, and TearDown clears none of them.
    run("item = nil market = nil sales = nil light = nil answers = nil collectgarbage()");
}

TEST_F(WorldClassesTest, ScriptsAskTheMapAndKeepTheMinimap)
{
    // The fixture does not start the minimap, so this test starts it and stops it again at the
    // end.
    g_minimap.init();
    // The two minimap colours differ so that the script can tell ground (20) from wall (90).
    testsupport::TypeBuilder(ThingCategoryItem, 4).attr(ThingAttrGround).minimapColor(20);
    // This type blocks projectiles, which is what lets the script test a blocked line of sight.
    testsupport::TypeBuilder(ThingCategoryItem, 5)
        .attr(ThingAttrOnBottom)
        .attr(ThingAttrBlockProjectile)
        .minimapColor(90);
    setItem("GROUND", 4);
    setItem("WALL", 5);
    // The ids follow the squares from west to east, so in the lists below 11 is WEST, 12 is MIDDLE
    // and 13 is EAST.
    for (const auto& [name, id] : {std::pair{"WEST", 11u}, std::pair{"MIDDLE", 12u}, std::pair{"EAST", 13u}}) {
        const auto creature = std::make_shared<Creature>();
        creature->setId(id);
        push_luavalue(creature);
        g_lua.setGlobal(name);
    }
    // An opaque 32 × 32 picture.
    std::filesystem::copy_file("/work/shared/testdata/pngsuite/basn2c08.png", m_workDir / "picture.png");
    run(testsupport::readFile(kQueriesScript));
    EXPECT_EQ(evalString("results.spectators"), "11,12,13");
    EXPECT_EQ(evalString("results.inRange"), "12");
    // Compared with the range before it, this one also reaches EAST but not WEST, so it is not the
    // same on both sides.
    EXPECT_EQ(evalString("results.inRangeEx"), "12,13");
    EXPECT_EQ(evalString("results.pattern"), "12,13") << "one row '-++' of three";
    EXPECT_EQ(evalString("results.patternWest"), "11,12,13");
    EXPECT_EQ(evalString("results.sight"), "true,false,true,false,false");
    EXPECT_EQ(eval<int>("results.colour"), 20);
    EXPECT_EQ(evalString("results.tiles"), "3,3,0");
    EXPECT_EQ(eval<int>("results.found"), 1);
    EXPECT_EQ(eval<Position>("results.foundAt"), Position(1001, 1000, 7));
    EXPECT_TRUE(evalBool("results.foundItem"));
    // After the minimap is cleaned the square answers 255, the value that stands for no colour
    // here.
    EXPECT_EQ(eval<int>("results.cleaned"), 255);
    EXPECT_TRUE(evalBool("results.loaded and not results.missing"));
    EXPECT_TRUE(evalBool("results.image and not results.badFloor"));
    // Any colour other than 255 shows that the picture was painted onto the minimap; the exact
    // shade is left open.
    EXPECT_NE(eval<int>("results.imageColour"), 255);
    // The saved file must land in the write directory, not beside the picture in the work
    // directory.
    EXPECT_TRUE(std::filesystem::exists(m_writeDir / "minimap.cvmm"));
    // The creatures and the items are released before the minimap and, in TearDown, the map and
    // the types go down.
    run("GROUND = nil WALL = nil WEST = nil MIDDLE = nil EAST = nil");
    g_minimap.terminate();
}

TEST_F(WorldClassesTest, ScriptsFindRoutes)
{
    // The source counts microseconds, so the clock starts at 1000 milliseconds and stands still
    // until the test moves it.
    stdext::ManualTimeSource time(1'000'000);
    const stdext::ScopedTimeSource scope(time);
    g_clock.update();
    run("GROUND_ID = 1");
    run(testsupport::readFile(fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "paths.lua"));
    // The parentheses matter: this is four steps east, while braces would make a list of the two
    // numbers 4 and East.
    EXPECT_EQ(eval<std::vector<int>>("results.directions"), std::vector<int>(4, Crv::East));
    EXPECT_EQ(eval<int>("results.status"), Crv::PathFindResultOk);
    EXPECT_TRUE(evalBool("results.noneIsTable"));
    // A search that finds no way still hands the script a table of steps, so the reason has to be
    // read from the status.
    EXPECT_EQ(eval<int>("results.noneStatus"), Crv::PathFindResultNoWay);
    EXPECT_EQ(eval<int>("results.floorStatus"), Crv::PathFindResultImpossible);
    // With the clock standing still and no poll yet, the deferred search cannot have run, which
    // makes the later check meaningful.
    EXPECT_FALSE(evalBool("results.executedAtOnce"));

    // The deferred search runs from the dispatcher, a millisecond later.
    time.advance(2000);
    // Moving the source by 2000 microseconds is 2 milliseconds, enough for the one-millisecond
    // delay, but the dispatcher only notices once the clock is updated.
    g_clock.update();
    g_dispatcher.poll();
    EXPECT_TRUE(evalBool("results.event:isExecuted()"));
    EXPECT_EQ(eval<std::vector<int>>("results.deferred.steps"), std::vector<int>{Crv::South});
    EXPECT_EQ(eval<int>("results.deferred.result"), Crv::PathFindResultOk);

    EXPECT_EQ(eval<int>("results.floodCount"), 9);
    // The start has cost 0 and no direction or square it was reached from. The trailing space
    // shows that its fourth field is an empty string: a nil there would leave three values and no
    // space after -1.
    EXPECT_EQ(evalString("table.concat({results.start[1], results.start[2], results.start[3], results.start[4]}, ' ')"),
              "0 0 -1 ");
    // The square to the east is one step away, was entered going east (1), and names the start
    // 1000,1000,7 as the square before it.
    EXPECT_EQ(evalString("table.concat(results.east, ' ')"), "1 1 1 1000,1000,7");
    run("results = nil");
}
