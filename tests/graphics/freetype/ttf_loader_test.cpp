// The TrueType loader on Debian's DejaVu faces, with FreeType called
// directly as the oracle: advances, sizes, bearings and the coverage copied
// into the atlas, outlines, names, the file search through the virtual file
// system, and every failure's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/test_support.h"
#include "graphics/freetype/tiny_font.h"
#include "graphics/freetype/ttf_loader.h"
#include "graphics/freetype/ttf_test_support.h"
#include "graphics/image.h"
#include "graphics/image_test_support.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/text/font_test_support.h"
#include "graphics/texture.h"

namespace {

using testsupport::LogWatch;
using ttftest::OracleFace;

// The pixel size that loader and oracle share. The expected font names spell it out as "_14", so a
// change here has to be carried into them.
constexpr int kSize = 14;

// Gives each test a started loader and a font folder that already holds DejaVuSans.ttf; tests add
// further faces with writeFile.
class TTFLoaderTest : public fonttest::FontDirTest
{
protected:
    // A failed assertion here makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override
    {
        FontDirTest::SetUp();
        TTFLoader::init();
        ASSERT_TRUE(TTFLoader::isInitialized());
        writeFile("DejaVuSans.ttf", ttftest::fontBytes(ttftest::kDejaVuSans));
    }

    // Some tests have already terminated the loader when this runs, so it relies on a second
    // terminate() being harmless, which InitAndTerminateAreIdempotent checks.
    void TearDown() override
    {
        TTFLoader::terminate();
        FontDirTest::TearDown();
    }

    // The atlas pixel (r, g, b, a) at x, y.
    static const uint8_t* pixel(const Image& atlas, int x, int y)
    {
        // Four bytes a pixel, rows from the top without padding: in an atlas 256 wide, (3, 2)
        // starts at byte (2 * 256 + 3) * 4 = 2060. Nothing is range-checked, so callers keep x and
        // y inside the atlas.
        return atlas.getPixelData() + (size_t(y) * size_t(atlas.getWidth()) + size_t(x)) * 4;
    }
};

// Compares the loader glyph by glyph with FreeType at the same size, down to the single pixel. The
// oracle has one glyph slot that each load overwrites, so whatever is needed from a glyph is read
// before the next oracle call.
TEST_F(TTFLoaderTest, GlyphsTakeFreeTypesMetricsAndCoverage)
{
    const TTFLoader::Atlas atlas = TTFLoader::loadAtlas("DejaVuSans.ttf", kSize, 0, Color::black);
    ASSERT_NE(atlas.font, nullptr);
    ASSERT_NE(atlas.image, nullptr);
    const BitmapFont& font = *atlas.font;
    EXPECT_EQ(font.getName(), "DejaVuSans_14");
    EXPECT_EQ(font.getFirstGlyph(), 32);
    EXPECT_EQ(font.getGlyphSpacing(), Size(0, 0));

    const OracleFace oracle(ttftest::fontBytes(ttftest::kDejaVuSans), kSize);
    // The offset counts down from the top of the line and bitmap_top counts up from the baseline,
    // so their sum is the baseline's row: an offset of 3 with a top of 10 puts it at 13. 'H'
    // supplies the value the other glyphs must match.
    const int baseline = font.getGlyphsOffset()['H'].y + oracle.render('H')->bitmap_top;
    // The space (32) and 127 do not simply follow the face;
    // GlyphBoxesFitTheLineAndTheSpecialGlyphsAreFixed checks them.
    for (int code = 33; code < 256; ++code) {
        if (code == 127)
            continue;
        EXPECT_EQ(font.getGlyphsAdvance()[code], oracle.advance(code)) << code;
        const FT_GlyphSlot slot = oracle.render(code);
        ASSERT_NE(slot, nullptr) << code;
        const FT_Bitmap& bitmap = slot->bitmap;
        // Fatal on a mismatch, because the pixel loops below take their bounds from the bitmap and
        // would read outside the glyph's rectangle.
        ASSERT_EQ(font.getGlyphsSize()[code], Size(int(bitmap.width), int(bitmap.rows))) << code;
        // A glyph without ink has no position or pixels to compare.
        if (bitmap.rows == 0)
            continue;
        EXPECT_EQ(font.getGlyphsOffset()[code].x, slot->bitmap_left) << code;
        // Every glyph stands on one baseline.
        EXPECT_EQ(font.getGlyphsOffset()[code].y + slot->bitmap_top, baseline) << code;
        const Rect rect = font.getGlyphsTextureCoords()[code];
        ASSERT_EQ(rect.size(), Size(int(bitmap.width), int(bitmap.rows))) << code;
        // The atlas is a grid of 16 by 16 equal cells, with each glyph in the top left corner of
        // its own: 'A' (65) sits in column 65 % 16 = 1 and row 65 / 16 = 4.
        EXPECT_EQ(rect.topLeft(),
                  Point((code % 16) * (atlas.image->getWidth() / 16), (code / 16) * (atlas.image->getHeight() / 16)))
            << code;
        for (int row = 0; row < int(bitmap.rows); ++row) {
            for (int column = 0; column < int(bitmap.width); ++column) {
                const uint8_t* p = pixel(*atlas.image, rect.x() + column, rect.y() + row);
                // Rows of a FreeType bitmap lie pitch bytes apart, which may be more than the
                // width.
                const uint8_t coverage = bitmap.buffer[row * bitmap.pitch + column];
                // The colour is white everywhere, even where coverage is 0, and the coverage goes
                // into alpha alone. The assertion is fatal so that one misplaced glyph does not
                // report every pixel it has.
                ASSERT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{255, 255, 255, coverage}))
                    << "glyph " << code << " at " << column << "," << row;
            }
        }
    }
}

