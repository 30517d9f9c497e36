// Wrapping text to a pixel width: where lines break, which bytes wrapping
// inserts and drops, and how colour runs follow. The fonts are read by
// BitmapFont::load from description files over a glyph picture that
// ImageMagick draws for the test; no display is needed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cvml/cvml_document.h"
#include "core/test_support.h"
#include "graphics/gl_test_support.h"
#include "graphics/text/bitmap_font.h"

namespace {

// The glyph picture: 16 x 16 cells of 8 x 4 pixels for the glyphs 0..255, all
// transparent (a glyph as wide as its cell) except one pixel that makes '-' 2
// pixels wide and every glyph from 0x80 up 3 pixels wide. With a spacing of 1
// the wrap font's widths are:
//   a byte below 0x80 (letters, digits, control bytes)  9
//   the space (space-width 3), also for a tab            4
//   '-'                                                   3
//   a lone byte from 0x80 up                              4
//   a 2-, 3- or 4-byte UTF-8 sequence                     7, 11, 15
// (a sequence is as wide as the text box of its bytes: no spacing after its
// last byte).
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 4;
constexpr int kColumns = 16;
// The limit is set by hand before the fonts load. The picture is 128 x 64 pixels, well inside it.
constexpr int kTextureSizeLimit = 1024;

// Each of these is a glyph's advance plus 1 pixel of spacing, such as 8 + 1 for a letter. They
// must change together with the picture and the spacing and space-width in kWrapFont, because the
// widths and expected strings in the cases are worked out from them.
constexpr int kLetter = 9;
constexpr int kSpace = 4;
constexpr int kHyphen = 3;
constexpr int kHighByte = 4;
constexpr int kTwoBytes = 7;
constexpr int kThreeBytes = 11;

// Starting at glyph 0 gives the control bytes cells of their own, so they measure as wide as a
// letter here, unlike in kControlGapFont.
const char* const kWrapFont = "Font\n"
                              "  name: wrap\n"
                              "  texture: glyphs\n"
                              "  height: 4\n"
                              "  glyph-size: 8 4\n"
                              "  space-width: 3\n"
                              "  first-glyph: 0\n"
                              "  spacing: 1 0\n";

// Glyphs from 32 up only, all 8 wide with no spacing: the control bytes
// below 32 have no glyph.
const char* const kControlGapFont = "Font\n"
                                    "  name: gaps\n"
                                    "  texture: glyphs\n"
                                    "  height: 4\n"
                                    "  glyph-size: 8 4\n"
                                    "  space-width: 4\n"
                                    "  fixed-glyph-width: 8\n";

// Gives one drawing command for a pixel in the top row of a glyph's cell. For '-' (45) and column
// 1 the cell is column 13, row 2, which gives "point 105,8 ". The trailing space lets the commands
// be joined into a single -draw argument.
std::string pointAtColumn(int glyph, int column)
{
    const int x = (glyph % kColumns) * kCellWidth + column;
    const int y = (glyph / kColumns) * kCellHeight;
    return "point " + std::to_string(x) + "," + std::to_string(y) + " ";
}

// Holds both fonts in static members, so the picture is drawn and loaded once for the whole suite.
// The tests only read the fonts, which is what makes sharing them possible.
class TextWrapTest : public ::testing::Test
{
protected:
    // The steps depend on each other: the picture must be on disk before the directory is mounted,
    // and the mount and the texture size limit must be in place before a font is loaded.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<testsupport::TempDir>("corvanth-text-wrap");
        // The rightmost drawn column decides the width of a glyph: column 1 makes '-' 2 pixels
        // wide, and column 2 makes the bytes from 0x80 up 3 pixels wide.
        std::string points = pointAtColumn('-', 1);
        for (int glyph = 0x80; glyph < BitmapFont::kGlyphCount; ++glyph)
            points += pointAtColumn(glyph, 2);
        const auto made = testsupport::runProgram(
            {"/usr/bin/convert", "-size",
             std::to_string(kColumns * kCellWidth) + "x" + std::to_string(16 * kCellHeight), "xc:none", "-fill",
             "white", "-draw", points, "PNG32:" + (*s_dir / "glyphs.png").string()});
        // A failed ASSERT returns from this function, so without a picture nothing is mounted and
        // both fonts stay null.
        ASSERT_TRUE(made.has_value()) << "ImageMagick drew no glyph picture";
        gltest::mountForTest(s_dir->path());
        // No graphics device gives the texture size limit here; the picture
        // is small.
        g_graphics.setMaxTextureSize(kTextureSizeLimit);
        s_font = loadFont(kWrapFont);
        s_gapFont = loadFont(kControlGapFont);
    }

