// The colour-group and text-event scanners of widget text, checked against
// the regular expressions they stand for on every short text of a small
// alphabet of markup pieces, and the rewrites built on them.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/text_markup_oracle.h"
#include "ui/ui_text_markup.h"

namespace {

using namespace markuporacle;

// Texts of up to six pieces, each a markup fragment or a plain byte.
std::vector<std::string> markupTexts(size_t count)
{
    // Whole tags are pieces of their own, because single random bytes would hardly ever spell one.
    // Loose brackets, breaks and the \x01 byte produce the near misses around them.
    static const std::vector<std::string> pieces = {
        "{", "}", ",", " ", "a", "b", "\n", "\r", "\x01", "[", "]", "[text-event]", "[/text-event]", "#f00", ", "};
    // The fixed seed gives the same texts on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(20261218);
    // Both bounds are inclusive, hence size() - 1. A length of 0 gives the empty text, which the
    // scanners have to handle too.
    std::uniform_int_distribution<size_t> length(0, 6), piece(0, pieces.size() - 1);
    std::vector<std::string> texts;
    for (size_t i = 0; i < count; ++i) {
        std::string text;
        // The length is drawn once, in the initialiser; drawing it in the condition would change
        // the distribution.
        for (size_t n = length(random); n > 0; --n)
            text += pieces[piece(random)];
        texts.push_back(text);
    }
    return texts;
}

TEST(TextMarkupScannerTest, ScannersFindWhatTheExpressionsFind)
{
    for (const std::string& text : markupTexts(20000)) {
        ASSERT_EQ(scannedColorGroup(text), expectedColorGroup(text)) << text;
        ASSERT_EQ(scannedEventTag(text), expectedEventTag(text)) << text;
        // Text and events are compared separately, as a scanner can strip the tags correctly and
        // still report a wrong range.
        const auto code = textmarkup::takeCodeTags(text);
        const auto expected = expectedCodeTags(text);
        ASSERT_EQ(code.text, expected.text) << text;
        ASSERT_TRUE(sameEvents(code.events, expected.events)) << text;
    }
}

TEST(TextMarkupScannerTest, ColourGroupsSplitAtTheLastUsableComma)
{
    struct Case
    {
        std::string text, part, color;
    };
    // The last comma splits, so "{a, b, red}" gives the part "a, b". Blanks after that comma are
    // skipped, but those behind the colour stay: "red  ".
    const std::vector<Case> cases = {
        {"x {Hello, #ff0000} World", "Hello", "#ff0000"},
        {"{a, b, red}", "a, b", "red"},
        {"{a,  red  }", "a", "red  "},
        {"{a,}{b,   }", "b", " "}, // the first group has no colour; blanks keep one byte
        {"{,x}{{a,b}", "{a", "b"}, // an empty part is no group
    };
    for (const auto& c : cases) {
        const auto group = textmarkup::findColorGroup(c.text);
        // An assertion and not an expectation, since the lines below dereference the group.
        ASSERT_TRUE(group) << c.text;
        EXPECT_EQ(group->part, c.part) << c.text;
        EXPECT_EQ(group->color, c.color) << c.text;
    }
    // One text lacks the closing brace, the other has no comma.
    EXPECT_FALSE(textmarkup::findColorGroup("{a, red"));
    EXPECT_FALSE(textmarkup::findColorGroup("no groups {here}"));
}

TEST(TextMarkupScannerTest, LongTextsAreScannedWithoutRecursion)
{
    // 4 MiB of plain text between the tags. A matcher that recursed once per byte could run out of
    // stack here.
    std::string text(4 << 20, 'a');
    text.insert(0, "[text-event]");
    text += "[/text-event]{";
    // An opened group with a million commas and no closing brace: each comma is a possible split,
    // yet none makes a group.
    text += std::string(1 << 20, ',');
    EXPECT_FALSE(textmarkup::findColorGroup(text));
    const auto tag = textmarkup::findEventTag(text);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->word.size(), size_t(4 << 20));
}