TEST_F(TTFLoaderTest, GlyphBoxesFitTheLineAndTheSpecialGlyphsAreFixed)
{
    const BitmapFontPtr font = TTFLoader::load("DejaVuSans.ttf", kSize, 0, Color::black);
    ASSERT_NE(font, nullptr);
    const OracleFace oracle(ttftest::fontBytes(ttftest::kDejaVuSans), kSize);
    // FreeType keeps size metrics in 64ths of a pixel, so the shift by 6 gives whole pixels: 1088
    // >> 6 is 17.
    EXPECT_GE(font->getGlyphHeight(), int(oracle.face()->size->metrics.height >> 6));
    EXPECT_GE(font->getYOffset(), 0);
    for (int code = 32; code < 256; ++code) {
        // Each box has to lie between the top of the line and the glyph height, or text drawn line
        // by line would overlap.
        const int top = font->getGlyphsOffset()[code].y;
        EXPECT_GE(top, 0) << code;
        EXPECT_LE(top + font->getGlyphsSize()[code].height(), font->getGlyphHeight()) << code;
    }
    EXPECT_EQ(font->getGlyphsAdvance()[' '], oracle.advance(' '));
    EXPECT_EQ(font->getGlyphsSize()[' '], Size(0, 0));
    // Code 127 is one pixel wide and moves the pen by one, whatever glyph the face has for it.
    EXPECT_EQ(font->getGlyphsSize()[127].width(), 1);
    EXPECT_EQ(font->getGlyphsAdvance()[127], 1);
    // The newline has the height of a full line but does not move the pen, and like the other
    // codes below 32 it has no rectangle in the texture.
    EXPECT_EQ(font->getGlyphsSize()['\n'], Size(1, font->getGlyphHeight()));
    EXPECT_EQ(font->getGlyphsAdvance()['\n'], 0);
    for (int code = 0; code < 32; ++code)
        EXPECT_FALSE(font->getGlyphsTextureCoords()[code].isValid()) << code;

    // The texture waits for its first draw to make its GL object.
    ASSERT_NE(font->getTexture(), nullptr);
    EXPECT_TRUE(font->getTexture()->isSmooth());
    EXPECT_FALSE(font->getTexture()->buildsMipmaps());
    EXPECT_EQ(font->getTexture()->getId(), 0u);
    // The 16 columns divide the width without remainder, so the cell positions worked out by
    // division are exact.
    EXPECT_EQ(font->getTexture()->getWidth() % 16, 0);
}