    // Undoes the setup from the users down to the source: the fonts go first, then the cached
    // textures, then the resource system, and the directory it was mounted on goes last.
    static void TearDownTestSuite()
    {
        s_font.reset();
        s_gapFont.reset();
        g_textures.clearCache();
        g_resources.terminate();
        g_graphics.setMaxTextureSize(-1);
        s_dir.reset();
    }

    // Takes the font's name from the description itself and then loads the rest from the same
    // node. The description's texture name, glyphs, matches the glyphs.png that the setup wrote to
    // the mounted directory.
    static BitmapFontPtr loadFont(const std::string& description)
    {
        const auto node = CVMLDocument::parseText(description, "/test.cvfont")->at("Font");
        auto font = std::make_shared<BitmapFont>(node->at("name")->value<std::string>());
        font->load(node);
        return font;
    }

    // Wraps with the suite's main font. Leaving out colors passes a null pointer, which wrapText
    // must accept.
    static std::string wrap(std::string_view text, int maxWidth, const WrapOptions& options = {},
                            TextColors* colors = nullptr)
    {
        return s_font->wrapText(text, maxWidth, options, colors);
    }

    static inline std::unique_ptr<testsupport::TempDir> s_dir;
    static inline BitmapFontPtr s_font;
    static inline BitmapFontPtr s_gapFont;
};

// The numbers follow the case names below. For wordBreak 0 is normal, 1 break-all and 2 keep-all;
// for overflowWrap 0 is normal, 1 break-word and 2 anywhere; for hyphens 0 is none, 1 manual and 2
// auto.
WrapOptions withOptions(int wordBreak, int overflowWrap, int hyphens, bool treatCjkAsLetters = false)
{
    WrapOptions options;
    options.wordBreak = wordBreak;
    options.overflowWrap = overflowWrap;
    options.hyphens = hyphens;
    options.treatCjkAsLetters = treatCjkAsLetters;
    return options;
}

std::vector<int> indicesOf(const TextColors& colors)
{
    std::vector<int> indices;
    for (const auto& run : colors)
        indices.push_back(run.first);
    return indices;
}

// Each run's red value is its starting index, so after wrapping has moved the index the colour
// still tells which run it was.
TextColors runsAt(const std::vector<int>& indices)
{
    TextColors colors;
    for (const int index : indices)
        colors.emplace_back(index, Color(index, 0, 0));
    return colors;
}

// Checks the picture and the font description against the constants, so that a wrong glyph width
// fails here by name and not as a puzzling line break in another test. The advances leave out the
// spacing, hence the + 1.
TEST_F(TextWrapTest, TheFixtureFontHasTheWidthsTheCasesCountOn)
{
    ASSERT_TRUE(s_font->getTexture());
    EXPECT_EQ(s_font->getGlyphSpacing().width(), 1);
    EXPECT_EQ(s_font->getGlyphsAdvance()['a'] + 1, kLetter);
    EXPECT_EQ(s_font->getGlyphsAdvance()[' '] + 1, kSpace);
    // The tab's own glyph is as wide as a letter. Wrapping replaces a tab with a space and
    // measures it as 4 pixels, so this advance must not show up in the wrapped widths.
    EXPECT_EQ(s_font->getGlyphsAdvance()['\t'] + 1, kLetter);
    EXPECT_EQ(s_font->getGlyphsAdvance()['-'] + 1, kHyphen);
    EXPECT_EQ(s_font->getGlyphsAdvance()[0xE4] + 1, kHighByte);
    EXPECT_EQ(s_font->getGlyphsAdvance()[0xFF] + 1, kHighByte);
    // A sequence has spacing between its bytes but none after the last: two bytes take 3 + 1 + 3 =
    // 7 pixels, three take 3 + 1 + 3 + 1 + 3 = 11.
    EXPECT_EQ(2 * (kHighByte - 1) + 1, kTwoBytes);
    EXPECT_EQ(3 * (kHighByte - 1) + 2, kThreeBytes);
}

