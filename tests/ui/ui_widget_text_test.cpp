// A widget's text without a display: the drawn text (upper case, overflow
// cut, wrapping), the size a widget takes from its text, coloured text, the
// words scripts listen to with their rectangles and underline, the text
// style keys and the TrueType fonts. The synthetic glyph-grid font has glyph
// widths of 2 to 6 pixels and one pixel of spacing; the real face is
// Debian's DejaVu Sans.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_node.h"
#include "core/resources/resource_manager.h"
#include "core/test_support.h"
#include "graphics/coords_buffer.h"
#include "graphics/graphics.h"
#include "graphics/text/bitmap_font.h"
#include "graphics/text/font_manager.h"
#include "graphics/text/glyph_grid_font.h"
#include "graphics/texture_manager.h"
#include "ui/ui_keywords.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalString;

// The face is read from this absolute path and copied below m_dir, because the tests name their
// fonts relative to the resource search path.
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The underline puts six vertices per dash, one dash every four pixels.
constexpr size_t kVerticesPerDash = 6;
// Fonts take their texture size from the device limit; no device runs here.
constexpr int kTextureSizeLimit = 16384;

// Gives the dash count of one underline piece, which the tests multiply by kVerticesPerDash to
// check the vertex count of the underline buffer.
size_t dashesOver(const Rect& word)
{
    // Rounds up, so a dash period that has only begun still counts: widths 1 to 4 give one dash, 5
    // to 8 give two, and an empty width gives none.
    return size_t((word.width() + 3) / 4);
}

// Builds a style node with one child per pair. The pairs are a vector, not a map, so the children
// keep the order given; the style test depends on that order.
CVMLNodePtr styleOf(const std::vector<std::pair<std::string, std::string>>& keys)
{
    const auto style = CVMLNode::create("style");
    for (const auto& [tag, value] : keys)
        style->addChild(CVMLNode::create(tag, value));
    return style;
}

// Sets up the global resource, graphics and font managers around each test and takes them down
// again, so a test starts with only the grid font imported. Widgets live in Lua globals, and the
// tests reach the same widget through scripts and through the C++ pointer.
class WidgetTextTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        // The resource manager is initialised only when PhysFS is not already running.
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        // The directory joins the search path before a font is imported. A failed ASSERT here ends
        // SetUp and skips the test body, but TearDown still runs.
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string()));
        g_graphics.setMaxTextureSize(kTextureSizeLimit);
        g_fonts.init();
        ASSERT_TRUE(g_fonts.importFont(fonttest::writeGridFont(m_dir.path())));
        m_font = g_fonts.getFont("grid");
        // Widgets made without a font of their own then use the same font as measured(), which is
        // what makes the expected sizes comparable.
        g_fonts.setDefaultWidgetFont(m_font);
    }

    void TearDown() override
    {
        // The fixture gives up its own reference first, so it does not keep the font alive past
        // the font manager and the texture cache.
        m_font.reset();
        g_fonts.terminate();
        g_textures.clearCache();
        // The limit is global state, so the value from SetUp is taken back here and does not reach
        // later tests in the same process.
        g_graphics.setMaxTextureSize(-1);
        g_resources.terminate();
        WidgetLuaTest::TearDown();
    }

    // A widget the Lua global w holds, with the rectangle given.
    UIWidgetPtr makeWidget(const Rect& rect)
    {
        // Each call makes a new widget and rebinds w, so a loop that calls this per case starts
        // every case without the settings of the one before.
        run("w = make('w')");
        const UIWidgetPtr w = widget("w");
        w->setRect(rect);
        return w;
    }

    // The bare text size in the grid font, without padding, text offset or font scale; the tests
    // add those themselves.
    Size measured(const std::string& text) const { return m_font->calculateTextRectSize(text); }

    BitmapFontPtr m_font;
    // Destroyed with the fixture, which is after TearDown has terminated the resource manager that
    // searches it.
    testsupport::TempDir m_dir{"corvanth-widget-text"};
};

