// Bitmap fonts read from description files over glyph pictures that the
// tests write pixel by pixel (encoded by libpng): widths measured from the
// picture, the special glyphs, the grid's rectangles and the files refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cvml/cvml_document.h"
#include "graphics/image_test_support.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/text/font_test_support.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 12;
constexpr int kHeight = 10; // "height": less than the cell's height
constexpr int kColumns = 4;

// A transparent picture of columns x rows cells; dots are opaque white.
class GlyphGrid
{
public:
    GlyphGrid(int columns, int rows) :
        m_width(columns * kCellWidth), m_height(rows * kCellHeight), m_columns(columns),
        m_rgba(size_t(m_width) * size_t(m_height) * 4, 0)
    {
    }

    // A dot at (x, y) of cell k (the cell of glyph firstGlyph + k).
    GlyphGrid& dot(int cell, int x, int y)
    {
        const int px = (cell % m_columns) * kCellWidth + x;
        const int py = (cell / m_columns) * kCellHeight + y;
        uint8_t* pixel = &m_rgba[(size_t(py) * size_t(m_width) + size_t(px)) * 4];
        pixel[0] = pixel[1] = pixel[2] = pixel[3] = 255;
        return *this;
    }

    std::string png() const { return imagetest::encodeRgba(m_width, m_height, m_rgba); }

private:
    int m_width;
    int m_height;
    int m_columns;
    std::vector<uint8_t> m_rgba;
};

class BitmapFontLoadTest : public fonttest::FontDirTest
{
protected:
    // fonts/<name>.cvfont over fonts/<name>.png, with the keys added to the
    // required ones; the texture is named relative to the font file.
    BitmapFontPtr load(const std::string& keys, const GlyphGrid& grid, const std::string& name = "grid")
    {
        writeFile("fonts/" + name + ".png", grid.png());
        writeFile("fonts/" + name + ".cvfont", "Font\n  name: " + name + "\n  texture: " + name +
                                                   "\n  height: " + std::to_string(kHeight) +
                                                   "\n  glyph-size: " + std::to_string(kCellWidth) + " " +
                                                   std::to_string(kCellHeight) + "\n" + keys);
        const auto document = CVMLDocument::parse("/fonts/" + name + ".cvfont");
        auto font = std::make_shared<BitmapFont>(name);
        font->load(document->at("Font"));
        return font;
    }

    // A grid with a cell for each glyph from 32 to 255.
    static GlyphGrid fullGrid() { return GlyphGrid(kColumns, (256 - 32 + kColumns - 1) / kColumns); }
};

TEST_F(BitmapFontLoadTest, WidthsAreMeasuredFromTheRightMostOpaqueColumnOfTheCell)
{
    GlyphGrid grid = fullGrid();
    // Cells are numbered from the first glyph, 32.
    grid.dot('A' - 32, 0, 0);                        // only the first column: 1 pixel
    grid.dot('B' - 32, 4, 5);                        // 5 columns, the transparent left ones kept
    grid.dot('C' - 32, kCellWidth - 1, kHeight - 1); // last column, last scanned row
    grid.dot('D' - 32, 6, kHeight);                  // below "height": not scanned
    grid.dot('E' - 32, 2, 0).dot('E' - 32, 5, 9);    // the right-most of two
    const BitmapFontPtr font = load("", grid);

    const struct
    {
        char glyph;
        int width;
    } cases[] = {
        {'A', 1}, {'B', 5}, {'C', kCellWidth}, {'D', kCellWidth}, {'E', 6}, {'F', kCellWidth} /* empty cell */,
    };
    for (const auto& c : cases) {
        const int g = uint8_t(c.glyph);
        EXPECT_EQ(font->getGlyphsSize()[g], Size(c.width, kHeight)) << c.glyph;
        EXPECT_EQ(font->getGlyphsAdvance()[g], c.width) << c.glyph;
        EXPECT_EQ(font->getGlyphsOffset()[g], Point(0, 0)) << c.glyph;
    }
}

