// Attached effects, their registry and the attachment names of things and
// tiles through their script tables, with the events the attachments raise.

#include <gtest/gtest.h>

#include <filesystem>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "core/app/event_dispatcher.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/session/game_value_casts.h"
#include "game/thing_type_builder.h"
#include "game/world/attached_effect_manager.h"
#include "game/world/item.h"
#include "graphics/platform_window.h"

namespace {

namespace fs = std::filesystem;
using testsupport::evalBool;
using testsupport::evalString;

// Runs a Lua script from disk against the script tables of attached effects, then checks from C++
// what it left in two globals: `results` for the values read and `events` for the order in which
// handlers fired. The fixture registers one effect type and one item type and publishes ITEM and
// TILE, a thing and a tile for scripts to attach to. Some events wait on the dispatcher, so the
// test runs the script, polls, and only then asserts.
const fs::path kScript = fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "attached_effects.lua";

class AttachedEffectBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
        g_things.init();
        testsupport::TypeBuilder(ThingCategoryEffect, 1);
        testsupport::TypeBuilder(ThingCategoryItem, 2);
        g_map.init();
        const auto item = std::make_shared<Item>();
        item->setId(2);
        push_luavalue(std::static_pointer_cast<Thing>(item));
        g_lua.setGlobal("ITEM");
        push_luavalue(std::make_shared<Tile>(Position(100, 100, 7)));
        g_lua.setGlobal("TILE");
    }

    void TearDown() override
    {
        g_map.terminate();
        g_dispatcher.poll();
        // The script's references go, and the collector runs, while the type registry still
        // stands, so objects kept alive only by Lua are not finalized after g_things.terminate().
        run("ITEM = nil TILE = nil results = nil events = nil collectgarbage()");
        g_attachedEffects.clear();
        g_window.keyListeners.pop_back();
        g_things.terminate();
        ApiTest::TearDown();
    }
};

} // namespace

TEST_F(AttachedEffectBindingsTest, ScriptsBuildAttachAndDetachEffectsAndWidgets)
{
    run(testsupport::readFile(kScript));
    // Deferred attach events fire here, after the whole script has run, which is why "attach 5"
    // ends the list below although its effect was attached earlier than that.
    g_dispatcher.poll();
    EXPECT_TRUE(evalBool("results.noThing"));
    // A byte of hundredths tops out at 255, hence 2.55. That number has no exact binary form and
    // needs a tolerance, while 1.5 has one and can be compared as text.
    EXPECT_TRUE(evalBool("math.abs(results.clampedSpeed - 2.55) < 1e-6")) << "hundredths stay within a byte";
    EXPECT_EQ(evalString("results.speed"), "1.5");
    EXPECT_EQ(eval<int>("results.duration"), 250);
    EXPECT_TRUE(evalBool("results.permanent and results.follows and not results.onUI"));
    EXPECT_EQ(eval<int>("results.direction"), 7);
    EXPECT_EQ(evalString("results.copyNote"), "kept") << "a copy sees its source's script fields";
    EXPECT_EQ(eval<int>("results.copyDuration"), 250);
    EXPECT_TRUE(evalBool("results.taken and results.noImage"));
    EXPECT_EQ(eval<int>("results.auraId"), 5);
    EXPECT_EQ(eval<int>("results.count"), 1);
    EXPECT_TRUE(evalBool("results.found and results.detached and not results.detachedAgain"));
    EXPECT_TRUE(evalBool("results.detachedById"));
    EXPECT_EQ(eval<int>("results.cleared"), 0);
    EXPECT_FALSE(evalBool("results.particleDetached"));
    EXPECT_EQ(eval<int>("results.widgets"), 1);
    EXPECT_TRUE(evalBool("results.widgetFound and results.widgetDetached and results.widgetDetachedById"));
    EXPECT_TRUE(evalBool("results.removed and results.clearedRegistry"));
    // The copies handed out share the template's handlers; "onAttach" waits
    // for the dispatcher, and an effect detached before it runs hears none;
    // the detaches are raised at once.
    EXPECT_EQ(evalString("table.concat(events, ',')"),
              "detach 5,detach 5,detach 5,attached label,detached label,attach 5");
}