TEST_F(WidgetTextTest, TextChangesRaiseTheirEventOnceAndUpperCaseSticks)
{
    run("w = make('w') watch(w, 'onTextChange', 'onFontChange')");
    run("w:setText('abc') w:setText('abc') w:setText('quiet', true) w:clearText()");
    // The event carries the new text, then the old one. The second 'abc' changes nothing and
    // raises nothing. The call with true raises nothing either, yet it did set the text, as
    // 'quiet' is the old text when clearText runs.
    EXPECT_EQ(takeEvents(), "w:onTextChange(abc,) w:onTextChange(,quiet)");
    // An equal text still drops the colours, and says so.
    run("w:setColoredText('{abc, red}') w:setText('abc')");
    EXPECT_EQ(takeEvents(), "w:onTextChange(abc,) w:onTextChange(abc,abc)");
    EXPECT_TRUE(widget("w")->getTextColors().empty());

    // Switching the key on converts the text already set: 'abc' becomes 'ABC' and raises the first
    // of the two events checked below.
    widget("w")->parseTextStyle(styleOf({{"text-only-upper-case", "true"}}));
    run("w:setText('mixed Case')");
    EXPECT_EQ(evalString("w:getText() .. '|' .. w:getDrawText()"), "MIXED CASE|MIXED CASE");
    // Switching it off raises no event and does not bring back the mixed case, because the widget
    // holds the converted text and not the one it was given.
    widget("w")->parseTextStyle(styleOf({{"text-only-upper-case", "false"}}));
    EXPECT_EQ(evalString("w:getText()"), "MIXED CASE");
    EXPECT_EQ(takeEvents(), "w:onTextChange(ABC,abc) w:onTextChange(MIXED CASE,ABC)");

    run("w:setFont('grid')");
    EXPECT_EQ(takeEvents(), "w:onFontChange(grid)");
    EXPECT_EQ(evalString("w:getFont()"), "grid");
}

TEST_F(WidgetTextTest, AnOverflowCutNeverMakesTheTextLongerThanItsLimit)
{
    struct Case
    {
        std::string text;
        int limit;
        std::string overflow;
        std::string drawn;
    };
    // The limit includes the overflow mark: with 10 and "..." seven characters of the text remain.
    // A text of exactly 10 stays whole. When the limit is shorter than the mark, the mark itself
    // is cut, so 2 gives "..". A limit of 0 means no limit.
    const std::vector<Case> cases = {
        {"abcdefghijkl", 10, "...", "abcdefg..."},
        {"abcdefghij", 10, "...", "abcdefghij"},
        {"abcdef", 4, "...", "a..."},
        {"abcdef", 3, "...", "..."},
        {"abcdef", 2, "...", ".."},
        {"abcdef", 0, "...", "abcdef"},
        {"abcdef", 5, "", "abcde"},
        {"abcdef", 5, "~", "abcd~"},
    };
    makeWidget(Rect(0, 0, 200, 20));
    for (const auto& c : cases) {
        // The mark and the limit are set before the text, since one widget serves all cases and
        // still has the settings of the previous one.
        run("w:setTextOverflowCharacter('" + c.overflow + "') w:setTextOverflowLength(" + std::to_string(c.limit) +
            ") w:setText('" + c.text + "')");
        EXPECT_EQ(evalString("w:getDrawText()"), c.drawn) << c.text << " cut at " << c.limit;
        // Only the drawn text is cut; scripts that ask for the text get all of it.
        EXPECT_EQ(evalString("w:getText()"), c.text);
    }
}