TEST_F(BitmapFontLoadTest, RectanglesStepByTheCellButAreAsHighAsTheFontHeight)
{
    GlyphGrid grid = fullGrid();
    grid.dot(kColumns + 1, 2, 3); // glyph 32 + 5, second row, second column
    const BitmapFontPtr font = load("", grid);

    EXPECT_EQ(font->getGlyphHeight(), kHeight);
    EXPECT_EQ(font->getFirstGlyph(), 32);
    EXPECT_EQ(font->getGlyphsTextureCoords()[32 + kColumns + 1], Rect(kCellWidth, kCellHeight, 3, kHeight));
    EXPECT_EQ(font->getGlyphsTextureCoords()[255],
              Rect(((255 - 32) % kColumns) * kCellWidth, ((255 - 32) / kColumns) * kCellHeight, kCellWidth, kHeight));
    ASSERT_NE(font->getTexture(), nullptr);
    EXPECT_FALSE(font->getTexture()->isSmooth());
    EXPECT_EQ(font->getTexture()->getId(), 0u) << "the texture is created at its first draw";
}

TEST_F(BitmapFontLoadTest, TheSpaceTakesTheCellWidthUnlessGivenOne)
{
    const BitmapFontPtr plain = load("", fullGrid(), "plain");
    EXPECT_EQ(plain->getGlyphsSize()[' '], Size(kCellWidth, kHeight));
    EXPECT_EQ(plain->getGlyphsAdvance()[' '], kCellWidth);

    const BitmapFontPtr given = load("  space-width: 3\n", fullGrid(), "given");
    EXPECT_EQ(given->getGlyphsSize()[' '], Size(3, kHeight));
    EXPECT_EQ(given->getGlyphsAdvance()[' '], 3);
}

TEST_F(BitmapFontLoadTest, FixedGlyphWidthKeepsTheSpecialGlyphs)
{
    GlyphGrid grid = fullGrid();
    grid.dot('A' - 32, 0, 0);
    const BitmapFontPtr font = load("  fixed-glyph-width: 5\n  space-width: 3\n", grid);

    for (int glyph = 33; glyph < 256; ++glyph) {
        const int width = glyph == 127 ? 1 : 5;
        EXPECT_EQ(font->getGlyphsSize()[glyph], Size(width, kHeight)) << glyph;
        EXPECT_EQ(font->getGlyphsAdvance()[glyph], width) << glyph;
        EXPECT_EQ(font->getGlyphsTextureCoords()[glyph].width(), width) << glyph;
    }
    EXPECT_EQ(font->getGlyphsSize()[' '], Size(3, kHeight));
    // The line feed lies below the first glyph: a size but no rectangle.
    EXPECT_EQ(font->getGlyphsSize()['\n'], Size(1, kHeight));
    EXPECT_FALSE(font->getGlyphsTextureCoords()['\n'].isValid());
    EXPECT_EQ(font->getGlyphsAdvance()['\n'], 0);
}

TEST_F(BitmapFontLoadTest, AFirstGlyphAfterTheSpaceLeavesTheSpaceWithoutRectangle)
{
    GlyphGrid grid(kColumns, 60);
    grid.dot(0, 1, 1); // glyph 33
    const BitmapFontPtr font = load("  first-glyph: 33\n  space-width: 4\n  spacing: 1 2\n  y-offset: 3\n", grid);

    EXPECT_EQ(font->getFirstGlyph(), 33);
    EXPECT_EQ(font->getGlyphsSize()[' '].width(), 4);
    EXPECT_FALSE(font->getGlyphsTextureCoords()[' '].isValid());
    EXPECT_EQ(font->getGlyphsAdvance()[' '], 0);
    EXPECT_EQ(font->getGlyphsTextureCoords()[33], Rect(0, 0, 2, kHeight));
    EXPECT_EQ(font->getGlyphSpacing(), Size(1, 2));
    EXPECT_EQ(font->getYOffset(), 3);
    for (int glyph = 0; glyph < 32; ++glyph) {
        EXPECT_FALSE(font->getGlyphsTextureCoords()[glyph].isValid()) << glyph;
        EXPECT_EQ(font->getGlyphsAdvance()[glyph], 0) << glyph;
    }
}

