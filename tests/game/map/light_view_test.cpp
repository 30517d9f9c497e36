// The light map without a display: the colour cube, the strength of a
// source over the tiles around it, how sources combine with each other and
// with the ambient colour, shades, and which sources are taken.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/assets/thing_type.h"
#include "game/map/light_view.h"

namespace {

using Rgb = std::array<uint8_t, 3>;
using Source = LightView::LightSource;

// Edge of a tile in pixels. The fixture's view of 8 by 6 tiles is therefore 256 by 192 pixels, the
// size the draw calls pass.
constexpr uint16_t kTile = 32;
// A light colour byte is 36 * red + 6 * green + blue, with steps 0 to 5 worth 51 each. 215 is 180
// + 30 + 5, the top step in all three channels; 180 is 5 * 36, red alone.
constexpr uint8_t kWhite = 215;
constexpr uint8_t kRed = 180;
// The centre of the tile at column x, row y.
Point centreOf(int x, int y)
{
    return {x * kTile + kTile / 2, y * kTile + kTile / 2};
}

TEST(LightViewColorTest, ColourBytesIndexTheCube)
{
    struct Case
    {
        uint8_t byte;
        Color color;
    };
    // Byte 0 and the bytes from 216 up give alpha, not a wrapped colour. 86 is 2 * 36 + 2 * 6 + 2,
    // so each channel is 2 * 51 = 102.
    const std::vector<Case> cases = {
        {0, Color::alpha},          {1, Color(0, 0, 51)},     {6, Color(0, 51, 0)},
        {36, Color(51, 0, 0)},      {kRed, Color(255, 0, 0)}, {kWhite, Color(255, 255, 255)},
        {86, Color(102, 102, 102)}, {216, Color::alpha},      {255, Color::alpha},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightView::colorFromByte(c.byte).rgba(), c.color.rgba()) << int(c.byte);
}

struct ShadeCase
{
    const char* name;
    Color ambient;
    std::vector<Source> sources;
    Point tile;
    Rgb expected;
};

TEST(LightViewShadeTest, SourcesLightTheTilesAroundThem)
{
    const Color black(0, 0, 0);
    // For these lights the strength is (intensity - distance in tiles) / 5, never below 0.
    // Intensity 5 three tiles away gives 2 / 5 of 255 = 102; intensity 1 gives 1 / 5 = 51 on its
    // own tile and nothing next door. The distance is a straight line: four columns and four rows
    // are about 5.7 tiles, out of reach.
    const std::vector<ShadeCase> cases = {
        {"full strength on its own tile", black, {{5, kWhite, centreOf(4, 4)}}, {4, 4}, {255, 255, 255}},
        {"0.4 three tiles away", black, {{5, kWhite, centreOf(4, 4)}}, {7, 4}, {102, 102, 102}},
        {"0.2 four tiles away", black, {{5, kWhite, centreOf(4, 4)}}, {4, 8}, {51, 51, 51}},
        {"nothing five tiles away", black, {{5, kWhite, centreOf(4, 4)}}, {9, 4}, {0, 0, 0}},
        {"nothing diagonally out of reach", black, {{5, kWhite, centreOf(4, 4)}}, {8, 8}, {0, 0, 0}},
        {"a weak light on its tile", black, {{1, kWhite, centreOf(2, 2)}}, {2, 2}, {51, 51, 51}},
        {"a weak light next door", black, {{1, kWhite, centreOf(2, 2)}}, {3, 2}, {0, 0, 0}},
        {"the colour of the light", black, {{5, kRed, centreOf(1, 1)}}, {1, 1}, {255, 0, 0}},
        {"colour 0 adds nothing", black, {{5, 0, centreOf(1, 1)}}, {1, 1}, {0, 0, 0}},
        {"colours beyond the cube add nothing", black, {{5, 216, centreOf(1, 1)}}, {1, 1}, {0, 0, 0}},
        {"the ambient colour is the floor", Color(100, 90, 80), {{5, kWhite, centreOf(4, 4)}}, {8, 4}, {100, 90, 80}},
        {"lights combine by the larger, never the sum",
         black,
         {{5, kWhite, centreOf(1, 4)}, {5, kWhite, centreOf(7, 4)}},
         {4, 4},
         {102, 102, 102}},
        {"per channel", black, {{5, kRed, centreOf(4, 4)}, {5, 1, centreOf(4, 4)}}, {4, 4}, {255, 0, 51}},
    };
    for (const ShadeCase& c : cases) {
        // The 0 is the index of the first source the tile may see, so the whole list counts here.
        EXPECT_EQ(LightView::shadeTile(c.ambient, c.sources, 0, c.tile.x, c.tile.y, kTile), c.expected) << c.name;
    }
}

TEST(LightViewShadeTest, AShadedTileSeesOnlyLaterSources)
{
    const std::vector<Source> sources = {{5, kRed, centreOf(0, 0)}, {5, 1, centreOf(0, 0)}};
    const Color black(0, 0, 0);
    // Starting at index 1 skips the red source; colour 1 is one step of blue, 51.
    EXPECT_EQ(LightView::shadeTile(black, sources, 1, 0, 0, kTile), (Rgb{0, 0, 51}));
    // An index equal to the number of sources is valid and leaves only the ambient colour.
    EXPECT_EQ(LightView::shadeTile(black, sources, 2, 0, 0, kTile), (Rgb{0, 0, 0}));
}

class LightViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The texel helper relies on this width of 8.
        m_view.resize({8, 6}, kTile);
        m_view.setDark(true);
        m_view.setGlobalLight(Color(10, 10, 10));
    }

    Rgb texel(int x, int y)
    {
        const std::vector<uint8_t> pixels = m_view.getFinishedPixels();
        // Pixels are stored row by row, four bytes each: tile (2, 2) starts at (2 * 8 + 2) * 4 =
        // 72. The fourth byte is the alpha, expected opaque everywhere.
        const size_t i = (size_t(y) * 8 + size_t(x)) * 4;
        EXPECT_EQ(pixels.at(i + 3), 255);
        return {pixels.at(i), pixels.at(i + 1), pixels.at(i + 2)};
    }

    LightView m_view;
};