TEST_F(WidgetTextTest, AWidgetTakesTheSizeOfItsTextWhereItHasNoneOrFollowsIt)
{
    run("w = make('w') w:setPadding(3) w:setText('hello')");
    const Size text = measured("hello");
    // The padding of 3 counts on both sides, hence 6 more in each direction.
    EXPECT_EQ(widget("w")->getSize(), Size(text.width() + 6, text.height() + 6)) << "a new widget has no size";
    EXPECT_EQ(eval<Size>("w:getTextSize()"), text);

    // Wrapping keeps the width; the height follows the lines.
    run("w:setRect({x = 0, y = 0, width = 20, height = 5}) w:setTextWrap(true) w:setTextAutoResize(true)");
    run("w:setText('one two three')");
    const std::string drawn = evalString("w:getDrawText()");
    EXPECT_NE(drawn.find('\n'), std::string::npos);
    EXPECT_EQ(widget("w")->getWidth(), 20);
    // The height grows from the 5 set above to that of the wrapped lines plus the padding, while
    // the width, which decides where the lines break, stays at 20.
    EXPECT_EQ(widget("w")->getHeight(), measured(drawn).height() + 6);

    // The font scale counts only above 1; the text offset counts too.
    run("w:setTextWrap(false) w:setPadding(0) w:setText('ab') w:setFontScale(0.5)");
    // A scale of 0.5 gives the same size as 1, so the widget does not shrink below the unscaled
    // text.
    EXPECT_EQ(widget("w")->getSize(), measured("ab"));
    run("w:setFontScale(2) w:setTextOffset({x = 1, y = 2})");
    // The offset is added before the scale is applied, so it is doubled as well: an offset of (1,
    // 2) at scale 2 adds 2 to the width and 4 to the height.
    EXPECT_EQ(widget("w")->getSize(), Size((measured("ab").width() + 1) * 2, (measured("ab").height() + 2) * 2));
    EXPECT_EQ(eval<Point>("w:getTextOffset()"), Point(1, 2));
    // A scale past what an int side holds gives the largest side; one that
    // is no number counts as 1.
    run("w:setFontScale(1e30)");
    EXPECT_EQ(widget("w")->getSize(), Size(INT_MAX, INT_MAX));
    // In Lua 0/0 is not a number. The expected size is the unscaled text plus the offset, which is
    // still (1, 2).
    run("w:setFontScale(0/0)");
    EXPECT_EQ(widget("w")->getSize(), Size(measured("ab").width() + 1, measured("ab").height() + 2));
    run("w:setFontScale(2)");

    // Auto-resize goes off first; left on, the setText at the end would replace the 100 by 50
    // rectangle.
    run("w:setTextAutoResize(false) w:setFontScale(1) w:setTextOffset({x = 0, y = 0})"
        "w:setRect({x = 5, y = 6, width = 100, height = 50}) w:setText('abc')");
    EXPECT_EQ(widget("w")->getSize(), Size(100, 50));
    run("w:resizeToText()");
    // An explicit resizeToText works with auto-resize off, and it keeps the top left corner at (5,
    // 6).
    EXPECT_EQ(widget("w")->getRect(), Rect(Point(5, 6), measured("abc")));
    run("w:setTextHorizontalAutoResize(true) w:setText('abcdef')");
    EXPECT_EQ(widget("w")->getSize(), measured("abcdef"));
    run("w:setTextHorizontalAutoResize(false) w:setTextVerticalAutoResize(true) w:setText('a\\nb')");
    // With only the vertical flag on, the width stays at that of "abcdef" from the step before,
    // although the new text is narrower, and the height becomes that of two lines.
    EXPECT_EQ(widget("w")->getSize(), Size(measured("abcdef").width(), measured("a\nb").height()));
    EXPECT_FALSE(eval<bool>("w:isTextWrap()"));
}

