// The item, effect, missile, sprite and creature widgets through their
// script names: each name reaches the widget and converts its values.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "core/app/event_dispatcher.h"
#include "game/assets/thing_type_manager.h"
#include "game/thing_type_builder.h"
#include "graphics/image.h"
#include "ui/ui_sprite.h"
#include "ui/ui_sprite_source.h"

namespace {

namespace fs = std::filesystem;
using testsupport::evalString;

// Both tests run this one script; it fills results and leaves the globals SPRITE and loadedSprites
// for the sprite test.
const fs::path kScript = fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "game_widgets.lua";
constexpr uint16_t kItem = 100;
constexpr uint16_t kEffect = 7;
constexpr uint16_t kMissile = 3;
constexpr uint16_t kLook = 20;
// Beyond 16 bits: the widget keeps the id whole.
constexpr uint32_t kSpriteId = 0x12345;

// A sprite set of one sprite, in memory.
class OneSpriteSource final : public UISpriteSource
{
public:
    // Always loaded, so installing this source is itself the moment the sprite set becomes
    // available.
    bool isLoaded() const override { return true; }
    std::shared_ptr<Image> getSpriteImage(uint32_t spriteId) override
    {
        // Any other id gets no image, so a sprite shown at all proves that the widget asked for
        // the exact id.
        return spriteId == kSpriteId ? std::make_shared<Image>(Size(32, 32)) : nullptr;
    }
};

// Registers one type for each kind of thing the widgets show and hands the ids to Lua.
class GameWidgetBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
        g_things.init();
        testsupport::TypeBuilder(ThingCategoryItem, kItem).attr(ThingAttrStackable);
        testsupport::TypeBuilder(ThingCategoryEffect, kEffect).type()->setAnimationPhasesCount(1);
        testsupport::TypeBuilder(ThingCategoryMissile, kMissile).type()->setPatterns(3, 3, 1);
        testsupport::TypeBuilder(ThingCategoryCreature, kLook).type()->setPatterns(4, 1, 1);
        // The script reads the ids from these globals, so they must be set before it runs;
        // changing a constant here reaches the script, but not the expected strings that spell the
        // number out.
        run("ITEM_ID = " + std::to_string(kItem) + " EFFECT_ID = " + std::to_string(kEffect) +
            " MISSILE_ID = " + std::to_string(kMissile) + " LOOK_ID = " + std::to_string(kLook) +
            " SPRITE_ID = " + std::to_string(kSpriteId));
    }

    void TearDown() override
    {
        // Comes first: the source is a local of the sprite test and is gone by now, so nothing may
        // look for sprites through the old pointer.
        setUISpriteSource(nullptr);
        // SPRITE and loadedSprites are globals that would keep widgets alive; the collection frees
        // them while the item types still exist.
        run("results = nil SPRITE = nil loadedSprites = nil collectgarbage()");
        g_things.terminate();
        // Runs what is still queued in the dispatcher before the base class takes down the rest.
        g_dispatcher.poll();
        ApiTest::TearDown();
    }
};

} // namespace

TEST_F(GameWidgetBindingsTest, ScriptsDriveTheThingWidgets)
{
    run(testsupport::readFile(kScript));
    // A create with arguments ignores them: no parent, nothing shown.
    EXPECT_EQ(evalString("results.itemCreated"), "nil,0");
    // Without a client version an item that is no fluid tells sub-type 1.
    EXPECT_EQ(evalString("results.item"), "100,41,1,41,true,false,1");
    EXPECT_EQ(evalString("results.itemObject"), "true");
    EXPECT_EQ(evalString("results.itemCleared"), "nil,0");
    EXPECT_EQ(evalString("results.itemGiven"), "true,100");
    // setItemId, setItemCount, setItemSubType, clearItem and setItem.
    EXPECT_EQ(eval<int>("results.itemChanges"), 5);

    EXPECT_EQ(evalString("results.effect"), "7,false,true");
    EXPECT_EQ(evalString("results.effectCleared"), "nil,0");
    EXPECT_EQ(eval<int>("results.effectGiven"), kEffect);

    // 8 is the direction read while none is set, as for the creature below; south is 2.
    EXPECT_EQ(eval<int>("results.missileNone"), 8);
    EXPECT_EQ(eval<int>("results.missileSouth"), 2);
    EXPECT_EQ(evalString("results.missile"), "3,1,false,true");
    EXPECT_EQ(evalString("results.missileCleared"), "nil,0");
    EXPECT_EQ(eval<int>("results.missileGiven"), kMissile);

    EXPECT_EQ(evalString("results.creatureNone"), "8,nil");
    EXPECT_EQ(evalString("results.creature"), "1,40,40,false,20,3");
    EXPECT_EQ(evalString("results.creatureCleared"), "8,nil");
    EXPECT_EQ(evalString("results.creatureGiven"), "true");
}

TEST_F(GameWidgetBindingsTest, TheSpriteWidgetWaitsForALoadedSpriteSet)
{
    run(testsupport::readFile(kScript));
    // Without a source the widget reports no sprite: id 0 and false.
    EXPECT_EQ(evalString("results.spriteUnloaded"), "0,false");
    OneSpriteSource source;
    setUISpriteSource(&source);
    // The script defined this function but left calling it to the test, so that the source can be
    // installed in between.
    run("loadedSprites()");
    // 0x12345 is 74565; cut to 16 bits it would read 9029.
    EXPECT_EQ(evalString("results.spriteLoaded"), std::to_string(kSpriteId) + ",true");
    // Read from the widget object itself, so the alpha of 128 is seen to survive the way from the
    // script.
    EXPECT_EQ(eval<UISpritePtr>("SPRITE")->getSpriteColor().rgba(), Color(255, 0, 0, 128).rgba());
    EXPECT_EQ(evalString("results.spriteCleared"), "0,false");
}