struct WrapCase
{
    const char* name;
    std::string text;
    int maxWidth;
    WrapOptions options;
    std::string expected;
};

// Passes a colour run at 0 so that the code moving the runs is exercised in each case as well. The
// runs themselves are not compared here; ColourRunsFollowTheBytesWrappingInsertsAndDrops does
// that.
void expectWrapped(const BitmapFont& font, const std::vector<WrapCase>& cases)
{
    for (const auto& c : cases) {
        TextColors colors = runsAt({0});
        EXPECT_EQ(font.wrapText(c.text, c.maxWidth, c.options, &colors), c.expected) << c.name;
    }
}

// A line may be exactly as wide as the limit. When a unit overflows, the line is broken after its
// last space, tab or hyphen, or directly before the unit if it has none. For "ab cde" at 40, "ab
// cd" takes 9 + 9 + 4 + 9 + 9 = 40 and fits, so 'e' overflows and takes "cd" down with it.
TEST_F(TextWrapTest, LinesBreakAtSpacesAndHyphensOrBeforeTheUnitThatOverflows)
{
    // Some literals are split after a hex escape because the next character is itself a hex digit:
    // written in one piece, \xB8 followed by 'a' would be read as one longer escape.
    expectWrapped(
        *s_font,
        {
            {"a line exactly full does not break", "aaaa", 4 * kLetter, {}, "aaaa"},
            {"one pixel less breaks before the last letter", "aaaa", 4 * kLetter - 1, {}, "aaa\na"},
            {"the space stays at the end of the upper line", "ab cd", 30, {}, "ab \ncd"},
            {"what followed the space goes down with the letter", "ab cde", 40, {}, "ab \ncde"},
            {"a space that does not fit starts the next line", "abc d", 29, {}, "abc\n d"},
            {"a hyphen of the text is a break after it", "ab-cd", 35, {}, "ab-\ncd"},
            {"the later of two opportunities is used", "a b cd", 40, {}, "a b \ncd"},
            {"a tab is one space of the space's width", "a\tb", kLetter + kSpace + kLetter, {}, "a b"},
            {"a tab is a break opportunity", "ab\tcd", 30, {}, "ab \ncd"},
            {"a 2-byte sequence is as wide as its text box", "ab\xC3\xA9", 2 * kLetter + kTwoBytes, {}, "ab\xC3\xA9"},
            {"...and breaks when that box does not fit", "ab\xC3\xA9", 2 * kLetter + kTwoBytes - 1, {}, "ab\n\xC3\xA9"},
            {"a lone lead byte at the end is one byte", "ab\xE4", 2 * kLetter + kHighByte, {}, "ab\xE4"},
            {"a lead byte without its continuation bytes",
             "\xE4\xB8"
             "a",
             2 * kHighByte + kLetter,
             {},
             "\xE4\xB8"
             "a"},
            {"a stray continuation byte is one byte", "\xB8\xB8\xB8", 2 * kHighByte, {}, "\xB8\xB8\n\xB8"},
        });
}

// A line feed resets both the measured width and the remembered break. In "a b\ncdef" at 30, "cde"
// takes 27 and 'f' overflows; the space belongs to the line above, so the cut falls before 'f'.
TEST_F(TextWrapTest, ExistingLineFeedsStayAndEachLineIsWrappedOnItsOwn)
{
    expectWrapped(*s_font,
                  {
                      {"a line feed starts a fresh line", "abc\nabcd", 4 * kLetter, {}, "abc\nabcd"},
                      {"an opportunity does not survive a line feed", "a b\ncdef", 30, {}, "a b\ncde\nf"},
                      {"empty lines stay", "\n\nab\n", 10, {}, "\n\na\nb\n"},
                      {"the line after a line feed is measured from zero", "ab cd\nef gh", 30, {}, "ab \ncd\nef \ngh"},
                  });
}

