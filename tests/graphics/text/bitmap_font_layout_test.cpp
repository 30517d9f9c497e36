// Text layout on a font read from a glyph grid of its own: pen positions and
// alignment, text box sizes, glyph quads placed and clipped in a screen
// rectangle, control bytes, and colour runs. No OpenGL: a font texture does
// no GL work until it is first drawn.

#include <gtest/gtest.h>

#include <physfs.h>

#include <string>
#include <utility>
#include <vector>

#include "core/resources/resource_manager.h"
#include "core/test_support.h"
#include "graphics/coords_buffer.h"
#include "graphics/graphics.h"
#include "graphics/text/cached_text.h"
#include "graphics/text/glyph_grid_font.h"
#include "graphics/texture_manager.h"

namespace {

using fonttest::cellX;
using fonttest::cellY;
using fonttest::kGlyphHeight;

// Measured from the grid: 'A' 2, 'B' 3, 'C' 4, 'D' 5, 'E' 6 pixels wide.
constexpr int kWidthA = 2;
constexpr int kWidthB = 3;
constexpr int kWidthC = 4;
constexpr int kWidthE = 6;

// Edges are inclusive: corners(10, 20, 11, 24) is 2 pixels wide and 5 high, and a right edge one
// less than the left, as in corners(10, 20, 9, 60), gives an invalid rectangle.
Rect corners(int left, int top, int right, int bottom)
{
    Rect rect;
    rect.setCoords(left, top, right, bottom);
    return rect;
}

// Copies the floats out so that two arrays compare by value, element by element, and not by
// address.
std::vector<float> floatsOf(const VertexArray& array)
{
    return {array.vertices(), array.vertices() + array.getFloatCount()};
}

// The texture rectangle of a whole glyph.
Rect glyphCell(char glyph, int width)
{
    // The cast keeps a glyph code above 127 from turning negative where char is signed.
    return Rect(cellX(uint8_t(glyph)), cellY(uint8_t(glyph)), width, kGlyphHeight);
}

class TextLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The picture and description have to be on disk before a test loads its font from the
        // search path added below.
        fonttest::writeGlyphGrid(m_dir.path());
        // PhysFS is one instance for the whole process, so it is started only if nothing has done
        // so yet.
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        // A fatal failure in SetUp makes gtest skip the test body, which could not load its font
        // anyway.
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string()));
        // What a graphics device would report; the texture is sized by it.
        g_graphics.setMaxTextureSize(kMaxTextureSize);
    }

    void TearDown() override
    {
        g_textures.clearCache();
        g_resources.terminate();
        // The size is global state, so it is set to -1 here and the 4096 does not carry over into
        // tests that run later.
        g_graphics.setMaxTextureSize(-1);
    }

    static BitmapFontPtr font(const fonttest::FontKeys& keys = {})
    {
        BitmapFontPtr loaded = fonttest::loadFont(keys);
        // A font without a texture still lays out text but gives no quads. Checking here makes a
        // failed load show up as such, and not as wrong coordinates further on.
        EXPECT_TRUE(loaded->getTexture());
        return loaded;
    }

    static constexpr int kMaxTextureSize = 4096;
    testsupport::TempDir m_dir{"corvanth-text-layout"};
};

// Guards the width constants that the expected values below are built from: if the grid's picture
// changes, this test names the cause.
TEST_F(TextLayoutTest, TheGridGivesTheExpectedGlyphWidths)
{
    const BitmapFontPtr grid = font();
    const int* advances = grid->getGlyphsAdvance();
    EXPECT_EQ(advances['A'], kWidthA);
    EXPECT_EQ(advances['B'], kWidthB);
    EXPECT_EQ(advances['C'], kWidthC);
    EXPECT_EQ(advances['E'], kWidthE);
    EXPECT_EQ(advances[' '], 4);
}

