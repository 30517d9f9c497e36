// The minimap drawn through the foreground pool on a real display and read
// back: block textures placed square by square at a scale, the rect's fill
// where no block or no colour is, and the surface floor's water colour.

#include <gtest/gtest.h>

#include <memory>

#include "game/map/minimap.h"
#include "graphics/draw_pool_manager_test_support.h"

namespace {

using drawpooltest::Rgb;

constexpr Size kScreen(128, 96);
const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};
const Rgb kRed{255, 0, 0};
const Rgb kWater{0x33, 0x00, 0xcc};
const Rgb kDarkBlue{0, 0, 51}; // colour 1 of the cube

// At scale 2 around (100, 100) the 128 × 96 rect shows 64 × 48 squares from
// (69, 77): square (x, y) covers pixels (2 (x − 69), 2 (y − 77)) and the one
// to the right and below. The block at (64, 64) ends at pixel 117; the block
// to its east, never stored, starts at 118.
class MinimapDrawDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
        m_minimap.init();
    }

    void TearDown() override
    {
        m_minimap.terminate();
        m_screen.reset();
        DrawPoolManagerFixture::TearDown();
    }

    void store(int x, int y, uint8_t z, uint8_t color) { m_minimap.updateTile({x, y, z}, MinimapTile{1, color, 10}); }

    void drawAround(uint8_t z)
    {
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
            m_minimap.draw(Rect(0, 0, kScreen.width(), kScreen.height()), Position(100, 100, z), 2.0f, Color::red);
        });
        m_screen->draw();
    }

    static Point pixelOf(int x, int y) { return {(x - 69) * 2, (y - 77) * 2}; }
    Rgb at(int x, int y) const
    {
        const Point p = pixelOf(x, y);
        return m_screen->at(p.x + 1, p.y + 1);
    }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    Minimap m_minimap;
};

} // namespace

TEST_F(MinimapDrawDisplayTest, BlocksAreDrawnSquareBySquare)
{
    store(70, 78, 8, 215);
    store(72, 78, 8, 216);
    store(73, 78, 8, 1);
    store(69, 77, 8, 0);
    drawAround(8);
    EXPECT_EQ(at(70, 78), kWhite);
    EXPECT_EQ(at(71, 78), kBlack) << "an unknown square below the surface";
    EXPECT_EQ(at(72, 78), kRed) << "a transparent colour shows the fill";
    EXPECT_EQ(at(73, 78), kDarkBlue);
    EXPECT_EQ(m_screen->at(0, 0), kBlack);
    // Square (70, 78) covers pixels 2 and 3 each way.
    EXPECT_EQ(m_screen->at(1, 2), kBlack);
    EXPECT_EQ(m_screen->at(2, 2), kWhite);
    EXPECT_EQ(m_screen->at(3, 3), kWhite);
    EXPECT_EQ(m_screen->at(4, 2), kBlack);
    EXPECT_EQ(m_screen->at(2, 4), kBlack);
    EXPECT_EQ(m_screen->at(117, 10), kBlack) << "the block's last column";
    EXPECT_EQ(m_screen->at(118, 10), kRed) << "no block east of it";
}

TEST_F(MinimapDrawDisplayTest, TheSurfaceShowsWater)
{
    store(70, 78, 7, 215);
    drawAround(7);
    EXPECT_EQ(at(70, 78), kWhite);
    EXPECT_EQ(at(71, 78), kWater) << "unknown squares";
    EXPECT_EQ(m_screen->at(120, 10), kWater) << "the fill, whatever colour was given";
}

TEST_F(MinimapDrawDisplayTest, ABlockWithoutColoursShowsTheFill)
{
    m_minimap.updateTile({70, 78, 9}, nullptr);
    ASSERT_EQ(m_minimap.getBlockCount(9), 1u);
    drawAround(9);
    EXPECT_EQ(at(70, 78), kRed);
    EXPECT_EQ(at(71, 78), kRed);
    EXPECT_EQ(m_minimap.getBlock({70, 78, 9})->getTexture(), nullptr);
}