// With no opportunity on the line, the options decide whether a cut shows a '-'. It takes auto
// hyphens together with break-word, anywhere or break-all for a Latin word to get one. The
// inserted '-' is not counted against the width: "ab-" measures 21 pixels and is still expected at
// a limit of 20.
TEST_F(TextWrapTest, LongWordsAreCutWithHyphensOnlyWhereAskedFor)
{
    // The no-break cases show that the joined words are cut like one long word. With the no-break
    // space, "ab", the space and 'c' take 18 + 7 + 9 = 34 of 40 pixels, so the cut comes before
    // 'd' and not at the space.
    expectWrapped(
        *s_font,
        {
            {"normal overflow, auto hyphens: cut without hyphens", "abcdefg", 20, withOptions(0, 0, 2),
             "ab\ncd\nef\ng"},
            {"break-word, auto hyphens: each cut ends with '-'", "abcdefg", 20, withOptions(0, 1, 2),
             "ab-\ncd-\nef-\ng"},
            {"break-word, manual hyphens: cuts without hyphens", "abcdefg", 20, withOptions(0, 1, 1), "ab\ncd\nef\ng"},
            {"break-all cuts with a hyphen even under normal overflow", "abc", 20, withOptions(1, 0, 2), "ab-\nc"},
            {"anywhere cuts with a hyphen too", "abc", 20, withOptions(0, 2, 2), "ab-\nc"},
            {"keep-all wraps as normal", "abc", 20, withOptions(2, 0, 2), "ab\nc"},
            {"break-all still prefers an opportunity, without a hyphen", "a bcd", 30, withOptions(1, 0, 2), "a \nbcd"},
            {"a no-break space holds its words together",
             "ab\xC2\xA0"
             "cde",
             40,
             {},
             "ab\xC2\xA0"
             "c\nde"},
            {"a word joiner too",
             "ab\xE2\x81\xA0"
             "cde",
             40,
             {},
             "ab\xE2\x81\xA0"
             "c\nde"},
            {"a no-break unit that overflows is cut before, auto hyphens", "abc\xC2\xA0", 30, withOptions(0, 0, 2),
             "abc-\n\xC2\xA0"},
        });
}

// Under normal overflow a cut before a CJK character gets a '-' with auto hyphens, where a cut
// before a Latin letter gets none. The sample character ends in 0xAD, the same value as a lone
// soft hyphen byte, so it also shows that bytes inside a sequence are not taken for one.
TEST_F(TextWrapTest, CjkCharactersCutWithAHyphenUnlessTreatedAsLetters)
{
    // "ab" and one character that overflows a line without an opportunity,
    // under word-break normal and overflow-wrap normal.
    const std::string chinese = "\xE4\xB8\xAD"; // U+4E2D, its last byte 0xAD
    // One pixel short of "ab" plus a 3-byte character: 18 + 11 - 1 = 28. The character overflows
    // and must be cut off.
    const int width = 2 * kLetter + kThreeBytes - 1;
    expectWrapped(
        *s_font,
        {
            {"CJK, auto hyphens", "ab" + chinese, width, withOptions(0, 0, 2), "ab-\n" + chinese},
            {"CJK, manual hyphens", "ab" + chinese, width, withOptions(0, 0, 1), "ab\n" + chinese},
            {"CJK as letters, auto hyphens", "ab" + chinese, width, withOptions(0, 0, 2, true), "ab\n" + chinese},
            {"a Latin letter, auto hyphens", "abc", 2 * kLetter + kLetter - 1, withOptions(0, 0, 2), "ab\nc"},
            {"a Latin 2-byte letter, auto hyphens", "ab\xC3\xA9", 2 * kLetter + kTwoBytes - 1, withOptions(0, 0, 2),
             "ab\n\xC3\xA9"},
        });

    // The edges of the CJK ranges, and the code points just outside them.
    struct Edge
    {
        const char* bytes;
        bool cjk;
    };
    // Each entry is a 3-byte sequence, so the same width of 28 forces the cut before it, and the
    // '-' alone tells how the character was classed.
    const Edge edges[] = {
        {"\xE4\xB8\x80", true},  {"\xE9\xBF\xBF", true},  {"\xE3\x90\x80", true},  {"\xE4\xB6\xBF", true},
        {"\xE3\x81\x80", true},  {"\xE3\x83\xBF", true},  {"\xEA\xB0\x80", true},  {"\xED\x9E\xAF", true},
        {"\xE3\x80\xBF", false}, {"\xE3\x84\x80", false}, {"\xEA\x80\x80", false}, {"\xED\x9E\xB0", false},
    };
    for (const auto& edge : edges) {
        const std::string text = std::string("ab") + edge.bytes;
        // The bytes are printed through PrintToString so that a failure names the entry legibly.
        EXPECT_EQ(wrap(text, width, withOptions(0, 0, 2)), std::string(edge.cjk ? "ab-\n" : "ab\n") + edge.bytes)
            << testing::PrintToString(edge.bytes);
    }
}