TEST_F(WidgetTextTest, ColouredTextSplitsIntoRunsThatFollowTheWidgetColour)
{
    struct Case
    {
        std::string marked;
        std::string text;
        // Each run is the byte where it starts in the text without marks, and its colour; it lasts
        // until the next run starts.
        std::vector<std::pair<int, Color>> runs;
    };
    const Color base = Color::white;
    // "Hello" fills bytes 0 to 4, so the base run starts at 5. The last comma separates text from
    // colour, which leaves "a, b" whole in the second case, and blanks around the colour name are
    // dropped. An empty text has no run at all, and an unknown colour name gives white.
    const std::vector<Case> cases = {
        {"{Hello, #ff0000} World", "Hello World", {{0, Color::red}, {5, base}}},
        {"{a, b, red}", "a, b", {{0, Color::red}}},
        {"{x,   blue  }y", "xy", {{0, Color::blue}, {1, base}}},
        {"plain", "plain", {{0, base}}},
        {"", "", {}},
        {"{a, no-such-colour}", "a", {{0, Color::white}}},
    };
    makeWidget(Rect(0, 0, 200, 20));
    for (const auto& c : cases) {
        run("w:setColoredText('" + c.marked + "')");
        EXPECT_EQ(widget("w")->getText(), c.text) << c.marked;
        EXPECT_EQ(widget("w")->getTextColors(), c.runs) << c.marked;
    }
    // A new widget colour replaces that of the base run only: the run at 5 turns green and the
    // marked run at 0 stays red.
    run("w:setColoredText('{Hello, #ff0000} World') w:setColor('#00ff00')");
    const std::vector<std::pair<int, Color>> recoloured = {{0, Color::red}, {5, Color::green}};
    EXPECT_EQ(widget("w")->getTextColors(), recoloured);
    EXPECT_EQ(widget("w")->getDrawTextColors(), recoloured);
}

TEST_F(WidgetTextTest, WrappingMovesTheColourRunsWithTheirBytes)
{
    const auto w = makeWidget(Rect(0, 0, 30, 40));
    w->setTextWrap(true);
    w->setColoredText("{alpha beta, red} {gamma delta, #00ff00}end");
    // getText gives the text as set, getDrawText the one with line breaks added. Their byte
    // offsets differ, which is why each has its own list of runs.
    const std::string source = w->getText(), drawn = w->getDrawText();
    ASSERT_NE(drawn, source) << "the text is wrapped";
    const auto& sourceRuns = w->getTextColors();
    const auto& drawnRuns = w->getDrawTextColors();
    ASSERT_EQ(drawnRuns.size(), sourceRuns.size());
    for (size_t i = 0; i < sourceRuns.size(); ++i) {
        EXPECT_EQ(drawnRuns[i].second, sourceRuns[i].second);
        // A break inserted right where a run begins may take the run's
        // colour; the run's first byte follows it.
        size_t at = size_t(drawnRuns[i].first);
        // Steps over breaks at the start of the run, so that the comparison is made with the first
        // real character.
        while (at < drawn.size() && drawn[at] == '\n')
            ++at;
        // The blank between the two marked parts is byte 10 of the source. Wrapping may turn such
        // a blank into a break, so a run that starts with one has no byte to compare.
        if (source[size_t(sourceRuns[i].first)] != ' ') {
            EXPECT_EQ(drawn[at], source[size_t(sourceRuns[i].first)]) << "run " << i;
        }
    }
}

