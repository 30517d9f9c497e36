// The minimap widget drawn through the foreground pool on a real display and
// read back: the picture it chooses for its mode and floor, and the layout
// its first draw gives it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "asset_fixtures/satellite_writer.h"
#include "core/app/event_dispatcher.h"
#include "core/test_support.h"
#include "game/map/minimap.h"
#include "game/map/satellite_map.h"
#include "game/ui/ui_map_anchor_layout.h"
#include "game/ui/ui_minimap.h"
#include "graphics/draw_pool_manager_test_support.h"

namespace {

using drawpooltest::Rgb;

constexpr Size kScreen(128, 96);
const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kWater{0x33, 0x00, 0xcc};

// At zoom -4 (1/16 pixel per square) around (1008, 752) the chunks of level
// 64 at (0, 0) cover the pixels from (0, 0) to (63, 63).
class UIMinimapDrawDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        g_minimap.init();
        m_widget = std::make_shared<UIMinimap>();
        m_widget->setRect(Rect(0, 0, kScreen.width(), kScreen.height()));
        m_widget->setZoom(-4);
    }

    void TearDown() override
    {
        m_widget->destroy();
        m_widget.reset();
        // The widget's deferred events run here, not in a later suite's
        // script state, which may not know the class.
        g_dispatcher.poll();
        g_satelliteMap.clear();
        g_minimap.terminate();
        m_screen.reset();
        DrawPoolManagerFixture::TearDown();
    }

    void chunk(const std::string& name, const Rgb& rgb)
    {
        testsupport::writeFileMakingParents(
            m_dir.path() / "sat" / name,
            fixtures::solidSatelliteChunk(uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])));
    }

    Rgb drawnAt(uint8_t z)
    {
        m_widget->setCameraPosition({1008, 752, z});
        g_drawPool.preDraw(DrawPoolType::Foreground,
                           [&] { m_widget->draw(m_widget->getRect(), DrawPoolType::Foreground); });
        m_screen->draw();
        return m_screen->at(20, 20);
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    UIMinimapPtr m_widget;
};

} // namespace

TEST_F(UIMinimapDrawDisplayTest, TheModeAndFloorChooseThePicture)
{
    chunk("satellite-64-0-0-7.bmp.lzma", kRed);
    chunk("minimap-64-0-0-8.bmp.lzma", kGreen);
    ASSERT_EQ(g_satelliteMap.loadDirectory("sat"), 2);
    struct Case
    {
        bool satellite, useStatic;
        uint8_t z;
        Rgb shown;
    };
    const std::vector<Case> cases = {
        {false, false, 7, kWater},                         // the seen squares: none yet
        {true, false, 7, kRed},    {true, false, 6, kRed}, // floor 7 seen from above
        {true, true, 8, kGreen},                           // below the surface: the static minimap
        {true, false, 8, kWhite},                          // the seen squares' fill, in the widget's colour
        {false, true, 9, kWhite},                          // no minimap chunks of floor 9
        {false, true, 8, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.satellite << c.useStatic << int(c.z));
        m_widget->setSatelliteMode(c.satellite);
        m_widget->setUseStaticMinimap(c.useStatic);
        EXPECT_EQ(drawnAt(c.z), c.shown);
    }
    m_widget->setSatelliteMode(true);
    drawnAt(7);
    EXPECT_EQ(m_screen->at(80, 80), kBlack) << "the satellite view's fill";
}

TEST_F(UIMinimapDrawDisplayTest, TheFirstDrawGivesTheWidgetItsMapAnchorLayout)
{
    EXPECT_EQ(m_widget->getLayout(), nullptr);
    g_drawPool.preDraw(DrawPoolType::Map, [&] { m_widget->draw(m_widget->getRect(), DrawPoolType::Map); });
    EXPECT_EQ(m_widget->getLayout(), nullptr) << "only the foreground pool's draw makes it";
    drawnAt(7);
    EXPECT_NE(std::dynamic_pointer_cast<UIMapAnchorLayout>(m_widget->getLayout()), nullptr);
}