TEST(TextMarkupPieceTest, TaggedWordsGetTheRangeWhereTheyLand)
{
    struct Case
    {
        std::string piece;
        std::string text;
        std::vector<std::string> words; // each with its range checked against text
    };
    const std::vector<Case> cases = {
        {"see [text-event]Bob[/text-event] and [text-event]Ann[/text-event]", "see Bob and Ann", {"Bob", "Ann"}},
        {"[text-event]\x01quiet[/text-event]!", "quiet!", {"quiet"}},
        // The pair around a line break is no event, yet its tags go: the
        // event after it lands where the shortened text has it.
        {"[text-event]a\nb[/text-event] [text-event]c[/text-event]", "a\nb c", {"c"}},
        {"x [text-event]open", "x [text-event]open", {}},
        {"[text-event][/text-event]z", "z", {""}},
    };
    for (const auto& c : cases) {
        // The 10 is the position at which the piece starts in a larger text, and event ranges are
        // counted from there: "Bob" at 4..7 of the piece is reported as 14..17.
        const auto piece = textmarkup::takeEventTags(c.piece, 10);
        EXPECT_EQ(piece.text, c.text) << c.piece;
        // Must stop on a mismatch, because the loop indexes events by the number of words.
        ASSERT_EQ(piece.events.size(), c.words.size()) << c.piece;
        for (size_t i = 0; i < c.words.size(); ++i) {
            const TextEvent& event = piece.events[i];
            EXPECT_EQ(event.word, c.words[i]);
            // Taking the 10 off again leads back into the piece's own text.
            EXPECT_EQ(piece.text.substr(event.start - 10, event.end - event.start), c.words[i]) << c.piece;
        }
    }
    // A \x01 right after the opening tag turns the underline off and is itself dropped, as the
    // "quiet" row shows.
    EXPECT_TRUE(textmarkup::takeEventTags("[text-event]\x01q[/text-event]", 0).events.at(0).noUnderline);
    EXPECT_FALSE(textmarkup::takeEventTags("[text-event]q[/text-event]", 0).events.at(0).noUnderline);
}

TEST(TextMarkupPieceTest, CodeTagsAroundALineBreakStayInTheText)
{
    // The literal is split because a hex escape takes as many hex digits as follow, and "c" is
    // one.
    const auto tagged = textmarkup::takeCodeTags("[text-event]a\nb[/text-event] [text-event]\x01"
                                                 "c[/text-event]");
    // takeEventTags drops the tags of such a pair; takeCodeTags keeps them.
    EXPECT_EQ(tagged.text, "[text-event]a\nb[/text-event] c");
    ASSERT_EQ(tagged.events.size(), 1u);
    // The kept part counts: 12 for the opening tag, 3 for the text, 13 for the closing tag and 1
    // for the blank.
    EXPECT_EQ(tagged.events[0].start, 29u);
    EXPECT_TRUE(tagged.events[0].noUnderline);
}

TEST(TextMarkupPieceTest, EscapedTextCarriesNoMarkup)
{
    const std::string hostile = "{Bob, red}[text-event]x[/text-event]";
    const std::string escaped = textmarkup::escapeColoredText(hostile);
    // Braces become parentheses, but of a tag just the opening bracket changes, which is enough to
    // stop it from being one.
    EXPECT_EQ(escaped, "(Bob, red)(text-event]x(/text-event]");
    EXPECT_EQ(textmarkup::escapeColoredText("plain, [words] stay"), "plain, [words] stay");
}

TEST(TextMarkupPieceTest, IndexMapFollowsBreaksHyphensAndDroppedBlanks)
{
    struct Case
    {
        std::string source, wrapped;
        // One entry longer than the source, since the position behind the last byte is mapped too.
        std::vector<size_t> map;
    };
    // In "ab cd" the blank at 2 was dropped for the break, so it maps to 3, the same place as "c".
    // In "abcd" the inserted hyphen and break push "c" from 2 to 4. An empty wrapped text maps
    // each position to 0.
    const std::vector<Case> cases = {
        {"ab cd", "ab\ncd", {0, 1, 3, 3, 4, 5}},
        {"ab  cd", "ab\ncd", {0, 1, 3, 3, 3, 4, 5}},
        {"abcd", "ab-\ncd", {0, 1, 4, 5, 6}},
        {"ab", "", {0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textmarkup::wrapIndexMap(c.source, c.wrapped), c.map) << c.source;
}

} // namespace