// A picture with fewer rows of cells than the glyphs up to 255 need: the
// glyphs without a cell keep the full cell width, and nothing outside the
// picture is read (the sanitizers would see it).
TEST_F(BitmapFontLoadTest, GlyphsBelowThePictureKeepTheCellWidth)
{
    GlyphGrid grid(kColumns, 2);
    grid.dot(kColumns + 3, 0, kHeight - 1); // the last cell of the picture
    const BitmapFontPtr font = load("", grid);

    EXPECT_EQ(font->getGlyphsSize()[32 + kColumns + 3].width(), 1);
    EXPECT_EQ(font->getGlyphsSize()[32 + 2 * kColumns].width(), kCellWidth);
    EXPECT_EQ(font->getGlyphsSize()[255].width(), kCellWidth);
}

TEST_F(BitmapFontLoadTest, AMissingTextureLeavesTheTablesEmpty)
{
    writeFile("fonts/lost.cvfont", "Font\n  name: lost\n  texture: nowhere\n  height: 10\n  glyph-size: 8 12\n");
    const auto document = CVMLDocument::parse("/fonts/lost.cvfont");
    BitmapFont font("lost");
    font.load(document->at("Font"));
    EXPECT_EQ(font.getTexture(), nullptr);
    EXPECT_EQ(font.getGlyphsSize()['A'], Size(-1, -1));
    EXPECT_FALSE(font.getGlyphsTextureCoords()['A'].isValid());
}

TEST_F(BitmapFontLoadTest, FilesThatCannotFillTheTablesAreRefused)
{
    const struct
    {
        std::string keys;
        std::string error;
    } cases[] = {
        {"first-glyph: -1", "the first glyph -1 of the font is outside 0..255"},
        {"first-glyph: 256", "the first glyph 256 of the font is outside 0..255"},
        {"glyph-size: 0 12", "the glyph size 0x12 of the font is not a positive size"},
        {"glyph-size: 8 0", "the glyph size 8x0 of the font is not a positive size"},
        {"glyph-size: 64 12", "the glyph width 64 of the font is wider than its texture (32 pixels)"},
        {"glyph-size: 8 100000", "the glyph size 8x100000 of the font is larger than 16384 pixels"},
        {"height: 2000000000", "the glyph height 2000000000 of the font is outside 0..16384"},
    };
    writeFile("fonts/bad.png", fullGrid().png());
    for (const auto& c : cases) {
        // The key of the case replaces the default one of the same tag.
        std::string text = "Font\n  name: bad\n  texture: bad\n  height: 10\n  glyph-size: 8 12\n";
        const std::string tag = c.keys.substr(0, c.keys.find(':'));
        if (const size_t at = text.find("  " + tag + ":"); at != std::string::npos)
            text.erase(at, text.find('\n', at) - at + 1);
        text += "  " + c.keys + "\n";
        writeFile("fonts/bad.cvfont", text);
        const auto document = CVMLDocument::parse("/fonts/bad.cvfont");
        BitmapFont font("bad");
        EXPECT_EQ(testsupport::errorOf([&] { font.load(document->at("Font")); }), c.error) << c.keys;
    }
}

TEST_F(BitmapFontLoadTest, AMissingRequiredKeyThrows)
{
    for (const std::string key : {"texture", "height", "glyph-size"}) {
        std::string text = "Font\n  name: bad\n  texture: bad\n  height: 10\n  glyph-size: 8 12\n";
        const size_t at = text.find("  " + key + ":");
        text.erase(at, text.find('\n', at) - at + 1);
        writeFile("fonts/bad.cvfont", text);
        const auto document = CVMLDocument::parse("/fonts/bad.cvfont");
        BitmapFont font("bad");
        EXPECT_NE(testsupport::errorOf([&] { font.load(document->at("Font")); }).find(key), std::string::npos) << key;
    }
}

} // namespace