// Both marks take no room while a line is measured. In "ab", soft hyphen, "cd" at 30, "abc" takes
// 27 and 'd' overflows, so the line breaks at the mark. A used soft hyphen leaves a '-' unless
// hyphens is 0; a used zero-width space leaves nothing.
TEST_F(TextWrapTest, SoftHyphensAndZeroWidthSpacesAreDroppedAndOfferABreak)
{
    const std::string shy = "\xC2\xAD";
    const std::string zwsp = "\xE2\x80\x8B";
    // With its option switched off, a mark stays in the text and is measured as an ordinary
    // sequence: 7 pixels for the soft hyphen, 11 for the zero-width space.
    WrapOptions keepSoftHyphens;
    keepSoftHyphens.breakAtSoftHyphen = false;
    WrapOptions keepZeroWidthSpaces;
    keepZeroWidthSpaces.breakAtZeroWidthSpace = false;
    expectWrapped(
        *s_font,
        {
            {"used soft hyphen, manual hyphens: a visible '-'", "ab" + shy + "cd", 30, withOptions(0, 1, 1), "ab-\ncd"},
            {"used soft hyphen, auto hyphens: a visible '-'", "ab" + shy + "cd", 30, withOptions(0, 1, 2), "ab-\ncd"},
            {"used soft hyphen, no hyphens: it disappears", "ab" + shy + "cd", 30, withOptions(0, 1, 0), "ab\ncd"},
            {"an unused soft hyphen disappears", "ab" + shy + "cd", 100, {}, "abcd"},
            {"a Latin-1 soft hyphen byte too",
             "ab\xAD"
             "cd",
             100,
             {},
             "abcd"},
            {"...and it breaks like one",
             "ab\xAD"
             "cd",
             30,
             {},
             "ab-\ncd"},
            {"a used zero-width space leaves no mark", "ab" + zwsp + "cd", 30, withOptions(0, 1, 2), "ab\ncd"},
            {"an unused zero-width space disappears", "ab" + zwsp + "cd", 100, {}, "abcd"},
            {"a soft hyphen kept by the options is an ordinary sequence", "ab" + shy + "c", 2 * kLetter + kTwoBytes,
             keepSoftHyphens, "ab" + shy + "\nc"},
            {"a zero-width space kept by the options too", "ab" + zwsp + "c", 2 * kLetter + kThreeBytes,
             keepZeroWidthSpaces, "ab" + zwsp + "\nc"},
            {"a space after the soft hyphen is the later opportunity", "a" + shy + "b cd", 35, {}, "ab \ncd"},
        });
}