TEST_F(TTFLoaderTest, AStrokeMakesEveryAdvanceLargerByItsWidth)
{
    // The name without an extension finds the same DejaVuSans.ttf.
    const BitmapFontPtr plain = TTFLoader::load("DejaVuSans", kSize, 0, Color::black);
    const BitmapFontPtr stroked = TTFLoader::load("DejaVuSans", kSize, 2, Color::black);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(stroked, nullptr);
    EXPECT_EQ(stroked->getName(), "DejaVuSans_14_s2_000000ff");
    // The space is included: it has no ink to outline, yet its advance grows by the stroke as
    // well.
    for (int code = 32; code < 256; ++code) {
        if (code == 127)
            continue;
        EXPECT_EQ(stroked->getGlyphsAdvance()[code], plain->getGlyphsAdvance()[code] + 2) << code;
    }
    // The border makes each inked glyph 4 pixels wider (2 on each side).
    EXPECT_EQ(stroked->getGlyphsSize()['H'].width(), plain->getGlyphsSize()['H'].width() + 4);
}

// Pixels of an outlined atlas: with an invisible stroke colour only white
// ever reaches the atlas; with an opaque black one the border shows.
TEST_F(TTFLoaderTest, AnInvisibleStrokeDrawsOnlyTheWhiteGlyph)
{
    // Counts the visible pixels of an atlas, split into pure white and the rest. Fully transparent
    // ones are skipped, since their colour never shows.
    const auto count = [](const Image& atlas) {
        struct
        {
            int white = 0;
            int other = 0;
        } seen;
        for (int y = 0; y < atlas.getHeight(); ++y) {
            for (int x = 0; x < atlas.getWidth(); ++x) {
                const uint8_t* p = pixel(atlas, x, y);
                if (p[3] == 0)
                    continue;
                (p[0] == 255 && p[1] == 255 && p[2] == 255 ? seen.white : seen.other)++;
            }
        }
        return seen;
    };
    const TTFLoader::Atlas invisible = TTFLoader::loadAtlas("DejaVuSans.ttf", kSize, 1, Color(0, 0, 0, 0));
    ASSERT_NE(invisible.image, nullptr);
    EXPECT_EQ(invisible.font->getName(), "DejaVuSans_14_s1_00000000");
    const auto clear = count(*invisible.image);
    // The lower bound keeps an empty atlas from passing the check for other colours.
    EXPECT_GT(clear.white, 1000);
    EXPECT_EQ(clear.other, 0);

    const TTFLoader::Atlas black = TTFLoader::loadAtlas("DejaVuSans.ttf", kSize, 1, Color::black);
    ASSERT_NE(black.image, nullptr);
    // The stroke's colour has no say in the layout; its width alone makes room for the border.
    EXPECT_EQ(black.image->getSize(), invisible.image->getSize());
    const auto outlined = count(*black.image);
    EXPECT_GT(outlined.other, clear.white / 2);

    // The white glyph lies inside its border: the rectangle of 'H' holds
    // opaque white and dark pixels, and no opaque white on its left and
    // right edges.
    const Rect h = black.font->getGlyphsTextureCoords()['H'];
    int white = 0;
    int dark = 0;
    int whiteOnEdge = 0;
    // right() and bottom() are the last column and row of the rectangle, so both loops include
    // them.
    for (int y = h.y(); y <= h.bottom(); ++y) {
        for (int x = h.x(); x <= h.right(); ++x) {
            const uint8_t* p = pixel(*black.image, x, y);
            // Red alone is enough to tell the two apart, because glyph and border are white and
            // black and their blends are grey.
            const bool opaqueWhite = p[0] == 255 && p[3] == 255;
            white += opaqueWhite ? 1 : 0;
            // The limits leave room for border pixels that are slightly blended or not fully
            // opaque.
            dark += p[0] < 64 && p[3] > 200 ? 1 : 0;
            whiteOnEdge += opaqueWhite && (x == h.x() || x == h.right()) ? 1 : 0;
        }
    }
    EXPECT_GT(white, 4);
    EXPECT_GT(dark, 4);
    EXPECT_EQ(whiteOnEdge, 0);
}