// Two lines of unequal width ("AE" is 9 pixels with a spacing of 1, "B" 3 and
// "C" 4) placed by every alignment: right-aligned lines end together, and a
// centred line that is an odd number of pixels shorter starts half a pixel
// left of the exact centre.
TEST_F(TextLayoutTest, LinesStartWhereTheirAlignmentPutsThem)
{
    const BitmapFontPtr spaced = font(fonttest::spacedKeys(1, 2));
    // One line down is the glyph height plus the vertical spacing: 8 + 2 = 10.
    const int secondLineY = kGlyphHeight + 2;
    const struct
    {
        const char* name;
        std::string text;
        // Kept as an integer so that a case can combine two flags; where right and centre are both
        // set, right wins.
        uint32_t align;
        // The first glyph of the second line. Centred under 9 pixels, "B" starts at (9 - 3) / 2 =
        // 3 and "C" at (9 - 4) / 2 = 2, the half being dropped.
        int secondLineX;
    } cases[] = {
        {"left", "AE\nB", Fw::AlignLeft, 0},
        {"right", "AE\nB", Fw::AlignRight, 9 - kWidthB},
        {"right over centre", "AE\nB", Fw::AlignRight | Fw::AlignHorizontalCenter, 9 - kWidthB},
        {"centre, even difference", "AE\nB", Fw::AlignHorizontalCenter, 3},
        {"centre, odd difference", "AE\nC", Fw::AlignHorizontalCenter, 2},
        {"right, odd difference", "AE\nC", Fw::AlignRight, 9 - kWidthC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point> positions;
        Size box;
        spaced->calculateGlyphsPositions(c.text, Fw::AlignmentFlag(c.align), positions, &box);
        // There is one position for each byte, the line feed included, so in "AE\nB" the B has
        // index 3 and not 2.
        ASSERT_EQ(positions.size(), c.text.size());
        EXPECT_EQ(box, Size(9, secondLineY + kGlyphHeight));
        EXPECT_EQ(positions[0], Point(0, 0)) << "the widest line starts at 0";
        EXPECT_EQ(positions[1], Point(kWidthA + 1, 0));
        EXPECT_EQ(positions[3], Point(c.secondLineX, secondLineY));
    }

    // The last glyphs of right-aligned lines end at the same x.
    std::vector<Point> positions;
    spaced->calculateGlyphsPositions("AE\nB", Fw::AlignRight, positions);
    // E starts at 3 and is 6 wide, B starts at 6 and is 3 wide: both end at 9.
    EXPECT_EQ(positions[1].x + kWidthE, positions[3].x + kWidthB);
}

TEST_F(TextLayoutTest, TheTextBoxCountsLinesSpacingAndTheYOffset)
{
    const BitmapFontPtr spaced = font(fonttest::spacedKeys(1, 2, 3));
    const int line = kGlyphHeight + 2;
    const struct
    {
        const char* name;
        std::string text;
        // The height is 10 for each line feed, plus 8 for the last line and 3 for the y offset:
        // "\n\n" gives 20 + 8 + 3 = 31, and an empty text still gets one line, 11. Spacing goes
        // between glyphs alone, so "AB" is 2 + 1 + 3 = 6 wide, with or without control bytes in
        // it.
        Size box;
    } cases[] = {
        {"empty", "", Size(0, kGlyphHeight + 3)},
        {"one line", "AB", Size(kWidthA + 1 + kWidthB, kGlyphHeight + 3)},
        {"only line feeds", "\n\n", Size(0, 2 * line + kGlyphHeight + 3)},
        {"trailing line feed", "AB\n", Size(kWidthA + 1 + kWidthB, line + kGlyphHeight + 3)},
        {"no spacing before a line feed", "AB\nA", Size(kWidthA + 1 + kWidthB, line + kGlyphHeight + 3)},
        {"control bytes take no room", "A\x01\tB", Size(kWidthA + 1 + kWidthB, kGlyphHeight + 3)},
        {"widest line wins", "A\nBBB\nC", Size(3 * kWidthB + 2, 2 * line + kGlyphHeight + 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point> positions;
        Size box;
        spaced->calculateGlyphsPositions(c.text, Fw::AlignTopLeft, positions, &box);
        EXPECT_EQ(box, c.box);
        // The size can be asked for without positions, and both ways have to agree, since callers
        // may mix them.
        EXPECT_EQ(spaced->calculateTextRectSize(c.text), c.box);
        Size centred;
        spaced->calculateGlyphsPositions(c.text, Fw::AlignCenter, positions, &centred);
        EXPECT_EQ(centred, c.box) << "the box does not depend on the alignment";
    }
}

TEST_F(TextLayoutTest, PositionsGrowToTheTextAndKeepWhatTheyDoNotCover)
{
    const BitmapFontPtr grid = font();
    // A marker that no layout in this test produces, so an entry that still holds it was not
    // written.
    const Point untouched(-7, -7);

    std::vector<Point> positions(6, untouched);
    grid->calculateGlyphsPositions("", Fw::AlignTopLeft, positions);
    EXPECT_EQ(positions, std::vector<Point>(6, untouched)) << "an empty text writes nothing";

    // Four bytes into six entries: A is written at index 0 and B at index 3, while the control
    // byte, the line feed and the two entries past the text keep the marker.
    grid->calculateGlyphsPositions("A\x02\nB", Fw::AlignTopLeft, positions);
    // A reused vector can be longer than the text it was last filled for, so its size does not
    // tell the length of that text.
    ASSERT_EQ(positions.size(), 6u) << "never shrunk";
    EXPECT_EQ(positions[0], Point(0, 0));
    EXPECT_EQ(positions[1], untouched) << "control bytes get no position";
    EXPECT_EQ(positions[2], untouched) << "line feeds get no position";
    EXPECT_EQ(positions[3], Point(0, kGlyphHeight));
    EXPECT_EQ(positions[4], untouched);

    std::vector<Point> shorter(1, untouched);
    // The vector grows from one entry to three, with each glyph starting where the one before it
    // ends: 0, 2 and 2 + 3 = 5.
    grid->calculateGlyphsPositions("ABC", Fw::AlignTopLeft, shorter);
    EXPECT_EQ(shorter, (std::vector<Point>{{0, 0}, {kWidthA, 0}, {kWidthA + kWidthB, 0}}));
}

// Screen and texture rectangles of each glyph of "AE" (A at 0, E at 3, a
// spacing of 1) laid out in a rectangle at (10, 20).
TEST_F(TextLayoutTest, GlyphsArePlacedAndCutTheSameOnScreenAndInTheTexture)
{
    const BitmapFontPtr spaced = font(fonttest::spacedKeys(1));
    using Pairs = std::vector<std::pair<Rect, Rect>>;
    const Rect cellA = glyphCell('A', kWidthA);
    const Rect cellE = glyphCell('E', kWidthE);
    const struct
    {
        const char* name;
        // A hex escape takes in all the hex digits that follow it, so "A\x01\x1f" and "E" are
        // separate literals; written as one, the E would become part of the escape.
        std::string text;
        uint32_t align;
        // Given as x, y, width and height. With 5 pixels of width, right alignment starts the
        // 9-pixel line at 10 + 5 - 9 = 6: A covers 6 to 7 and is dropped, and E covers 9 to 14 and
        // loses one column.
        Rect screen;
        // Screen rectangle first, texture rectangle second, in text order. What is cut from one is
        // cut from the other, so glyphs are not scaled: in a 7 x 6 rectangle the edges are 16 and
        // 25, E would reach 18 and 27, and two columns and two rows go from both.
        Pairs expected;
    } cases[] = {
        {"whole",
         "AE",
         Fw::AlignTopLeft,
         Rect(10, 20, 100, 50),
         {{Rect(10, 20, kWidthA, kGlyphHeight), cellA}, {Rect(13, 20, kWidthE, kGlyphHeight), cellE}}},
        // Right-aligned in 8 pixels: the 9-pixel line starts 1 pixel left of
        // the rectangle, and A loses its first column.
        {"cut on the left",
         "AE",
         Fw::AlignRight,
         Rect(10, 20, 8, 50),
         {{corners(10, 20, 10, 27), corners(cellA.left() + 1, cellA.top(), cellA.right(), cellA.bottom())},
          {Rect(12, 20, kWidthE, kGlyphHeight), cellE}}},
        // Bottom-aligned in 5 rows: 3 rows are cut from the top.
        {"cut on top",
         "A",
         Fw::AlignBottom,
         Rect(10, 20, 50, 5),
         {{corners(10, 20, 11, 24), corners(cellA.left(), cellA.top() + 3, cellA.right(), cellA.bottom())}}},
        {"cut on the right and the bottom",
         "AE",
         Fw::AlignTopLeft,
         Rect(10, 20, 7, 6),
         {{corners(10, 20, 11, 25), corners(cellA.left(), cellA.top(), cellA.right(), cellA.bottom() - 2)},
          {corners(13, 20, 16, 25), corners(cellE.left(), cellE.top(), cellE.right() - 2, cellE.bottom() - 2)}}},
        // Right-aligned in 5 pixels: A lies wholly left of the rectangle.
        {"wholly left",
         "AE",
         Fw::AlignRight,
         Rect(10, 20, 5, 50),
         {{corners(10, 20, 14, 27), corners(cellE.left() + 1, cellE.top(), cellE.right(), cellE.bottom())}}},
        {"second line below",
         "A\nE",
         Fw::AlignTopLeft,
         Rect(10, 20, 50, kGlyphHeight),
         {{Rect(10, 20, kWidthA, kGlyphHeight), cellA}}},
        {"control bytes draw nothing",
         "A\x01\x1f"
         "E",
         Fw::AlignTopLeft,
         Rect(10, 20, 100, 50),
         {{Rect(10, 20, kWidthA, kGlyphHeight), cellA}, {Rect(13, 20, kWidthE, kGlyphHeight), cellE}}},
        {"centred both ways",
         "AE",
         Fw::AlignCenter,
         Rect(10, 20, 20, 11),
         {{Rect(15, 21, kWidthA, kGlyphHeight), cellA}, {Rect(18, 21, kWidthE, kGlyphHeight), cellE}}},
        {"invalid rectangle", "AE", Fw::AlignTopLeft, corners(10, 20, 9, 60), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto align = Fw::AlignmentFlag(c.align);
        std::vector<Point> positions;
        Size box;
        // The alignment is used twice: here it shifts the lines within the text box, and in the
        // calls below it places that box in the screen rectangle. Both steps need the same value,
        // or the lines and the box no longer match.
        spaced->calculateGlyphsPositions(c.text, align, positions, &box);
        EXPECT_EQ(spaced->getDrawTextCoords(c.text, box, align, c.screen, positions), c.expected);

        // The coordinate buffer holds the same quads, and nothing it held before.
        auto buffer = std::make_shared<CoordsBuffer>();
        // A quad put in beforehand shows that filling the buffer replaces its content and does not
        // append to it.
        buffer->addRect(Rect(0, 0, 1, 1), Rect(0, 0, 1, 1));
        spaced->fillTextCoords(buffer, c.text, box, align, c.screen, positions);
        // The expected buffer is built through addRect too, so the comparison does not depend on
        // the order of the vertices within a quad.
        CoordsBuffer expected;
        for (const auto& [screen, texture] : c.expected)
            expected.addRect(screen, texture);
        EXPECT_EQ(floatsOf(buffer->getVertexArray()), floatsOf(expected.getVertexArray()));
        EXPECT_EQ(floatsOf(buffer->getTextureCoordArray()), floatsOf(expected.getTextureCoordArray()));
    }
}

// The shorter of the text and the positions sets the number of quads: four bytes with one position
// give one quad, and nothing is read past the end of the vector.
TEST_F(TextLayoutTest, QuadsStopAtTheEndOfThePositions)
{
    const BitmapFontPtr grid = font();
    std::vector<Point> positions;
    Size box;
    grid->calculateGlyphsPositions("A", Fw::AlignTopLeft, positions, &box);
    // Positions of a shorter text: the bytes past them have no place.
    EXPECT_EQ(grid->getDrawTextCoords("AAAA", box, Fw::AlignTopLeft, Rect(0, 0, 50, 50), positions).size(), 1u);
}

class TextColorRunsTest : public TextLayoutTest
{
protected:
    // The colours of the entries, and the number of quads of each.
    static std::vector<std::pair<Color, size_t>> entries(const std::string& text, const TextColors& colors)
    {
        const BitmapFontPtr grid = font();
        std::vector<Point> positions;
        Size box;
        grid->calculateGlyphsPositions(text, Fw::AlignTopLeft, positions, &box);
        ColoredTextCoords coords;
        // The rectangle is larger than the texts of these cases, so no glyph is clipped away and
        // the counts depend on the colours alone.
        grid->fillTextColorCoords(coords, text, colors, box, Fw::AlignTopLeft, Rect(0, 0, 100, 50), positions);
        std::vector<std::pair<Color, size_t>> result;
        // A quad is two triangles, six vertices, so the vertex count divided by 6 is the number of
        // glyphs in that colour.
        for (const auto& [color, buffer] : coords)
            result.emplace_back(color, buffer->getVertexCount() / 6);
        return result;
    }
};

TEST_F(TextColorRunsTest, RunsOfOneColourShareOneEntryInTheOrderColoursFirstAppear)
{
    const Color red(200, 0, 0), green(0, 200, 0);
    using Entries = std::vector<std::pair<Color, size_t>>;
    const struct
    {
        const char* name;
        std::string text;
        // Each run is a start byte and a colour that holds until the next run starts. Starts count
        // bytes and not visible glyphs: in "A\nB\x01C" the C is byte 4.
        TextColors colors;
        // With three runs all starting at byte 0, A is red, B green, and C and D red, because a
        // byte moves on by one run at most. With runs at 2 and 3, the first one also covers the
        // bytes before it, so A, B and C are green.
        Entries expected;
    } cases[] = {
        {"no runs: the default colour", "ABCD", {}, {{Color::white, 4}}},
        {"two runs of one colour", "ABCD", {{0, red}, {2, red}}, {{red, 4}}},
        {"colours come back", "ABCD", {{0, red}, {1, green}, {3, red}}, {{red, 2}, {green, 2}}},
        {"the first run colours from byte 0", "ABCD", {{2, green}, {3, red}}, {{green, 3}, {red, 1}}},
        {"line feeds and control bytes count as bytes",
         "A\nB\x01"
         "C",
         {{0, red}, {4, green}},
         {{red, 2}, {green, 1}}},
        {"one run step a byte", "ABCD", {{0, red}, {0, green}, {0, red}}, {{red, 3}, {green, 1}}},
        {"a run past the end never starts", "AB", {{0, red}, {9, green}}, {{red, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entries(c.text, c.colors), c.expected);
    }
}

TEST_F(TextColorRunsTest, TheColourEntriesHoldTheQuadsOfTheUncolouredText)
{
    const BitmapFontPtr grid = font(fonttest::spacedKeys(1));
    const std::string text = "AB\nCDE";
    std::vector<Point> positions;
    Size box;
    grid->calculateGlyphsPositions(text, Fw::AlignCenter, positions, &box);
    // With a spacing of 1 the second line is 4 + 1 + 5 + 1 + 6 = 17 pixels wide and two lines need
    // at least 16 rows. Both exceed the 9 x 12 rectangle, so the comparison covers clipped quads
    // as well.
    const Rect screen(5, 5, 9, 12);
    auto plain = std::make_shared<CoordsBuffer>();
    grid->fillTextCoords(plain, text, box, Fw::AlignCenter, screen, positions);

    // The list starts out sharing the reference buffer. The call has to drop that entry without
    // writing into its buffer, or the comparison below would be made against changed data.
    ColoredTextCoords coloured{{Color::red, plain}};
    grid->fillTextColorCoords(coloured, text, {}, box, Fw::AlignCenter, screen, positions);
    ASSERT_EQ(coloured.size(), 1u) << "what the list held is dropped";
    EXPECT_EQ(floatsOf(coloured[0].second->getVertexArray()), floatsOf(plain->getVertexArray()));
    EXPECT_EQ(floatsOf(coloured[0].second->getTextureCoordArray()), floatsOf(plain->getTextureCoordArray()));

    // The right edge, 4, lies left of the left edge, 5. The list still holds the entry from the
    // call before, so this also shows that it is emptied when there is nothing to draw.
    grid->fillTextColorCoords(coloured, text, {{0, Color::red}}, box, Fw::AlignCenter, corners(5, 5, 4, 20), positions);
    EXPECT_TRUE(coloured.empty()) << "an invalid rectangle gives no entry";
}

TEST_F(TextLayoutTest, AFontWithoutATextureLaysOutButDrawsNothing)
{
    // Removes the picture that SetUp wrote, before the font is loaded, so that the description is
    // valid and its texture alone is missing.
    std::filesystem::remove(m_dir / "fonts" / "glyphs.png");
    // Built by hand, since the fixture's font() reports a font without a texture as a failure.
    auto missing = std::make_shared<BitmapFont>("missing");
    missing->load(CVMLDocument::parseText(fonttest::fontDescription({}), "/fonts/grid.cvfont")->at("Font"));
    ASSERT_FALSE(missing->getTexture());
    std::vector<Point> positions;
    Size box;
    missing->calculateGlyphsPositions("AB", Fw::AlignTopLeft, positions, &box);
    // The positions are filled in and the rectangle is large enough, so the lack of a texture is
    // the one reason for the empty result.
    EXPECT_EQ(missing->getDrawTextCoords("AB", box, Fw::AlignTopLeft, Rect(0, 0, 50, 50), positions).size(), 0u);
    ColoredTextCoords coords;
    missing->fillTextColorCoords(coords, "AB", {}, box, Fw::AlignTopLeft, Rect(0, 0, 50, 50), positions);
    EXPECT_TRUE(coords.empty());
}

} // namespace

// Cached text wraps with the default options: breaks at spaces, no hyphen at
// a forced break (hyphens are manual), a visible hyphen at a used soft hyphen.
// Without a spacing 'A' is 2, 'B' 3, 'C' 4, 'D' 5, 'E' 6 and the space 4 wide.
TEST_F(TextLayoutTest, CachedTextWrapsWithTheDefaultOptions)
{
    const BitmapFontPtr grid = font();
    const struct
    {
        const char* name;
        std::string text;
        int maxWidth;
        // "AB " is 5 + 4 = 9 wide and another A would make 11, over 10, so the line breaks after
        // the space, which stays on the first line. Two E are 12 wide, so each gets a line of its
        // own. "AB" fits into 20, and its soft hyphen is removed.
        std::string wrapped;
    } cases[] = {
        {"at a space", "AB AB", 10, "AB \nAB"},
        {"a forced break adds no hyphen", "EEE", 10, "E\nE\nE"},
        {"at a soft hyphen",
         "ABC\xC2\xAD"
         "DE",
         12, "ABC-\nDE"},
        {"an unused soft hyphen goes",
         "A\xC2\xAD"
         "B",
         20, "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CachedText text;
        text.setText(c.text);
        text.wrapText(c.maxWidth);
        EXPECT_EQ(text.getText(), c.text) << "nothing happens without a font";
        text.setFont(grid);
        // The call made before the font was set had no effect and is not caught up on by setFont,
        // so the text is wrapped again here.
        text.wrapText(c.maxWidth);
        EXPECT_EQ(text.getText(), c.wrapped);
        // The stored size has to match the wrapped text with its added line feeds, not the text
        // that was set.
        EXPECT_EQ(text.getTextSize(), grid->calculateTextRectSize(c.wrapped)) << "laid out again";
    }
}
