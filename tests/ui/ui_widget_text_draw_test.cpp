// One line of coloured text with a listened word, drawn by a widget through
// the real foreground pool and read back: each colour run tints its glyphs,
// the base run keeps the widget colour and the word's underline is dotted.
// Needs the display.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "graphics/draw_pool_manager.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/glyph_grid_font.h"
#include "graphics/texture_manager.h"
#include "ui/ui_widget.h"

namespace {

using drawpooltest::near;
using drawpooltest::Rgb;

// The glyph's own colour times the run colour.
Rgb tinted(char glyph, const Color& color)
{
    const Color own = fonttest::glyphColor(uint8_t(glyph));
    return {int(own.r() * color.rF() + 0.5f), int(own.g() * color.gF() + 0.5f), int(own.b() * color.bF() + 0.5f)};
}

class WidgetTextDisplayTest : public drawpooltest::DrawPoolManagerFixture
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
        g_fonts.setDefaultWidgetFont(m_font);
    }

    void TearDown() override
    {
        g_fonts.clearFonts();
        m_font.reset();
        g_textures.clearCache();
        DrawPoolManagerFixture::TearDown();
    }

    static constexpr Size kScreenSize{64, 32};

    // A widget at (4, 4) whose text runs from its top left in white.
    static UIWidgetPtr whiteTextWidget()
    {
        const auto widget = std::make_shared<UIWidget>();
        widget->setRect(Rect(4, 4, 56, 20));
        widget->setTextAlign(Fw::AlignTopLeft);
        widget->setColor(Color::white);
        return widget;
    }

    BitmapFontPtr m_font;
};

TEST_F(WidgetTextDisplayTest, ColourRunsTintTheirGlyphsAndTheWordIsUnderlined)
{
    drawpooltest::Screen screen(kScreenSize);
    g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreenSize);
    const auto widget = whiteTextWidget();
    widget->setColoredText("{A, #0000ff}{B, #ff0000}[text-event]C[/text-event]");
    widget->setEventListener(EVENT_TEXT_CLICK);
    g_drawPool.preDraw(DrawPoolType::Foreground, [&] { widget->draw(widget->getRect(), DrawPoolType::Foreground); });
    screen.draw();

    std::vector<Point> positions;
    m_font->calculateGlyphsPositions("ABC", Fw::AlignTopLeft, positions);
    const auto glyphPixel = [&](size_t i) { return screen.at(4 + positions[i].x, 4 + positions[i].y + 2); };
    EXPECT_TRUE(near(glyphPixel(0), tinted('A', Color::blue)));
    EXPECT_TRUE(near(glyphPixel(1), tinted('B', Color::red)));
    EXPECT_TRUE(near(glyphPixel(2), tinted('C', Color::white)));

    ASSERT_EQ(widget->getTextWordRects().size(), 1u);
    const Rect word = widget->getTextWordRects()[0].rect;
    EXPECT_EQ(word.left(), 4 + positions[2].x);
    // The dashes cover the word's two bottom rows in the widget colour, two
    // pixels on and two off; nothing is drawn below them.
    const int row = word.bottom();
    EXPECT_TRUE(near(screen.at(word.left(), row), {255, 255, 255}));
    EXPECT_TRUE(near(screen.at(word.left() + 1, row - 1), {255, 255, 255}));
    EXPECT_TRUE(near(screen.at(word.left() + 2, row), tinted('C', Color::white)));
    EXPECT_TRUE(near(screen.at(word.left(), row + 1), {0, 0, 0}));

    // A draw in a moved rectangle moves the word with it.
    widget->setRect(widget->getRect().translated(0, 6));
    g_drawPool.preDraw(DrawPoolType::Foreground, [&] { widget->draw(widget->getRect(), DrawPoolType::Foreground); });
    screen.draw();
    ASSERT_EQ(widget->getTextWordRects().size(), 1u);
    EXPECT_EQ(widget->getTextWordRects()[0].rect, word.translated(0, 6));
    EXPECT_TRUE(near(screen.at(word.left(), row + 6), {255, 255, 255}));
}

// Styles and scripts set the font scale: one whose division takes the text
// rectangle out of the int range, or that is no number, draws no glyph.
TEST_F(WidgetTextDisplayTest, AScaleThatTakesTheTextOutOfRangeDrawsNoGlyph)
{
    drawpooltest::Screen screen(kScreenSize);
    g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreenSize);
    const auto widget = whiteTextWidget();
    widget->setText("A");
    std::vector<Point> positions;
    m_font->calculateGlyphsPositions("A", Fw::AlignTopLeft, positions);
    const auto drawAt = [&](float scale) {
        widget->setFontScale(scale);
        g_drawPool.preDraw(DrawPoolType::Foreground,
                           [&] { widget->draw(widget->getRect(), DrawPoolType::Foreground); });
        screen.draw();
        return screen.at(4 + positions[0].x, 4 + positions[0].y + 2);
    };
    ASSERT_TRUE(near(drawAt(1.0f), tinted('A', Color::white)));
    for (const float scale : {0.0f, std::numeric_limits<float>::quiet_NaN(), 1e-30f, -1e-30f}) {
        SCOPED_TRACE(scale);
        drawAt(scale);
        for (int y = 0; y < kScreenSize.height(); ++y)
            for (int x = 0; x < kScreenSize.width(); ++x)
                ASSERT_TRUE(near(screen.at(x, y), {0, 0, 0})) << x << ", " << y;
    }
    EXPECT_TRUE(near(drawAt(1.0f), tinted('A', Color::white))) << "the text comes back at scale 1";
}

} // namespace