TEST_F(WidgetTextTest, TaggedWordsGetRectanglesUnderlinesAndAnswerByPosition)
{
    const auto w = makeWidget(Rect(10, 10, 300, 20));
    w->setTextAlign(Fw::AlignTopLeft);
    // Lua reads \1 as a byte of value 1 at the start of the word. It marks the word as one without
    // underline, and it is gone from both the text and the reported word.
    run("w:setColoredText('go [text-event]north[/text-event] or [text-event]\\1west[/text-event]')");
    ASSERT_EQ(w->getTextEvents().size(), 2u);
    EXPECT_EQ(w->getText(), "go north or west");
    // The words are known as soon as the text is set, but their rectangles and the underline are
    // checked only after the widget listens.
    run("w:setEventListener(1)");

    const auto& glyphs = w->getGlyphsRects();
    // There is one rectangle per byte of the drawn text, so text offsets serve as glyph indices:
    // "north" in "go north or west" is glyphs 3 to 7.
    ASSERT_EQ(glyphs.size(), w->getDrawText().size());
    const auto& words = w->getTextWordRects();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].word, "north");
    EXPECT_EQ(words[0].rect.left(), glyphs[3].left());
    EXPECT_EQ(words[0].rect.top(), glyphs[3].top());
    EXPECT_EQ(words[0].rect.right(), glyphs[7].right());
    EXPECT_EQ(words[0].rect.bottom(), glyphs[3].bottom());
    EXPECT_EQ(words[1].word, "west");
    // "north" is underlined, "west" (marked) is not.
    EXPECT_EQ(w->getUnderlineBuffer()->getVertexCount(), dashesOver(words[0].rect) * kVerticesPerDash);

    // Each half of each glyph of a word finds it; the glyph before does not.
    for (size_t i = 3; i < 8; ++i) {
        const Rect& g = glyphs[i];
        for (const Point& p : {g.topLeft(), Point(g.left() + g.width() / 2, g.bottom()), g.bottomRight()}) {
            const std::string at = "{x = " + std::to_string(p.x) + ", y = " + std::to_string(p.y) + "}";
            EXPECT_EQ(evalString("w:getTextByPos(" + at + ")"), "north") << i;
        }
    }
    // One pixel to the left, to the right or below the word already finds nothing, so the
    // rectangle's edges are inclusive and have no margin.
    EXPECT_EQ(w->getTextByPos(Point(glyphs[3].left() - 1, glyphs[3].top())), "");
    EXPECT_EQ(w->getTextByPos(Point(glyphs[7].right() + 1, glyphs[7].top())), "");
    EXPECT_EQ(w->getTextByPos(Point(glyphs[3].left(), glyphs[3].bottom() + 1)), "");
}

TEST_F(WidgetTextTest, GlyphRectanglesAreAlignedAndClippedInThePaddingRect)
{
    struct Case
    {
        Fw::AlignmentFlag align;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Fw::AlignTopLeft, "abc"},
        {Fw::AlignCenter, "abc"},
        {Fw::AlignmentFlag(Fw::AlignBottom | Fw::AlignRight), "abc"},
        {Fw::AlignTopLeft, "a much longer text than the widget\nand a second line"},
    };
    for (const auto& c : cases) {
        const auto w = makeWidget(Rect(10, 10, 40, 12));
        w->setPadding(2);
        w->setTextAlign(c.align);
        // Listening first: the tags go with the text's layout.
        w->setEventListener(EVENT_TEXT_CLICK);
        // For a text without a blank, find gives npos and min turns it into the length, so "abc"
        // is tagged as a whole.
        const size_t firstBlank = std::min(c.text.find(' '), c.text.size());
        w->setText("[text-event]" + c.text.substr(0, firstBlank) + "[/text-event]" + c.text.substr(firstBlank));
        // Without a draw, listening again builds the rectangles of the new text.
        w->removeEventListener(EVENT_TEXT_CLICK);
        w->setEventListener(EVENT_TEXT_CLICK);
        // The padding of 2 leaves 36 by 8 pixels, starting at (12, 12), inside the 40 by 12
        // widget.
        const Rect area = w->getPaddingRect();
        const auto& glyphs = w->getGlyphsRects();
        // The tags were taken out of the text, so the glyphs match the bytes of the untagged case
        // text.
        ASSERT_EQ(glyphs.size(), c.text.size());
        // The extents start at the opposite edges of the area, so the visible glyphs, which lie
        // inside it, can only move them outwards to the real bounds.
        int left = area.right(), right = area.left(), top = area.bottom(), bottom = area.top();
        for (size_t i = 0; i < glyphs.size(); ++i) {
            // Line breaks and glyphs clipped away entirely have an invalid rectangle, which would
            // spoil the extents.
            if (!glyphs[i].isValid())
                continue;
            EXPECT_TRUE(area.contains(glyphs[i].topLeft()) && area.contains(glyphs[i].bottomRight()))
                << c.text << " glyph " << i;
            left = std::min(left, glyphs[i].left());
            right = std::max(right, glyphs[i].right());
            top = std::min(top, glyphs[i].top());
            bottom = std::max(bottom, glyphs[i].bottom());
        }
        if (c.align == Fw::AlignTopLeft) {
            EXPECT_EQ(Point(left, top), area.topLeft());
        } else if (c.align & Fw::AlignBottom) {
            // Alignment flags combine, so the bottom is tested as a bit; an equality test as for
            // the top left would miss Bottom with Right.
            EXPECT_EQ(bottom, area.bottom());
        } else {
            // Compares the free space left and right of the text. The two gaps may differ by up to
            // 2 pixels, as an exact split is not always possible.
            EXPECT_LE(std::abs((left - area.left()) - (area.right() - right)), 2) << "centred";
            EXPECT_LE(std::abs((top - area.top()) - (area.bottom() - bottom)), 1) << "centred";
        }
        // Only the two-line case is longer than 10 bytes. Its second line does not fit the 8
        // pixels of height, so its last glyph has no rectangle.
        if (c.text.size() > 10) {
            EXPECT_FALSE(glyphs.back().isValid()) << "the second line lies below the widget";
            EXPECT_FALSE(glyphs[c.text.find('\n')].isValid()) << "a line break has no glyph";
        }
    }
}