// A break never leaves an empty line, or a line of a lone hyphen, above the
// unit it makes room for.
TEST_F(TextWrapTest, NoBreakLeavesAnEmptyLine)
{
    const std::string shy = "\xC2\xAD";
    const std::string zwsp = "\xE2\x80\x8B";
    // A unit wider than the limit still goes on a line of its own, so wrapping moves forward at
    // any positive width. A mark at the start of a line is dropped without offering a break; using
    // it for "abc" at 20 would put an empty line or a lone '-' above the word.
    expectWrapped(*s_font,
                  {
                      {"letters wider than the whole width", "abc", 5, {}, "a\nb\nc"},
                      {"...cut with auto hyphens", "abc", 5, withOptions(0, 1, 2), "a-\nb-\nc"},
                      {"...under overflow-wrap normal", "abc", 5, withOptions(0, 0, 2), "a\nb\nc"},
                      {"...as CJK characters", "\xE4\xB8\x80\xE4\xB8\x80", 5, withOptions(0, 0, 2),
                       "\xE4\xB8\x80-\n\xE4\xB8\x80"},
                      {"a space wider than the whole width", " a", 3, {}, " \na"},
                      {"a zero-width space at the start offers no break", zwsp + "abc", 20, {}, "ab\nc"},
                      {"a soft hyphen at the start offers no break", shy + "abc", 20, withOptions(0, 1, 1), "ab\nc"},
                      {"nor one right after a line feed", "x\n" + shy + "abc", 20, withOptions(0, 1, 1), "x\nab\nc"},
                  });
}

// A byte without a glyph (a size of -1 and no advance) takes no room beyond
// the spacing, as it takes none when the text is drawn.
TEST_F(TextWrapTest, BytesWithoutAGlyphTakeNoRoom)
{
    // Confirms that byte 1 really has the size of -1 that the cases are about.
    ASSERT_EQ(s_gapFont->getGlyphsSize()[1].width(), -1);
    // The letters take 3 * 8 = 24 pixels, so 23 must break and 24 must not. If the -1 were added
    // as a width, the three control bytes would bring the total down to 21 and the first case
    // would not break.
    expectWrapped(*s_gapFont, {
                                  {"control bytes between letters",
                                   "ab\x01\x01\x01"
                                   "c",
                                   23,
                                   {},
                                   "ab\x01\x01\x01\nc"},
                                  {"the letters alone fit",
                                   "ab\x01\x01\x01"
                                   "c",
                                   24,
                                   {},
                                   "ab\x01\x01\x01"
                                   "c"},
                              });
}

// A limit of zero or less turns wrapping off altogether: even the soft hyphen, which wrapping
// would drop, stays in the text, and the runs keep their indices.
TEST_F(TextWrapTest, NoWidthOrNoTextGivesTheTextBackUnchanged)
{
    const std::string text = "ab\xC2\xAD"
                             "cd ef";
    for (const int maxWidth : {0, -5}) {
        TextColors colors = runsAt({0, 4, 7});
        EXPECT_EQ(wrap(text, maxWidth, {}, &colors), text) << maxWidth;
        EXPECT_EQ(indicesOf(colors), (std::vector<int>{0, 4, 7})) << maxWidth;
    }
    // Empty text returns early too. The run at 3 lies beyond its end and is neither moved nor
    // clamped.
    TextColors colors = runsAt({0, 3});
    EXPECT_EQ(wrap("", 10, {}, &colors), "");
    EXPECT_EQ(indicesOf(colors), (std::vector<int>{0, 3}));
    // Here breaks are inserted while the run list is null, so the steps that move runs must cope
    // with having none.
    EXPECT_EQ(wrap("abc", 1, {}, nullptr), "a\nb\nc");
}

// A wrapping case with colour runs. runs and expectedRuns have the same length in each case,
// because runs that end up at the same index are kept and not merged.
struct ColorCase
{
    const char* name;
    std::string text;
    int maxWidth;
    WrapOptions options;
    std::vector<int> runs;
    std::string expected;
    std::vector<int> expectedRuns;
};