// fontName works on the strings alone; most of these files do not exist. Folders are cut at either
// kind of slash, the extension goes in any case, and the remaining letters keep theirs. The stroke
// colour is written as two hex digits each for red, green, blue and alpha: (255, 128, 0, 64)
// becomes ff800040.
TEST_F(TTFLoaderTest, NamesComeFromTheFileNameThePixelSizeAndTheStroke)
{
    const struct
    {
        std::string file;
        int size;
        int stroke;
        Color color;
        std::string name;
    } cases[] = {
        {"dejavusans", 12, 0, Color::black, "dejavusans_12"},
        {"Arial.TTF", 12, 0, Color::black, "Arial_12"},
        {"fonts/DejaVuSans.ttf", 14, 1, Color::black, "DejaVuSans_14_s1_000000ff"},
        {"C:\\fonts\\Sans.otf", 9, 0, Color::black, "Sans_9"},
        {"/a/b/Sans.ttf", 10, 3, Color(255, 128, 0, 64), "Sans_10_s3_ff800040"},
        // Components are truncated: 0.5 of 255 is 127.
        {"Sans", 10, 1, Color(0.5f, 1.0f, 0.0f, 0.5f), "Sans_10_s1_7fff007f"},
        // A dot in a folder name is no extension.
        {"fonts.d/Sans", 12, 0, Color::black, "Sans_12"},
        // No stroke, no stroke suffix, whatever the colour.
        {"Sans.ttf", 11, 0, Color(255, 0, 0, 255), "Sans_11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTFLoader::fontName(c.file, c.size, c.stroke, c.color), c.name) << c.file;
}

// "dejavusans" is looked for as "dejavusans.ttf", then in the bundled font
// folder; a name with a TrueType or OpenType extension (in any case) gets no
// second one; a name from the root is the only place looked at.
TEST_F(TTFLoaderTest, TheFileIsLookedForUnderItsNameThenInTheFontFolder)
{
    const std::string sans = ttftest::fontBytes(ttftest::kDejaVuSans);
    const std::string mono = ttftest::fontBytes(ttftest::kDejaVuMono);
    const OracleFace monoOracle(mono, 12);
    const OracleFace sansOracle(sans, 12);
    // The advance of 'i' tells which face was loaded, so it has to differ between the two at this
    // size, or the checks below would prove nothing.
    ASSERT_NE(monoOracle.advance('i'), sansOracle.advance('i'));

    // The monospaced face sits under the sans face's lower-case name, so its advance also shows
    // that the fixture's DejaVuSans.ttf, which differs in case, was not taken.
    writeFile("data/fonts/ttf/dejavusans.ttf", mono);
    BitmapFontPtr font = TTFLoader::load("dejavusans", 12, 0, Color::black);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getName(), "dejavusans_12");
    EXPECT_EQ(font->getGlyphsAdvance()['i'], monoOracle.advance('i')) << "found in the font folder";

    // Both places now hold the file. The font's name is the same as before, so the new advance
    // also shows that the second load read the file again.
    writeFile("dejavusans.ttf", sans);
    font = TTFLoader::load("dejavusans", 12, 0, Color::black);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getGlyphsAdvance()['i'], sansOracle.advance('i')) << "the name as given comes first";

    writeFile("Arial.TTF", sans);
    font = TTFLoader::load("Arial.TTF", 12, 0, Color::black);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getName(), "Arial_12");
    writeFile("Face.OtF", sans);
    EXPECT_NE(TTFLoader::load("Face.OtF", 12, 0, Color::black), nullptr);

    // The file is put exactly where a search in the font folder would find it, so the load below
    // fails only because a name from the root skips that folder.
    writeFile("data/fonts/ttf/from-root/sans.ttf", sans);
    LogWatch log;
    EXPECT_EQ(TTFLoader::load("/from-root/sans", 12, 0, Color::black), nullptr);
    EXPECT_EQ(log.count("TTF font file not found: /from-root/sans (searched in /data/fonts/ and other locations)"), 1);
}