TEST_F(WidgetTextTest, AWrappedWordGetsOneRectangleAndUnderlinePerLine)
{
    struct Case
    {
        std::string marked;
        int width;
        size_t pieces; // 0: one per drawn line
    };
    const std::vector<Case> cases = {
        // Longer than the widget: split over lines by the wrapping.
        {"[text-event]abcdefghijklmnop[/text-event]", 40, 0},
        // The word ends a line: one piece, the dropped blank left out.
        {"one [text-event]two[/text-event] three four", 30, 1},
    };
    for (const auto& c : cases) {
        const auto w = makeWidget(Rect(0, 0, c.width, 60));
        w->setTextAlign(Fw::AlignTopLeft);
        w->setTextWrap(true);
        w->setColoredText(c.marked);
        w->setEventListener(EVENT_TEXT_HOVER);
        const std::string drawn = w->getDrawText();
        // Where the whole text is one tagged word, every drawn line holds a piece of it, so the
        // count is the line breaks plus one.
        const size_t pieces = c.pieces > 0 ? c.pieces : size_t(std::count(drawn.begin(), drawn.end(), '\n')) + 1;
        if (c.pieces == 0) {
            // Without this check the case would also pass with the word on a single line, and
            // would then say nothing about wrapping.
            ASSERT_GT(pieces, 1u) << "the word is wrapped: " << drawn;
        }
        const auto& words = w->getTextWordRects();
        size_t dashes = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            // Each piece rounds up on its own, so the dashes must be summed by piece: two pieces 5
            // pixels wide need 4 dashes, while one of 10 would need 3.
            dashes += dashesOver(words[i].rect);
            if (i > 0) {
                EXPECT_GT(words[i].rect.top(), words[i - 1].rect.bottom()) << "one piece per line";
            }
        }
        EXPECT_EQ(words.size(), pieces) << drawn;
        EXPECT_EQ(w->getUnderlineBuffer()->getVertexCount(), dashes * kVerticesPerDash);
        // Removing one listener keeps the words for the other.
        w->setEventListener(EVENT_TEXT_CLICK);
        w->removeEventListener(EVENT_TEXT_HOVER);
        EXPECT_EQ(w->getTextWordRects().size(), pieces);
    }
}

