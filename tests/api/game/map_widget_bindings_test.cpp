// The map widget and the viewport-edge functions through their script names:
// each name reaches the widget and converts its values.

#include <gtest/gtest.h>

#include <filesystem>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "core/app/event_dispatcher.h"
#include "game/assets/thing_type_manager.h"
#include "game/client.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/session/game_value_casts.h"
#include "game/thing_type_builder.h"
#include "game/ui/ui_map.h"
#include "game/world/item.h"
#include "graphics/graphics.h"
#include "graphics/platform_window.h"

namespace {

namespace fs = std::filesystem;
using testsupport::evalBool;
using testsupport::evalString;

// The Lua side of the test is a separate script in the lua folder beside GAME_NAMES_FILE; the
// names under results that it fills must match those read below.
const fs::path kScript = fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "map_widget.lua";
const Position kCentre(100, 100, 7);

// The fixture works on the global map, type table, graphics and client, so whatever SetUp changes
// has to be put back in TearDown or it leaks into the next test.
class MapWidgetBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
        // The old limit is kept before it is overwritten, because TearDown restores it.
        m_maxTextureSize = g_graphics.getMaxTextureSize();
        g_graphics.setMaxTextureSize(4096);
        g_things.init();
        // Type 1 is registered before the item that takes id 1 is made and placed.
        testsupport::TypeBuilder(ThingCategoryItem, 1).attr(ThingAttrGround);
        g_map.init();
        g_map.setCentralPosition(kCentre);
        g_map.setAwareRange({8, 6, 9, 7});
        auto ground = std::make_shared<Item>();
        ground->setId(1);
        g_map.addThing(ground, kCentre);
        push_luavalue(kCentre);
        g_lua.setGlobal("MAP_CENTRE");
    }

    void TearDown() override
    {
        // Dropping the globals and collecting lets Lua release its references to the widget while
        // the map and the types are still up.
        run("results = nil MAP_CENTRE = nil MAP = nil pick = nil collectgarbage()");
        g_client.setMapWidget(nullptr);
        g_map.clean();
        g_map.setCentralPosition({});
        g_map.resetAwareRange();
        // This takes off whichever key listener was added last, so a test that registers one and
        // leaves it would lose that one instead of the one from SetUp.
        g_window.keyListeners.pop_back();
        g_things.terminate();
        g_graphics.setMaxTextureSize(m_maxTextureSize);
        g_dispatcher.poll();
        ApiTest::TearDown();
    }

    int m_maxTextureSize = 0;
};

} // namespace

TEST_F(MapWidgetBindingsTest, ScriptsDriveTheMapWidget)
{
    run(testsupport::readFile(kScript));
    g_dispatcher.poll();
    // The game layer's frame step applies the rectangle and collects the tiles.
    g_client.setMapWidget(eval<UIMapPtr>("MAP"));
    g_client.preLoad();
    // The script leaves pick behind as a global function, called only now because its answers
    // depend on the frame step above.
    run("pick()");
    g_client.setMapWidget(nullptr);
    EXPECT_EQ(evalString("results.edgeWithoutWidget"), "false");
    EXPECT_EQ(evalString("results.edgeStillWithoutWidget"), "false");
    EXPECT_EQ(eval<int>("results.zoomClamped"), 5);
    EXPECT_EQ(evalString("results.zoom"), "5,5,21,true");
    EXPECT_EQ(evalString("results.zoomChange"), "5/7");
    EXPECT_EQ(evalString("results.dimension"), "15x11");
    EXPECT_EQ(eval<int>("results.floorViewMode"), 1);
    EXPECT_EQ(evalString("results.following"), "nil");
    EXPECT_EQ(evalString("results.camera"), "100:100:7");
    EXPECT_EQ(evalString("results.switches"), "false,false,false,true,false,true,true,0.25");
    EXPECT_EQ(evalString("results.shader"), "nil,nil,false");
    EXPECT_EQ(evalString("results.inRange"), "true");
    EXPECT_EQ(evalString("results.tileRect"), "32x32");
    // The picked square is kCentre, written as x:y:z.
    EXPECT_EQ(evalString("results.picked"), "100:100:7");
    EXPECT_EQ(evalString("results.tile"), "true");
    EXPECT_EQ(evalString("results.spectators"), "0,0");
}

TEST_F(MapWidgetBindingsTest, TheViewportEdgeFunctionsReachTheClientsMapWidget)
{
    auto widget = std::make_shared<UIMap>();
    widget->setLimitVisibleDimension(false);
    g_client.setMapWidget(widget);
    run("setDrawViewportEdge(true)");
    EXPECT_TRUE(widget->getMapView()->m_drawViewportEdge);
    // The script's answer is compared with the widget's own and not with true, since only the
    // stored flag is known to follow the setter directly.
    EXPECT_EQ(evalBool("isDrawingViewportEdge()"), widget->isDrawingViewportEdge());
    run("setDrawViewportEdge(false)");
    EXPECT_FALSE(widget->getMapView()->m_drawViewportEdge);
    // The client lets go of the widget first, so it does not hold a destroyed one.
    g_client.setMapWidget(nullptr);
    widget->destroy();
}