// Each case has its own LogWatch and compares the whole list of messages, so an additional message
// fails as much as a missing one.
TEST_F(TTFLoaderTest, EveryFailureIsLoggedAndGivesNoFont)
{
    writeFile("empty.ttf", "");
    // Not empty, so it gets past the reading step and fails when FreeType opens it.
    writeFile("garbage.ttf", std::string(4096, 'x'));
    const struct
    {
        std::string file;
        int size;
        std::string message;
    } cases[] = {
        {"nowhere", 12, "TTF font file not found: nowhere (searched in /data/fonts/ and other locations)"},
        {"empty.ttf", 12, "Failed to read TTF file: empty.ttf"},
        {"garbage.ttf", 12, "Failed to load TTF font: garbage.ttf"},
        {"DejaVuSans.ttf", 0, "Failed to set font size: DejaVuSans.ttf"},
        {"DejaVuSans.ttf", -12, "Failed to set font size: DejaVuSans.ttf"},
        {"DejaVuSans.ttf", 5000, "Failed to set font size: DejaVuSans.ttf"},
    };
    // The three bad sizes use a face that loads well, which leaves the size as the only cause.
    // 1024 passes this step in AnAtlasLargerThanATextureIsRefused; 5000 does not.
    for (const auto& c : cases) {
        LogWatch log;
        EXPECT_EQ(TTFLoader::load(c.file, c.size, 0, Color::black), nullptr) << c.file;
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.message}) << c.file;
    }

    // The file is present and the size valid, so only the stopped library can cause this failure.
    TTFLoader::terminate();
    LogWatch log;
    EXPECT_EQ(TTFLoader::load("DejaVuSans.ttf", 12, 0, Color::black), nullptr);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"FreeType library not initialized. Call TTFLoader::init() first"});
}

// At the largest pixel size the widest glyphs need an atlas larger than any
// texture: the load is refused with the reason.
TEST_F(TTFLoaderTest, AnAtlasLargerThanATextureIsRefused)
{
    LogWatch log;
    // With 16 cells in a row, a glyph 1000 pixels wide already asks for an atlas 16000 pixels
    // wide.
    EXPECT_EQ(TTFLoader::load("DejaVuSans.ttf", 1024, 0, Color::black), nullptr);
    ASSERT_EQ(log.messages().size(), 1u);
    // Only the start of the message is compared, because the atlas size that follows depends on
    // the face's glyphs.
    EXPECT_TRUE(log.messages()[0].starts_with("Exception loading TTF font DejaVuSans.ttf: the glyph atlas of "))
        << log.messages()[0];
}

// A face whose space has no advance gets a third of the pixel size; another
// glyph without advance moves the pen by its ink.
TEST_F(TTFLoaderTest, GlyphsWithoutAdvanceGetOne)
{
    const std::string sans = ttftest::fontBytes(ttftest::kDejaVuSans);
    // Used only to find glyph indices. They stay valid for the patched copy, since withoutAdvance
    // changes the metrics and not the character map.
    const OracleFace original(sans, 13);
    std::string patched = ttftest::withoutAdvance(sans, original.glyphIndex(' '));
    patched = ttftest::withoutAdvance(patched, original.glyphIndex('A'));
    writeFile("NoAdvance.ttf", patched);
    const OracleFace oracle(patched, 13);
    ASSERT_EQ(oracle.advance(' '), 0) << "the patched face still has a space advance";
    ASSERT_EQ(oracle.advance('A'), 0);
    const FT_GlyphSlot a = oracle.render('A');
    // The distance from the pen to the right edge of the ink, with a negative bearing counted as
    // 0: bearing 1 and width 8 give 9, bearing -1 and width 8 give 8. It is stored now because the
    // oracle's next load reuses the slot behind a.
    const int inkA = std::max(a->bitmap_left, 0) + int(a->bitmap.width);

    const BitmapFontPtr font = TTFLoader::load("NoAdvance.ttf", 13, 0, Color::black);
    ASSERT_NE(font, nullptr);
    // Integer division: 13 / 3 is 4.
    EXPECT_EQ(font->getGlyphsAdvance()[' '], 13 / 3);
    EXPECT_EQ(font->getGlyphsAdvance()['A'], inkA);
    EXPECT_EQ(font->getGlyphsAdvance()['B'], oracle.advance('B'));
}

