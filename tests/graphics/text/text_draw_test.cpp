// Text drawn through the draw pools under Xvfb: glyph pixels read back where
// the layout put them, glyph quads moved into the font texture's atlas
// region, and cached text that rebuilds its quads only when it must.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/coords_buffer.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/text/cached_text.h"
#include "graphics/text/glyph_grid_font.h"

namespace {

using drawpooltest::near;
using drawpooltest::Rgb;
using drawpooltest::rgbOf;
using drawpooltest::Screen;
using fonttest::cellX;
using fonttest::cellY;
using fonttest::glyphColor;
using fonttest::kGlyphHeight;

constexpr int kScreenWidth = 64;
constexpr int kScreenHeight = 32;
const Rgb kBackground{0, 0, 0};

std::vector<float> floatsOf(const VertexArray& array)
{
    return {array.vertices(), array.vertices() + array.getFloatCount()};
}

// The draw pools with a foreground atlas that the 128 x 140 glyph grid fits
// in, the grid mounted, and a font read from it with a glyph spacing of 1.
class TextDisplayFixture : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        g_drawPool.terminate();
        useAtlasSettings("foregroundAtlasSize=512\n");
        g_drawPool.init();
        fonttest::writeGlyphGrid(m_dir.path());
        m_font = fonttest::loadFont(fonttest::spacedKeys(1));
        ASSERT_TRUE(m_font->getTexture());
        m_screen.emplace(Size(kScreenWidth, kScreenHeight));
        pool().setFramebuffer(Size(kScreenWidth, kScreenHeight));
    }

    void TearDown() override
    {
        m_screen.reset();
        m_font.reset();
        g_textures.clearCache();
        DrawPoolManagerFixture::TearDown();
    }

    static DrawPool& pool() { return *g_drawPool.get(DrawPoolType::Foreground); }

    template<typename Build>
    void build(Build&& queue)
    {
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] { queue(); });
    }

    // Draws a frame that places a small texture and then the font texture in
    // the atlas, so the font's region does not start at the layer's corner.
    void placeFontInAtlas()
    {
        const TexturePtr first = drawpooltest::patternTexture(16, 16);
        build([&] {
            g_drawPool.addTexturedPos(first, 40, 20);
            m_font->drawText("A", Rect(0, 0, 8, 8), Color::white, Fw::AlignTopLeft);
        });
        m_screen->draw();
        const AtlasRegion* region = m_font->getTexture()->getAtlasRegion(Fw::ForegroundAtlas);
        ASSERT_NE(region, nullptr) << "placed by the first draw";
        ASSERT_GT(region->x + region->y, 0);
    }

    // The glyph's cell, in the atlas layer once the texture is placed there.
    Rect cellOf(char glyph, int width, const AtlasRegion* region = nullptr) const
    {
        Rect cell(cellX(uint8_t(glyph)), cellY(uint8_t(glyph)), width, kGlyphHeight);
        if (region)
            cell.translate(region->x, region->y);
        return cell;
    }

    BitmapFontPtr m_font;
    std::optional<Screen> m_screen;
};

using DrawTextDisplayTest = TextDisplayFixture;

// "ABE" is 2 + 1 + 3 + 1 + 6 = 13 pixels wide and 8 high; centred in a
// rectangle at (3, 5) of 58 x 20 it starts at (3 + 22, 5 + 6).
TEST_F(DrawTextDisplayTest, GlyphPixelsLandWhereTheLayoutPutsThem)
{
    build([&] { m_font->drawText("ABE", Rect(3, 5, 58, 20), Color::white, Fw::AlignCenter); });
    m_screen->draw();

    struct Span
    {
        int left;
        int right;
        char glyph;
    };
    const Span spans[] = {{25, 26, 'A'}, {28, 30, 'B'}, {32, 37, 'E'}};
    for (int x = 20; x < 44; ++x) {
        Rgb expected = kBackground;
        for (const Span& span : spans)
            if (x >= span.left && x <= span.right)
                expected = rgbOf(glyphColor(uint8_t(span.glyph)));
        for (int y : {11, 14, 18})
            EXPECT_TRUE(near(m_screen->at(x, y), expected, 1)) << "x " << x << " y " << y;
        EXPECT_TRUE(near(m_screen->at(x, 10), kBackground, 1)) << "above the line, x " << x;
        EXPECT_TRUE(near(m_screen->at(x, 19), kBackground, 1)) << "below the line, x " << x;
    }
}