TEST_F(WidgetTextTest, CodeTagsOfAPlainTextBecomeWordsOnceTheWidgetListens)
{
    run("w = make('w') w:setRect({x = 0, y = 0, width = 200, height = 20})");
    run("w:setText('[text-event]a\\nb[/text-event] [text-event]c[/text-event] [text-event]d')");
    EXPECT_EQ(evalString("w:getDrawText()"), "[text-event]a\nb[/text-event] [text-event]c[/text-event] [text-event]d")
        << "tags stay until the widget listens";
    run("w:setEventListener(2) w:setTextAlign(1)");
    EXPECT_EQ(eval<int>("w:getTextAlign()"), int(Fw::AlignLeft));
    // Only the middle pair becomes a word. The first pair spans a line break and the last tag is
    // never closed, so both stay in the text as written.
    EXPECT_EQ(evalString("w:getText()"), "[text-event]a\nb[/text-event] c [text-event]d");
    ASSERT_EQ(widget("w")->getTextEvents().size(), 1u);
    // The offset counts the tags that stayed: 12 bytes for the opening tag, 3 for a, break and b,
    // 13 for the closing tag and one blank put c at 29.
    EXPECT_EQ(widget("w")->getTextEvents()[0].start, 29u);
}

TEST_F(WidgetTextTest, EscapedOutsideTextMakesNoColoursAndNoWords)
{
    makeWidget(Rect(0, 0, 200, 20));
    run("w:setColoredText('{' .. UIWidget.escapeColoredText('Bob}[text-event]x[/text-event]{evil, red') .. ', "
        "#00ff00}')");
    // Escaping turns both opening brackets into "(" and "}" into ")", while "]" stays. The outer
    // mark then ends at its own brace, and as the last comma separates the colour, the inner ",
    // red" remains text and the whole name is green.
    EXPECT_EQ(widget("w")->getText(), "Bob)(text-event]x(/text-event](evil, red");
    const std::vector<std::pair<int, Color>> runs = {{0, Color::green}};
    EXPECT_EQ(widget("w")->getTextColors(), runs);
    EXPECT_TRUE(widget("w")->getTextEvents().empty());
}

TEST_F(WidgetTextTest, TextStyleKeysApplyInOrderAndTheSizeKeyScales)
{
    const auto w = makeWidget(Rect(0, 0, 100, 20));
    // The text key comes before the overflow keys, yet the drawn text is cut to "sty+", so the
    // later keys apply to the text already set.
    w->parseTextStyle(styleOf({{"text", "styled"},
                               {"text-align", "left"},
                               {"text-offset", "2 3"},
                               {"font-size", "14"},
                               {"word-break", "break-all"},
                               {"overflow-wrap", "anywhere"},
                               {"hyphens", "none"},
                               {"text-lang", "pt"},
                               {"text-overflow-character", "+"},
                               {"text-overflow-length", "4"}}));
    EXPECT_EQ(w->getText(), "styled");
    EXPECT_EQ(w->getDrawText(), "sty+");
    EXPECT_EQ(w->getTextAlign(), Fw::translateAlignment("left"));
    EXPECT_EQ(w->getTextOffset(), Point(2, 3));
    // The font-size key sets the scale in tenths: 14 gives 1.4.
    EXPECT_FLOAT_EQ(w->getFontScale(), 1.4f);
    const WrapOptions& options = w->getTextWrapOptions();
    EXPECT_EQ(options.wordBreak, 1);
    EXPECT_EQ(options.overflowWrap, 2);
    EXPECT_EQ(options.hyphens, 0);
    EXPECT_EQ(options.lang, "pt");

    // An unknown word does not keep the earlier setting: word-break goes from 1 to 0 and hyphens
    // from 0 to 1. The font size of 0, in contrast, is ignored.
    w->parseTextStyle(styleOf({{"font-size", "0"}, {"word-break", "odd"}, {"hyphens", "odd"}}));
    EXPECT_FLOAT_EQ(w->getFontScale(), 1.4f) << "a size of 0 changes nothing";
    EXPECT_EQ(w->getTextWrapOptions().wordBreak, 0);
    EXPECT_EQ(w->getTextWrapOptions().hyphens, 1);

    EXPECT_THROW(w->parseTextStyle(styleOf({{"text", "kept"}, {"text-wrap", "maybe"}})), CVMLException);
    EXPECT_EQ(w->getText(), "kept") << "keys before the bad one stay applied";
}