// A glyph rising above the ascender moves every glyph down by the same
// shift, which the font's y offset carries; the line holds every glyph box.
// The face's space has no advance either.
TEST_F(TTFLoaderTest, AGlyphAboveTheAscenderMovesEveryGlyphDown)
{
    // Scaled to 20 pixels, 1000 units are 20 pixels: the ascender of 800 is 16, "A" and the level
    // "T" rise 14, and the rising "T" rises 24, which is 8 above the ascender.
    const std::string level = tinyfont::font();
    const std::string rising = tinyfont::font({.riseTop = 1200, .spaceAdvance = 0});
    writeFile("level.ttf", level);
    writeFile("rising.ttf", rising);
    const BitmapFontPtr levelFont = TTFLoader::load("level.ttf", 20, 0, Color::black);
    const BitmapFontPtr risingFont = TTFLoader::load("rising.ttf", 20, 0, Color::black);
    ASSERT_NE(levelFont, nullptr);
    ASSERT_NE(risingFont, nullptr);

    const OracleFace oracle(rising, 20);
    const int ascender = int(oracle.face()->size->metrics.ascender >> 6);
    const int tTop = oracle.render('T')->bitmap_top;
    const int aTop = oracle.render('A')->bitmap_top;
    const int shift = tTop - ascender;
    ASSERT_GT(shift, 0) << "the tall glyph does not rise above the ascender";

    EXPECT_EQ(levelFont->getYOffset(), 0);
    EXPECT_EQ(risingFont->getYOffset(), shift);
    // With those numbers "T" lands at 16 - 24 + 8 = 0, the top of the line, and "A" at 16 - 14 + 8
    // = 10 instead of the level font's 2.
    EXPECT_EQ(risingFont->getGlyphsOffset()['T'].y, 0);
    EXPECT_EQ(risingFont->getGlyphsOffset()['A'].y, levelFont->getGlyphsOffset()['A'].y + shift);
    EXPECT_EQ(risingFont->getGlyphsOffset()['A'].y - risingFont->getGlyphsOffset()['T'].y, tTop - aTop);
    for (const char glyph : {'A', 'T'}) {
        const int bottom =
            risingFont->getGlyphsOffset()[uint8_t(glyph)].y + risingFont->getGlyphsSize()[uint8_t(glyph)].height();
        EXPECT_LE(bottom, risingFont->getGlyphHeight()) << glyph;
    }

    // The level face's space has 300 units, half of the 600 of "A", and keeps its own advance of 6
    // pixels. The rising face's space has none and falls back to a third of the size, 20 / 3,
    // which is also 6.
    EXPECT_EQ(levelFont->getGlyphsAdvance()[' '], oracle.advance('A') / 2);
    EXPECT_EQ(risingFont->getGlyphsAdvance()[' '], 20 / 3);
}

TEST_F(TTFLoaderTest, InitAndTerminateAreIdempotent)
{
    // SetUp has already called init(), so this is the second call in a row.
    TTFLoader::init();
    EXPECT_TRUE(TTFLoader::isInitialized());
    TTFLoader::terminate();
    TTFLoader::terminate();
    EXPECT_FALSE(TTFLoader::isInitialized());
    TTFLoader::init();
    // A load after the restart shows that the library really works again, beyond what
    // isInitialized() reports.
    EXPECT_NE(TTFLoader::load("DejaVuSans.ttf", 10, 0, Color::black), nullptr);
}

} // namespace