TEST_F(LightViewTest, OnlyADarkFrameTakesSources)
{
    m_view.setDark(false);
    m_view.addLightSource(centreOf(1, 1), Light{5, kWhite});
    EXPECT_TRUE(m_view.getSources().empty());
    m_view.setDark(true);
    m_view.addLightSource(centreOf(1, 1), Light{0, kWhite});
    EXPECT_TRUE(m_view.getSources().empty()) << "intensity 0 is no light";
    m_view.draw(Rect(0, 0, 256, 192), Rect(0, 0, 256, 192));
    EXPECT_EQ(texel(1, 1), (Rgb{10, 10, 10}));
}

TEST_F(LightViewTest, RepeatedSourcesMerge)
{
    m_view.addLightSource(centreOf(1, 1), Light{2, kWhite});
    m_view.addLightSource(centreOf(1, 1), Light{4, kWhite});
    m_view.addLightSource(centreOf(1, 1), Light{3, kWhite});
    // The merged source keeps the largest intensity whatever the order: 2 rises to 4, and the
    // later 3 does not lower it.
    ASSERT_EQ(m_view.getSources().size(), 1u);
    EXPECT_EQ(m_view.getSources()[0].intensity, 4);
    m_view.addLightSource(centreOf(1, 1), Light{3, kRed});
    EXPECT_EQ(m_view.getSources().size(), 2u) << "another colour is another source";
}

TEST_F(LightViewTest, ShadesHideEarlierSources)
{
    m_view.addLightSource(centreOf(2, 2), Light{5, kWhite});
    // The order of calls matters: a shade hides the sources added before it from its tile, while
    // the red one added afterwards still reaches it.
    m_view.resetShade(centreOf(2, 2));
    m_view.resetShade(Point(-5, 10));
    // This is column 8, row 0; without a range check its index 0 * 8 + 8 would be that of tile (0,
    // 1). Likewise -5 / 32 truncates to column 0, which would shade tile (0, 0).
    m_view.resetShade(Point(8 * kTile + 1, 0));
    m_view.resetShade(Point(0, 6 * kTile + 1));
    m_view.addLightSource(centreOf(3, 2), Light{5, kRed});
    m_view.draw(Rect(0, 0, 256, 192), Rect(0, 0, 256, 192));
    EXPECT_EQ(texel(2, 2), (Rgb{204, 10, 10})) << "the shaded tile sees only the later red light";
    EXPECT_EQ(texel(3, 2), (Rgb{255, 204, 204})) << "the red light and the white one, 0.8 of it";
    // Points off the map shade nothing, not even the tile their row and
    // column would name by wrapping.
    EXPECT_EQ(texel(0, 0), (Rgb{110, 110, 110}));
    // The white light is sqrt(5) = 2.24 tiles away: (5 - 2.24) / 5 of 255 is 140.9, cut to 140.
    // Were this tile shaded, only the weaker red light would remain and green and blue would fall
    // to the ambient 10.
    EXPECT_EQ(texel(0, 1), (Rgb{140, 140, 140}));

    m_view.clear();
    EXPECT_TRUE(m_view.getSources().empty());
    m_view.draw(Rect(0, 0, 256, 192), Rect(0, 0, 256, 192));
    EXPECT_EQ(texel(2, 2), (Rgb{10, 10, 10}));
}

TEST_F(LightViewTest, ResizingDropsTheSourcesOnlyWhenTheSizeChanges)
{
    m_view.addLightSource(centreOf(1, 1), Light{5, kWhite});
    m_view.resize({8, 6}, kTile);
    EXPECT_EQ(m_view.getSources().size(), 1u);
    // The tile size counts as part of the size: the same 8 by 6 tiles at 16 pixels still drop the
    // sources.
    m_view.resize({8, 6}, 16);
    EXPECT_TRUE(m_view.getSources().empty());
    m_view.addLightSource(centreOf(1, 1), Light{5, kWhite});
    m_view.resize({10, 6}, 16);
    EXPECT_TRUE(m_view.getSources().empty());
    // One shade per tile, 10 * 6 = 60, and four bytes per tile in the pixels, 240. Both must
    // follow the new size.
    EXPECT_EQ(m_view.getShades().size(), 60u);
    EXPECT_EQ(m_view.getFinishedPixels().size(), 240u);
}

} // namespace
