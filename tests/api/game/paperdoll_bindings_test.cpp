// Paper dolls through their script tables: g_paperdolls hands out and
// forgets templates, Paperdoll's names reach their native members, and a
// creature wears, finds and takes off clones with their events.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "core/app/event_dispatcher.h"
#include "game/assets/thing_type_manager.h"
#include "game/thing_type_builder.h"
#include "game/world/creature.h"
#include "game/world/paperdoll.h"
#include "game/world/paperdoll_manager.h"

namespace {

namespace fs = std::filesystem;
using testsupport::evalBool;
using testsupport::evalString;

const fs::path kLuaDir = fs::path(GAME_NAMES_FILE).parent_path() / "lua";
constexpr uint16_t kDollType = 30;

// Templates live in the global registry and need a creature type to point at, so SetUp makes the
// type and TearDown clears the registry before the types go.
class PaperdollBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
        g_things.init();
        testsupport::TypeBuilder(ThingCategoryCreature, kDollType);
        // The script gets the type id through a global, so the number is kept in one place and the
        // type check below uses the same constant.
        run("PAPERDOLL_TYPE = " + std::to_string(kDollType));
    }

    void TearDown() override
    {
        run("results = nil PAPERDOLL_TYPE = nil collectgarbage()");
        g_paperdolls.clear();
        // Queued events, such as an attach event nobody waited for, run before the type table goes
        // down.
        g_dispatcher.poll();
        g_things.terminate();
        ApiTest::TearDown();
    }
};

} // namespace

TEST_F(PaperdollBindingsTest, ScriptsDefineTuneWearAndTakeOffPaperdolls)
{
    run(testsupport::readFile(kLuaDir / "paperdolls.lua"));
    EXPECT_TRUE(evalBool("results.taken"));
    EXPECT_TRUE(evalBool("results.noCreate"));
    EXPECT_EQ(evalString("results.addons"), "1,0,false") << "hasAddon answers 1 or 0";
    EXPECT_EQ(evalString("results.oneColor"), "3,3,3,3");
    EXPECT_EQ(evalString("results.colors"), "10,11,12,13");
    EXPECT_TRUE(evalBool("results.same")) << "the registry hands out its own paper doll";
    EXPECT_EQ(evalString("results.copy"), "7,1.5,1,4,10");
    EXPECT_EQ(evalString("results.wearing"), "1,7,true");

    // The template is read after the whole script has run, so these values are what its setters
    // left behind, seen from the native side.
    const auto registered = eval<PaperdollPtr>("results.template");
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->getPriority(), 2);
    EXPECT_FLOAT_EQ(registered->getOpacity(), 0.5f);
    EXPECT_FLOAT_EQ(registered->getSizeFactor(), 2.0f);
    EXPECT_EQ(registered->getShader(), nullptr);
    EXPECT_TRUE(registered->isOnlyAddon());
    EXPECT_EQ(registered->getAddons(), 4u);
    // The last argument chooses between two separate sets of offsets: North gives (-3, 4) with
    // false and (2, -2) with true.
    EXPECT_EQ(registered->getOffset(Crv::North, false), Point(-3, 4));
    EXPECT_EQ(registered->getOffset(Crv::East, false), Point(5, -6));
    EXPECT_TRUE(registered->isOnTop(Crv::East, false));
    EXPECT_TRUE(registered->isOnTop(Crv::South, false));
    EXPECT_FALSE(registered->isOnTop(Crv::West, false));
    EXPECT_EQ(registered->getOffset(Crv::North, true), Point(2, -2));
    EXPECT_EQ(registered->getOffset(Crv::West, true), Point(1, 1));
    EXPECT_FALSE(registered->isOnTop(Crv::West, true));
    EXPECT_TRUE(registered->isUseMountPattern());
    EXPECT_FALSE(registered->isShowOnMount());
    // The assertion stops the test before the next line would follow a null type.
    ASSERT_NE(registered->getThingType(), nullptr);
    EXPECT_EQ(registered->getThingType()->getId(), kDollType);

    const auto worn = eval<PaperdollPtr>("results.worn");
    ASSERT_NE(worn, nullptr);
    // The creature wears a clone. That is why the worn doll can have its addons reset to 0 while
    // the template above still has 4.
    EXPECT_NE(worn, registered);
    EXPECT_EQ(worn->getAddons(), 0u) << "reset";
    EXPECT_TRUE(worn->isUseMountPattern()) << "reset keeps the mount flags";

    // The field is compared inside Lua, so an unset one arrives as a plain false. It must still be
    // unset here, because the attach event is only queued.
    EXPECT_FALSE(evalBool("results.attached ~= nil")) << "on the dispatcher's next pass";
    g_dispatcher.poll();
    // The event names doll 7 and creature 55.
    EXPECT_EQ(evalString("results.attached"), "7 on 55");

    // The second script works on what the first one left in the globals, and it is a separate run
    // so that the attach event can be delivered in between.
    run(testsupport::readFile(kLuaDir / "paperdolls_off.lua"));
    EXPECT_EQ(evalString("results.offById"), "true,false");
    // Three entries mean three detach events. They are read with no poll after the script, unlike
    // the attach event.
    EXPECT_EQ(evalString("results.detached"), "7 off 55;7 off 55;7 off 55;");
    EXPECT_EQ(evalString("results.cleared"), "0");
    EXPECT_TRUE(evalBool("results.removed"));
    EXPECT_TRUE(evalBool("results.emptied"));
    // The registry is checked natively too, and before TearDown clears it, so the script alone
    // must have emptied it.
    EXPECT_EQ(g_paperdolls.size(), 0u);
}