// Runs are (index, colour): a run holds from its index up to the next run.
TEST_F(TextWrapTest, ColourRunsFollowTheBytesWrappingInsertsAndDrops)
{
    const std::string shy = "\xC2\xAD";
    const std::string zwsp = "\xE2\x80\x8B";
    // Inserted bytes move the runs that start after the insertion point. In the forced cut, '-'
    // and the line feed go in at 2: the run at 2 stays and colours them, and the run at 3 moves to
    // 5. At a used soft hyphen the drop comes first, taking the runs 4 and 5 to 2 and 3, and the
    // insertion at 2 then moves 3 to 5.
    const std::vector<ColorCase> cases = {
        // A line feed inserted at 4 moves the run at 10 to 11; the run at 4
        // keeps its index and so now starts at the line feed.
        {"inserted line feed", "abc defghijk", 72, {}, {0, 4, 10}, "abc \ndefghijk", {0, 4, 11}},
        {"hyphen and line feed of a forced cut",
         "abcd",
         20,
         withOptions(0, 1, 2),
         {0, 1, 2, 3},
         "ab-\ncd",
         {0, 1, 2, 5}},
        {"three breaks", "abcdefg", 20, {}, {0, 3, 6}, "ab\ncd\nef\ng", {0, 4, 8}},
        // A run that starts at the dropped bytes starts where they were, at
        // the byte that followed them; later runs move back by their count.
        {"run at an unused soft hyphen", "ab" + shy + "cd", 100, {}, {0, 2}, "abcd", {0, 2}},
        {"runs after an unused soft hyphen", "ab" + shy + "cd", 100, {}, {0, 4, 5}, "abcd", {0, 2, 3}},
        {"runs inside the dropped bytes", "ab" + zwsp + "cd", 100, {}, {0, 3, 4, 5}, "abcd", {0, 2, 2, 2}},
        {"drops add up",
         zwsp + "a" + shy + "b" + shy + "c",
         100,
         {},
         {0, 3, 4, 6, 7, 9, 10},
         "abc",
         {0, 0, 1, 1, 2, 2, 3}},
        // The soft hyphen used as the break: its '-' is inserted where the
        // run of the following word starts, and takes that run's colour.
        {"run at a used soft hyphen", "ab" + shy + "cd", 30, {}, {0, 2, 4, 5}, "ab-\ncd", {0, 2, 2, 5}},
        {"a run at the end stays at the end", "ab" + shy + "cd", 100, {}, {0, 6}, "abcd", {0, 4}},
        {"...also past an inserted line feed", "abcd", 20, {}, {0, 4}, "ab\ncd", {0, 5}},
    };
    for (const auto& c : cases) {
        TextColors colors = runsAt(c.runs);
        EXPECT_EQ(wrap(c.text, c.maxWidth, c.options, &colors), c.expected) << c.name;
        EXPECT_EQ(indicesOf(colors), c.expectedRuns) << c.name;
        // Compares each colour with the run's original index, so two runs that changed places
        // would be noticed even where their new indices are equal.
        for (size_t i = 0; i < colors.size(); ++i)
            EXPECT_EQ(colors[i].second, Color(c.runs[i], 0, 0)) << c.name << ": the colours keep their order";
    }
}

// The position itself is excluded: with position 4 and an offset of 2, the run at 4 stays while 5
// and 10 become 7 and 12. That is why text inserted where a run starts takes that run's colour.
TEST(BitmapFontUpdateColorsTest, MovesOnlyTheRunsAfterThePosition)
{
    TextColors colors = runsAt({0, 4, 5, 10});
    BitmapFont::updateColors(&colors, 4, 2);
    EXPECT_EQ(indicesOf(colors), (std::vector<int>{0, 4, 7, 12}));
    // A position of -1 lies before index 0, so the first run moves as well.
    BitmapFont::updateColors(&colors, -1, 1);
    EXPECT_EQ(indicesOf(colors), (std::vector<int>{1, 5, 8, 13}));
    // A null list is accepted and does nothing; wrapText may be called without runs.
    BitmapFont::updateColors(nullptr, 0, 1);
}

} // namespace