TEST_F(WidgetTextTest, TrueTypeFontsAreNamedByFaceSizeAndOutline)
{
    testsupport::writeFileMakingParents(m_dir.path() / "fonts" / "DejaVuSans.ttf", testsupport::readFile(kDejaVuSans));
    run("w = make('w') watch(w, 'onFontChange') w:setText('Wg')");
    run("w:setTTFFont('fonts/DejaVuSans.ttf', 11, 1, 'black')");
    // The registered name is the file name without folder and extension, the size, then "s" with
    // the outline width and the colour as RRGGBBAA; black is 000000ff.
    EXPECT_EQ(evalString("w:getFont()"), "DejaVuSans_11_s1_000000ff");
    EXPECT_TRUE(g_fonts.fontExists("DejaVuSans_11_s1_000000ff"));
    EXPECT_GT(widget("w")->getTextSize().height(), 0);

    run("w:setTTFFont('fonts/DejaVuSans.ttf', 11, 0, 'black')");
    // With an outline width of 0 the name has no outline part, even though a colour was passed.
    EXPECT_EQ(evalString("w:getFont()"), "DejaVuSans_11");
    // The outline goes to the current face: imported again with it.
    run("w:setStroke(2, '#ff000080')");
    EXPECT_EQ(evalString("w:getFont()"), "DejaVuSans_11_s2_ff000080");
    EXPECT_EQ(widget("w")->getStrokeWidth(), 2);
    // The event carries the path the script gave, not the registered name. setStroke raises it
    // too, because it imports the face again.
    EXPECT_EQ(takeEvents(), "w:onFontChange(fonts/DejaVuSans.ttf) w:onFontChange(fonts/DejaVuSans.ttf) "
                            "w:onFontChange(fonts/DejaVuSans.ttf)");

    // A font named by a face and size ("DejaVuSans_11") gets its outline from
    // that face; a bitmap font without a size only keeps the outline.
    run("w:setFont('DejaVuSans_11') w:setStroke(1, 'black')");
    EXPECT_EQ(evalString("w:getFont()"), "DejaVuSans_11_s1_000000ff");
    run("w:setFont('grid') w:setStroke(3, 'red')");
    EXPECT_EQ(evalString("w:getFont()"), "grid");
    EXPECT_EQ(widget("w")->getStrokeWidth(), 3);
    EXPECT_EQ(widget("w")->getStrokeColor(), Color::red);
    // Drops the events of the font changes above, so the check after the failed load sees only
    // what that load raised.
    takeEvents();

    {
        testsupport::LogWatch log;
        run("w:setTTFFont('fonts/missing.ttf', 12, 0, 'black')");
        const auto messages = log.messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "Failed to load TTF font: fonts/missing.ttf");
    }
    EXPECT_EQ(evalString("w:getFont()"), "grid") << "a face that does not load changes nothing";
    // The outline passed with the missing face is not taken over either: the width is still 3, not
    // 0.
    EXPECT_EQ(widget("w")->getStrokeWidth(), 3);
    EXPECT_EQ(takeEvents(), "");

    // A dot in a folder name is no extension: the widget looks the face up
    // under the name it was registered with.
    testsupport::writeFileMakingParents(m_dir.path() / "fonts.d" / "Face.ttf", testsupport::readFile(kDejaVuSans));
    // The name has no extension although the file is Face.ttf, so it is completed on loading.
    // Cutting at the last dot of the whole path would leave "fonts" and lose the face name.
    run("w:setTTFFont('fonts.d/Face', 12, 0, 'black')");
    EXPECT_EQ(evalString("w:getFont()"), "Face_12");
    EXPECT_EQ(takeEvents(), "w:onFontChange(fonts.d/Face)");

    // A style with both kinds of font uses the TrueType one, outline included.
    widget("w")->parseTextStyle(styleOf(
        {{"font", "grid"}, {"ttf-font", "fonts/DejaVuSans.ttf"}, {"ttf-font-size", "14"}, {"stroke", "1 #0000ffff"}}));
    EXPECT_EQ(evalString("w:getFont()"), "DejaVuSans_14_s1_0000ffff");
}

} // namespace
