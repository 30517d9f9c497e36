// The minimap widget and the satellite map through their script names: each
// name reaches the native and converts its values.

#include <gtest/gtest.h>

#include <filesystem>

#include "api/api_test_support.h"
#include "api/game/game_bindings.h"
#include "core/app/event_dispatcher.h"
#include "core/test_support.h"
#include "game/map/minimap.h"
#include "game/map/satellite_map.h"
#include "game/ui/ui_map_anchor_layout.h"
#include "game/ui/ui_minimap.h"

namespace {

namespace fs = std::filesystem;
using testsupport::evalString;

const fs::path kScript = fs::path(GAME_NAMES_FILE).parent_path() / "lua" / "minimap_widget.lua";

// The satellite files go into the test's own work directory, and both the minimap and the
// satellite map are global, so TearDown empties them.
class MinimapWidgetBindingsTest : public testsupport::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        api::registerGameFunctions();
        g_minimap.init();
        // Four files go in but the script's index counts 3. Each holds the single byte x, which is
        // no real picture, so counting them cannot depend on decoding them.
        for (const char* name : {"satellite-16-8-16-7-a.bmp.lzma", "satellite-32-0-0-7.bmp.lzma",
                                 "minimap-16-8-16-8.bmp.lzma", "Satellite-16-8-16-6.bmp.lzma"})
            testsupport::writeFileMakingParents(m_workDir / "satellite" / name, "x");
    }

    void TearDown() override
    {
        // The guard covers a script that failed before it made the widget. The widget is destroyed
        // before its global is dropped, as afterwards nothing here could reach it.
        run("results = nil if MINIMAP then MINIMAP:destroy() end MINIMAP = nil collectgarbage()");
        // Events that are still queued run while the minimap is up.
        g_dispatcher.poll();
        g_satelliteMap.clear();
        g_minimap.terminate();
        ApiTest::TearDown();
    }
};

} // namespace

TEST_F(MinimapWidgetBindingsTest, ScriptsDriveTheMinimapWidgetAndTheSatelliteMap)
{
    run(testsupport::readFile(kScript));
    EXPECT_EQ(eval<int>("results.indexed"), 3);
    EXPECT_EQ(eval<int>("results.again"), 0);
    EXPECT_EQ(evalString("results.floors"), "true,true,false,true");
    EXPECT_EQ(evalString("results.zoomTo3"), "true");
    // Zoom 3 gives a scale of 8, which is 2 to the power 3.
    EXPECT_EQ(eval<float>("results.scale"), 8.0f);
    // Zoom 6 is refused because it lies above 4, the upper of the two limits read next.
    EXPECT_EQ(evalString("results.zoomTo6"), "false");
    EXPECT_EQ(evalString("results.limits"), "-8,4");
    EXPECT_EQ(evalString("results.steps"), "true,false,true,3");
    EXPECT_EQ(evalString("results.floorUp"), "true");
    EXPECT_EQ(evalString("results.floorDown"), "true");
    EXPECT_EQ(evalString("results.camera"), "100:100:7");
    // Each pair is the new value and then the old: zoom goes 0, 3, 4, 3, 0, and the floor goes
    // from 7 to 6 and back. The refused zoom to 6 leaves no entry.
    EXPECT_EQ(evalString("results.events"), "3/0,4/3,3/4,0/3,100:100:7<nil,100:100:6<100:100:7,100:100:7<100:100:6");
    EXPECT_EQ(evalString("results.point"), "99,74");
    EXPECT_EQ(evalString("results.rect"), "84,59,32,32");
    EXPECT_EQ(evalString("results.position"), "100:100:7");
    EXPECT_EQ(evalString("results.pictures"), "true,true,1");
    EXPECT_EQ(evalString("results.layout"), "true");
    // A 10 by 10 mark at 95,70 has its middle at 100,75, which is also the middle of the 32 by 32
    // square at 84,59 in results.rect.
    EXPECT_EQ(evalString("results.mark"), "95,70,10,10");
    EXPECT_EQ(evalString("results.area"), "85,59,32,32");
    EXPECT_EQ(eval<int>("results.flagLeft"), 115);
    EXPECT_EQ(evalString("results.cleared"), "false");

    const auto minimap = eval<UIMinimapPtr>("MINIMAP");
    ASSERT_NE(minimap, nullptr);
    // The cast checks the native class of the layout, while the next check reads the class name
    // that a script gets for the same object.
    EXPECT_NE(std::dynamic_pointer_cast<UIMapAnchorLayout>(minimap->getLayout()), nullptr);
    EXPECT_EQ(evalString("MINIMAP:getLayout():getClassName()"), "UIMapAnchorLayout");
}