// From a point the text runs to the right edge of the screen, where it is cut.
TEST_F(DrawTextDisplayTest, TextFromAPointIsCutAtTheScreenEdge)
{
    m_screen->draw(); // the painter learns the screen's resolution
    build([&] { m_font->drawText("AB", Point(kScreenWidth - 4, 2), Color::white); });
    m_screen->draw();
    EXPECT_TRUE(near(m_screen->at(kScreenWidth - 4, 5), rgbOf(glyphColor('A')), 1));
    EXPECT_TRUE(near(m_screen->at(kScreenWidth - 3, 5), rgbOf(glyphColor('A')), 1));
    EXPECT_TRUE(near(m_screen->at(kScreenWidth - 2, 5), kBackground, 1)) << "the spacing";
    EXPECT_TRUE(near(m_screen->at(kScreenWidth - 1, 5), rgbOf(glyphColor('B')), 1));
}

TEST_F(DrawTextDisplayTest, AnInvalidRectangleQueuesNothing)
{
    size_t objects = 1;
    build([&] {
        Rect inverted;
        inverted.setCoords(10, 0, 9, 20);
        m_font->drawText("AB", inverted, Color::white, Fw::AlignTopLeft);
        objects = pool().getObjects(DrawOrder::First).size();
    });
    EXPECT_EQ(objects, 0u);
}

// Once the font texture sits in the atlas, the quads take their texels from
// the glyph cells moved by the region's place in the layer.
TEST_F(DrawTextDisplayTest, QuadsOfAPlacedFontPointIntoItsAtlasRegion)
{
    placeFontInAtlas();

    std::vector<Point> positions;
    Size box;
    m_font->calculateGlyphsPositions("AB", Fw::AlignTopLeft, positions, &box);
    auto coords = std::make_shared<CoordsBuffer>();
    const AtlasRegion* region = nullptr;
    build([&] {
        region = m_font->getAtlasRegion();
        m_font->fillTextCoords(coords, "AB", box, Fw::AlignTopLeft, Rect(4, 4, 40, 20), positions);
    });
    ASSERT_NE(region, nullptr);
    CoordsBuffer expected;
    expected.addRect(Rect(4, 4, 2, kGlyphHeight), cellOf('A', 2, region));
    expected.addRect(Rect(7, 4, 3, kGlyphHeight), cellOf('B', 3, region));
    EXPECT_EQ(floatsOf(coords->getVertexArray()), floatsOf(expected.getVertexArray()));
    EXPECT_EQ(floatsOf(coords->getTextureCoordArray()), floatsOf(expected.getTextureCoordArray()));

    // Without a pool selected there is no region: plain texture coordinates.
    resetSelectedPool();
    m_font->fillTextCoords(coords, "A", box, Fw::AlignTopLeft, Rect(4, 4, 40, 20), positions);
    CoordsBuffer plain;
    plain.addRect(Rect(4, 4, 2, kGlyphHeight), cellOf('A', 2));
    EXPECT_EQ(floatsOf(coords->getTextureCoordArray()), floatsOf(plain.getTextureCoordArray()));
}

class CachedTextDisplayTest : public TextDisplayFixture
{
protected:
    void SetUp() override
    {
        TextDisplayFixture::SetUp();
        m_text.setFont(m_font);
        m_text.setText("AB");
    }

    // Draws the text in a frame of its own; returns the objects queued.
    size_t drawAt(const Rect& rect, const Color& color = Color::white)
    {
        size_t objects = 0;
        build([&] {
            m_text.draw(rect, color);
            objects = pool().getObjects(DrawOrder::First).size();
        });
        return objects;
    }

    size_t quads() const { return m_text.getCoordsBuffer()->getVertexCount() / 6; }

    // Empties the quads, so that only a rebuild fills them again.
    void markQuads() { m_text.getCoordsBuffer()->clear(); }

    static constexpr Rect kRect{0, 0, 40, 20};
    CachedText m_text;
};

TEST_F(CachedTextDisplayTest, QuadsAreBuiltOncePerRectangle)
{
    EXPECT_EQ(drawAt(kRect), 1u);
    EXPECT_EQ(quads(), 2u);
    const float firstX = m_text.getCoordsBuffer()->getVertexArray().vertices()[0];

    markQuads();
    drawAt(kRect, Color::red);
    EXPECT_EQ(quads(), 0u) << "same rectangle, another colour: no rebuild";

    drawAt(kRect.translated(1, 0));
    ASSERT_EQ(quads(), 2u) << "moved by a pixel: rebuilt";
    EXPECT_EQ(m_text.getCoordsBuffer()->getVertexArray().vertices()[0], firstX + 1);
}

TEST_F(CachedTextDisplayTest, OnlyRealChangesLayTheTextOutAgain)
{
    drawAt(kRect);
    markQuads();
    m_text.setText("AB");
    m_text.setFont(m_font);
    m_text.setAlign(Fw::AlignCenter);
    drawAt(kRect);
    EXPECT_EQ(quads(), 0u) << "the same text, font and alignment keep the quads";

    m_text.setText("ABC");
    drawAt(kRect);
    EXPECT_EQ(quads(), 3u);
    EXPECT_EQ(m_text.getTextSize(), Size(2 + 1 + 3 + 1 + 4, kGlyphHeight));

    markQuads();
    m_text.setAlign(Fw::AlignTopLeft);
    drawAt(kRect);
    ASSERT_EQ(quads(), 3u);
    EXPECT_EQ(m_text.getCoordsBuffer()->getVertexArray().vertices()[1], 0.0f) << "top-aligned";

    markQuads();
    m_text.update();
    drawAt(kRect);
    EXPECT_EQ(quads(), 3u) << "update always rebuilds";
}

TEST_F(CachedTextDisplayTest, TextSetBeforeTheFontIsLaidOutWhenTheFontComes)
{
    CachedText text;
    EXPECT_EQ(text.getAlign(), Fw::AlignCenter);
    text.setText("AB");
    EXPECT_EQ(text.getTextSize(), Size(-1, -1));
    text.setFont(m_font);
    EXPECT_EQ(text.getTextSize(), Size(2 + 1 + 3, kGlyphHeight));

    text.setFont(nullptr);
    EXPECT_EQ(text.getText(), "AB") << "the text stays without a font";
    EXPECT_EQ(text.getTextSize(), Size(2 + 1 + 3, kGlyphHeight));
    size_t objects = 1;
    build([&] {
        text.draw(kRect, Color::white);
        objects = pool().getObjects(DrawOrder::First).size();
    });
    EXPECT_EQ(objects, 0u) << "nothing drawn without a font";
}

// A changed text drawn at an invalid rectangle must not show the old quads:
// the invalid rectangle that marks stale quads is no match for itself.
TEST_F(CachedTextDisplayTest, AChangeIsNeverDrawnWithTheOldQuads)
{
    drawAt(kRect);
    ASSERT_EQ(quads(), 2u);
    m_text.setText("E");
    EXPECT_EQ(drawAt(Rect()), 0u);
    EXPECT_EQ(quads(), 0u);
}

TEST_F(CachedTextDisplayTest, PlacingTheFontInTheAtlasBetweenDrawsRebuildsTheQuads)
{
    const Rect rect(0, 0, 6, kGlyphHeight);
    m_text.setAlign(Fw::AlignTopLeft);
    drawAt(rect);
    CoordsBuffer plain;
    plain.addRect(Rect(0, 0, 2, kGlyphHeight), cellOf('A', 2));
    plain.addRect(Rect(3, 0, 3, kGlyphHeight), cellOf('B', 3));
    EXPECT_EQ(floatsOf(m_text.getCoordsBuffer()->getTextureCoordArray()), floatsOf(plain.getTextureCoordArray()));

    placeFontInAtlas();
    const AtlasRegion* region = m_font->getTexture()->getAtlasRegion(Fw::ForegroundAtlas);
    drawAt(rect);
    CoordsBuffer placed;
    placed.addRect(Rect(0, 0, 2, kGlyphHeight), cellOf('A', 2, region));
    placed.addRect(Rect(3, 0, 3, kGlyphHeight), cellOf('B', 3, region));
    EXPECT_EQ(floatsOf(m_text.getCoordsBuffer()->getTextureCoordArray()), floatsOf(placed.getTextureCoordArray()));

    m_screen->draw();
    EXPECT_TRUE(near(m_screen->at(0, 4), rgbOf(glyphColor('A')), 1)) << "drawn from the atlas layer";
    EXPECT_TRUE(near(m_screen->at(4, 4), rgbOf(glyphColor('B')), 1));
}

} // namespace
