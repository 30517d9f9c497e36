// The base and CSS style keys: every key read back through its property, the
// shorthands, anchors and layouts from styles, the Lua keys and the failures
// that stop a style.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_exception.h"
#include "core/cvml/cvml_node.h"
#include "core/stdext/string.h"
#include "script/lua_exception.h"
#include "ui/problem_log.h"
#include "ui/ui_box_layout.h"
#include "ui/ui_grid_layout.h"
#include "ui/ui_keywords.h"
#include "ui/widget_css_test.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalString;
using testsupport::text;

// These overloads join the testsupport::text named above, so one name prints the values the tests
// compare. The order of the numbers is part of the expected strings.
std::string text(const Point& p)
{
    return fmt::format("{} {}", p.x, p.y);
}
std::string text(const Size& s)
{
    return fmt::format("{} {}", s.width(), s.height());
}
// Prints position and extent, not the far edges: "90 19 10 10" is a 10 by 10 box whose top left
// corner is at 90, 19.
std::string text(const Rect& r)
{
    return fmt::format("{} {} {} {}", r.x(), r.y(), r.width(), r.height());
}
// Prints the channels in decimal with alpha last, so an opaque red reads "255 0 0 255".
std::string text(const Color& c)
{
    return fmt::format("{} {} {} {}", c.r(), c.g(), c.b(), c.a());
}

// The style node of the text: "style" followed by the indented keys.
CVMLNodePtr styleOf(const std::string& keys)
{
    // Two blanks before each line put the keys one level below "style". A line that already starts
    // with two blanks ends up a level deeper, which is how "layout\n  spacing: 4" makes spacing a
    // child of layout.
    std::string body = "style\n";
    for (const std::string& line : stdext::split(keys, "\n"))
        body += "  " + line + "\n";
    // The name given here becomes the source of the keys, and the tests look for its "test.cvui"
    // part in the failure messages.
    const auto document = CVMLDocument::parseText(body, "/styles/test.cvui");
    EXPECT_TRUE(document);
    // EXPECT_TRUE records a failed parse without stopping, so an empty node stands in and the
    // caller never gets null.
    return document ? document->children().front() : CVMLNode::create("style");
}

// Every test starts with the Lua globals p, a 100 by 100 parent, and w, its child. Styles go
// straight to the base reader through apply, and most results are read back from the C++ widget.
class StyleKeysTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        run("p = make('p') p:resize(100, 100) w = make('w', p)");
        setUISoundPlayer(&m_sounds);
    }
    void TearDown() override
    {
        // The global player has to be reset here: m_sounds dies with the fixture, and the pointer
        // would outlive it.
        setUISoundPlayer(nullptr);
        WidgetLuaTest::TearDown();
    }

    // Calls the base reader directly and not applyStyle, which logs a bad key and goes on. Here
    // the exception of a malformed value reaches the test.
    static void apply(const UIWidgetPtr& target, const std::string& keys) { target->parseBaseStyle(styleOf(keys)); }
    // The message of the exception the style throws, "" when it applies.
    static std::string failure(const UIWidgetPtr& target, const std::string& keys)
    {
        // Only a markup error is turned into text. An exception of an unrelated type passes
        // through and fails the test that caused it.
        try {
            apply(target, keys);
        } catch (const CVMLException& e) {
            return e.what();
        }
        return "";
    }

    testsupport::RecordingSoundPlayer m_sounds;
};

// One row of the table below: a style, a way to read the widget afterwards, and the text expected.
// Reading into text lets points, colours and flags share one table.
struct KeyCase
{
    const char* keys; // one key a line
    // Runs once, after the whole style has been applied, so it sees the combined effect of the
    // keys in the row.
    std::function<std::string(UIWidget&)> read;
    const char* expected;
};

// The keys of a row apply in written order, so many rows show a later key refining an earlier one:
// "size: 30 40" and then "width: 12px" gives "12 40". A background offset moves only the near
// edge: the rect 10 10 20 20 with offset-y 5 becomes 10 5 20 25, its bottom still at 30. Flags
// printed with std::to_string read "1" or "0", those printed with fmt "true" or "false".
const KeyCase kBaseKeys[] = {
    // geometry
    {"x: 12", [](UIWidget& w) { return text(w.getPosition()); }, "12 0"},
    {"pos: 3 4\ny: 9", [](UIWidget& w) { return text(w.getPosition()); }, "3 9"},
    {"size: 30 40", [](UIWidget& w) { return text(w.getSize()); }, "30 40"},
    {"size: 30 40\nwidth: 12px", [](UIWidget& w) { return text(w.getSize()); }, "12 40"},
    {"height: 7\nwidth: 2em", [](UIWidget& w) { return text(w.getSize()); }, "2 7"},
    {"size: 30 40\nwidth: 50%\nheight: auto", [](UIWidget& w) { return text(w.getSize()); }, "30 40"},
    {"rect: 1 2 30 40", [](UIWidget& w) { return text(w.getRect()); }, "1 2 30 40"},
    {"size: 30 40\nrect: 0 0 5 6", [](UIWidget& w) { return text(w.getSize()); }, "5 6"},
    {"min-width: 20px\nmax-height: 50",
     [](UIWidget& w) { return fmt::format("{} {}", w.getMinWidth(), w.getMaxHeight()); }, "20 50"},
    {"max-width: none", [](UIWidget& w) { return std::to_string(w.getMaxWidth()); }, "0"},
    {"size: 80 80\nmax-size: 30 40", [](UIWidget& w) { return text(w.getSize()); }, "30 40"},
    {"min-size: 5 6", [](UIWidget& w) { return text(w.getMinSize()); }, "5 6"},
    {"fixed-size: true", [](UIWidget& w) { return std::to_string(w.isFixedSize()); }, "1"},
    // margins and paddings: top right bottom left, then the auto flags
    {"margin-top: 7\nmargin-left: AUTO ",
     [](UIWidget& w) {
         // An auto margin reads as 0 and is told apart from a plain 0 only by its flag. The word
         // is taken in capitals too.
         return fmt::format("{} {} {}", w.getMarginTop(), w.getMarginLeft(), w.hasAutoMargin(UIWidget::kEdgeLeft));
     },
     "7 0 true"},
    {"margin: 1 2",
     [](UIWidget& w) {
         // Two values are the vertical and the horizontal pair: 1 goes to top and bottom, 2 to
         // right and left.
         return fmt::format("{} {} {} {}", w.getMarginTop(), w.getMarginRight(), w.getMarginBottom(),
                            w.getMarginLeft());
     },
     "1 2 1 2"},
    {"margin: auto 5",
     [](UIWidget& w) {
         // The word auto works inside the shorthand as well. Here it flags top and bottom, which
         // read 0, while the 5 goes to right and left without a flag.
         return fmt::format("{} {} {} {} {}", w.getMarginTop(), w.getMarginRight(), w.getMarginBottom(),
                            w.getMarginLeft(),
                            w.hasAutoMargin(UIWidget::kEdgeTop | UIWidget::kEdgeBottom) &&
                                !w.hasAutoMargin(UIWidget::kEdgeLeft | UIWidget::kEdgeRight));
     },
     "0 5 0 5 true"},
    {"margin-top: auto\nmargin-top: 3", [](UIWidget& w) { return std::to_string(w.hasAutoMargin(UIWidget::kEdgeTop)); },
     "0"},
    {"margin: 1 2 3 4 5",
     [](UIWidget& w) {
         // The fifth value is ignored and the first four apply. Padding treats the same surplus
         // differently, as a row below shows.
         return fmt::format("{} {} {} {}", w.getMarginTop(), w.getMarginRight(), w.getMarginBottom(),
                            w.getMarginLeft());
     },
     "1 2 3 4"},
    {"padding: 1 2 3",
     [](UIWidget& w) {
         // With three values the left side copies the right one: top 1, right 2, bottom 3, left 2.
         return fmt::format("{} {} {} {}", w.getPaddingTop(), w.getPaddingRight(), w.getPaddingBottom(),
                            w.getPaddingLeft());
     },
     "1 2 3 2"},
    {"padding: 1 2 3 4 5\npadding-left: 9px",
     [](UIWidget& w) {
         // Five values make the padding shorthand set nothing, so three sides stay 0. The style
         // still goes on, and padding-left then sets its 9.
         return fmt::format("{} {} {} {}", w.getPaddingTop(), w.getPaddingRight(), w.getPaddingBottom(),
                            w.getPaddingLeft());
     },
     "0 0 0 9"},
    // looks
    {"color: red", [](UIWidget& w) { return text(w.getColor()); }, "255 0 0 255"},
    {"opacity: 1.5", [](UIWidget& w) { return fmt::format("{}", w.getOpacity()); }, "1"},
    {"opacity: -1", [](UIWidget& w) { return fmt::format("{}", w.getOpacity()); }, "0"},
    {"rotation: 45.5", [](UIWidget& w) { return fmt::format("{}", w.getRotation()); }, "45.5"},
    {"icon-draw-order: 9\nimage-draw-order: 260\nborder-draw-order: 256\nbackground-draw-order: 3\n"
     "text-draw-order: 2",
     [](UIWidget& w) {
         // The expected orders fit a number reduced modulo 256 and then capped at 4: 9 is capped
         // to 4, 260 becomes 4, and 256 becomes 0, where a cap alone would have given 4. The
         // values 3 and 2 pass unchanged.
         return fmt::format("{} {} {} {} {}", w.getIconDrawOrder(), w.getImageDrawOrder(), w.getBorderDrawOrder(),
                            w.getBackgroundDrawOrder(), w.getTextDrawOrder());
     },
     "4 4 0 3 2"},
    {"background: #00ff00", [](UIWidget& w) { return text(w.getBackgroundColor()); }, "0 255 0 255"},
    {"background-color: blue", [](UIWidget& w) { return text(w.getBackgroundColor()); }, "0 0 255 255"},
    {"background-rect: 10 10 20 20\nbackground-offset-y: 5", [](UIWidget& w) { return text(w.getBackgroundRect()); },
     "10 5 20 25"},
    {"background-rect: 10 10 20 20\nbackground-offset-x: 4", [](UIWidget& w) { return text(w.getBackgroundRect()); },
     "4 10 26 20"},
    {"background-offset: 3 4\nbackground-size: 7 8", [](UIWidget& w) { return text(w.getBackgroundRect()); },
     "3 4 7 8"},
    {"background-width: 11\nbackground-height: 12", [](UIWidget& w) { return text(w.getBackgroundSize()); }, "11 12"},
    {"border: 1 solid red",
     [](UIWidget& w) { return fmt::format("{} {}", w.getBorderLeftWidth(), text(w.getBorderTopColor())); },
     "1 255 0 0 255"},
    {"border: red 2px 5",
     [](UIWidget& w) { return fmt::format("{} {}", w.getBorderLeftWidth(), text(w.getBorderTopColor())); },
     "2 255 0 0 255"},
    {"border: thick blue",
     [](UIWidget& w) { return fmt::format("{} {}", w.getBorderBottomWidth(), text(w.getBorderRightColor())); },
     "3 0 0 255 255"},
    {"border: 4 red\nborder: None",
     [](UIWidget& w) { return fmt::format("{} {}", w.getBorderRightWidth(), text(w.getBorderLeftColor())); },
     "0 0 0 0 0"},
    {"border-width: 2\nborder-width-top: 5\nborder-right-width: 6\nborder-width-bottom: 7\nborder-left-width: 8",
     [](UIWidget& w) {
         // The side may stand before or after the word width, and both spellings are mixed here.
         // Each side overrides the 2 of the shorthand, which therefore has to come first.
         return fmt::format("{} {} {} {}", w.getBorderTopWidth(), w.getBorderRightWidth(), w.getBorderBottomWidth(),
                            w.getBorderLeftWidth());
     },
     "5 6 7 8"},
    {"border-color: red\nborder-color-left: blue\nborder-color-top: #00ff00",
     [](UIWidget& w) {
         // The shorthand colours all sides and the two side keys then replace their own. The
         // bottom is read to show that an unnamed side keeps the red.
         return text(w.getBorderTopColor()) + " | " + text(w.getBorderLeftColor()) + " | " +
                text(w.getBorderBottomColor());
     },
     "0 255 0 255 | 0 0 255 255 | 255 0 0 255"},
    // icon placement
    {"icon-color: red\nicon-offset: 3 4\nicon-offset-x: 7",
     [](UIWidget& w) { return text(w.getIconColor()) + " | " + text(w.getIconOffset()); }, "255 0 0 255 | 7 4"},
    {"icon-rect: 1 2 3 4\nicon-width: 10", [](UIWidget& w) { return text(w.getIconRect()); }, "1 2 10 4"},
    {"icon-size: 5 6\nicon-height: 9", [](UIWidget& w) { return text(w.getIconRect()); }, "0 0 5 9"},
    {"icon-clip: 1 2 3 4", [](UIWidget& w) { return text(w.getIconClip()); }, "1 2 3 4"},
    {"icon-align: Top Left", [](UIWidget& w) { return std::to_string(w.getIconAlign()); }, "5"},
    // behaviour and state
    {"enabled: false", [](UIWidget& w) { return std::to_string(w.isExplicitlyEnabled()); }, "0"},
    {"visible: false", [](UIWidget& w) { return std::to_string(w.isExplicitlyVisible()); }, "0"},
    {"visibility: hidden", [](UIWidget& w) { return std::to_string(w.isExplicitlyVisible()); }, "0"},
    {"visibility: Visible", [](UIWidget& w) { return std::to_string(w.isExplicitlyVisible()); }, "0"},
    {"visible: false\nvisibility: visible", [](UIWidget& w) { return std::to_string(w.isExplicitlyVisible()); }, "1"},
    {"checked: true\non: true", [](UIWidget& w) { return fmt::format("{} {}", w.isChecked(), w.isOn()); }, "true true"},
    {"draggable: true\nfocusable: false\nclipping: true",
     [](UIWidget& w) { return fmt::format("{} {} {}", w.isDraggable(), w.isFocusable(), w.isClipping()); },
     "true false true"},
    {"auto-focus: First ", [](UIWidget& w) { return std::to_string(w.getAutoFocusPolicy()); }, "1"},
    {"auto-focus: never", [](UIWidget& w) { return std::to_string(w.getAutoFocusPolicy()); }, "0"},
    {"phantom: true", [](UIWidget& w) { return std::to_string(w.isPhantom()); }, "1"},
    {"pointer-events: none", [](UIWidget& w) { return std::to_string(w.isPhantom()); }, "1"},
    {"phantom: true\npointer-events: auto", [](UIWidget& w) { return std::to_string(w.isPhantom()); }, "0"},
    {"events: text-click bogus text-hover",
     [](UIWidget& w) {
         // The unknown word in the middle is skipped, and the word after it is still registered.
         return fmt::format("{} {}", w.hasEventListener(EVENT_TEXT_CLICK), w.hasEventListener(EVENT_TEXT_HOVER));
     },
     "true true"},
    {"events: text-hover", [](UIWidget& w) { return std::to_string(w.hasEventListener(EVENT_TEXT_CLICK)); }, "0"},
    // keys that are not base keys stay untouched
    {"id: other\n$hover\n  x: 50\nimage-source: a.png",
     [](UIWidget& w) { return w.getId() + " " + text(w.getPosition()); }, "w 0 0"},
};

// A new key is covered by adding a row to the table; nothing in this loop depends on which keys
// are there.
TEST_F(StyleKeysTest, EveryBaseKeyReachesItsProperty)
{
    for (const KeyCase& c : kBaseKeys) {
        // Each row gets a fresh widget, because the expected texts count on starting values: "x:
        // 12" expects a y of 0, which a y left by an earlier row would spoil. The parent is kept.
        run("w:destroy() w = make('w', p)");
        // Looked up after the script has run, since the global w names a different widget in every
        // round.
        const auto w = widget("w");
        apply(w, c.keys);
        EXPECT_EQ(c.read(*w), c.expected) << c.keys;
    }
}

TEST_F(StyleKeysTest, SoundKeysSetTheClickAndDisplaySounds)
{
    const auto w = widget("w");
    apply(w, "click-sound: 7\ndisplay-sound: 9");
    w->playUiSound(UIWidget::kUiSoundClick);
    w->playUiSound(UIWidget::kUiSoundDisplay);
    // The whole list is compared, so it also shows that applying the style played nothing by
    // itself and that each key went to its own sound.
    EXPECT_EQ(m_sounds.played, (std::vector<int>{7, 9}));
}

TEST_F(StyleKeysTest, HtmlModeSkipsTheSizeKeyOnly)
{
    const auto w = widget("w");
    // The starting size differs from the 30 by 40 of the style, so a skipped size key can be told
    // from an applied one.
    w->resize(10, 10);
    testsupport::putOnHtml(*w);
    apply(w, "size: 30 40\nx: 5");
    EXPECT_EQ(text(w->getRect()), "5 0 10 10");
    // The vertical padding is 2 and the horizontal one 3, so the width becomes 10 + 3 + 3 = 16 and
    // the height 20 + 2 + 2 = 24. Both "10px" and the bare 20 count as pixel lengths.
    apply(w, "padding: 2 3\nwidth: 10px\nheight: 20");
    EXPECT_EQ(text(w->getSize()), "16 24") << "pixel lengths add the paddings in HTML mode";
    w->setHtmlNode(nullptr);
}

// The message is only a part of the exception's text, which also names the source of the key.
struct FailureCase
{
    const char* keys;
    const char* message;
};

TEST_F(StyleKeysTest, MalformedValuesStopTheStyleWithTheirMessage)
{
    const FailureCase cases[] = {
        {"border: solid red", "border param must include width and color"},
        {"border: 2 solid", "border param must include width and color"},
        {"layout: diagonal", "cannot determine layout type"},
        {"anchors.top: parent", "invalid anchor description"},
        {"anchors.top: parent.top.left", "invalid anchor description"},
        {"anchors.middle: parent.top", "invalid anchor edge"},
        {"anchors.top: parent.middle", "invalid anchor target edge"},
        {"display: BOGUS", "Invalid display value 'bogus'"},
    };
    for (const FailureCase& c : cases) {
        // The result is "" when nothing is thrown, so a value that is wrongly accepted fails the
        // search below as well. The display case also pins that the word is lower-cased before it
        // is quoted: BOGUS is reported as 'bogus'.
        const std::string message = failure(widget("w"), c.keys);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.keys << " gave: " << message;
        EXPECT_NE(message.find("test.cvui"), std::string::npos) << "the key's source is named: " << message;
    }
    // For these plain values only the fact of the failure is checked, not the wording.
    for (const char* keys : {"x: left", "enabled: maybe", "color: notacolour", "size: 1"})
        EXPECT_FALSE(failure(widget("w"), keys).empty()) << keys;
}

// A flex number that no reading takes loses only its own declaration.
TEST_F(StyleKeysTest, AnInvalidFlexNumberIsDroppedAloneWithOneError)
{
    const auto w = widget("w");
    // Collects the problems reported during the test. It is emptied by take in each round, so the
    // count of one line below holds for a single declaration.
    testsupport::ProblemLog log;
    // Each value begins like a number or not at all: trailing letters, no digits, a second point.
    // None of them may be read in part.
    const std::pair<const char*, const char*> kDeclarations[] = {
        {"order", "3x"}, {"flex-grow", "a"}, {"flex-shrink", "1.5.2"}};
    for (const auto& [key, value] : kDeclarations) {
        // The bad declaration comes first, so the basis and the gap show that the reader went on
        // after it. An empty result means that no exception left the style.
        EXPECT_EQ(failure(w, fmt::format("{}: {}\nflex-basis: 7px\ncolumn-gap: 3", key, value)), "") << key;
        const std::string errors = log.take();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find(fmt::format("'{}' with value '{}'", key, value)), std::string::npos) << errors;
        EXPECT_EQ(w->getFlexBasis(), (FlexBasis{FlexBasis::Px, 7.0f})) << key;
        EXPECT_EQ(w->getColumnGap(), 3) << key;
        // Both properties go back to their starting values; otherwise the next round would pass on
        // what this one had set.
        w->setFlexBasis({});
        w->setColumnGap(0);
    }
    // These are the starting values. A reader that stopped at the first bad character would have
    // stored 3 for "3x" or 1.5 for "1.5.2".
    EXPECT_EQ(w->getFlexOrder(), 0);
    EXPECT_EQ(w->getFlexGrow(), 0.0f);
    EXPECT_EQ(w->getFlexShrink(), 1.0f);
}

TEST_F(StyleKeysTest, KeysBeforeAFailureStayApplied)
{
    const auto w = widget("w");
    // The failing border key stops the keys after it but does not undo those before it: x is 5 and
    // y stays 0. The Lua key stands last in the text and is bound all the same.
    EXPECT_FALSE(failure(w, "x: 5\nborder: solid\ny: 7\n&late: 5").empty());
    EXPECT_EQ(text(w->getPosition()), "5 0");
    EXPECT_EQ(evalString("tostring(w.late)"), "5") << "Lua keys run before every other key";
}

TEST_F(StyleKeysTest, AnchorKeysNeedAParentWithAnchorLayout)
{
    run("lone = make('lone')");
    const auto lone = widget("lone");
    // On a widget's first style a missing parent is an error that stops the style.
    EXPECT_NE(failure(lone, "anchors.top: parent.top").find("cannot create anchor, there is no parent widget!"),
              std::string::npos);
    // Clearing the mark makes the next application count as a later style, for which the same key
    // is passed over without an error.
    lone->setProp(PropFirstOnStyle, false);
    EXPECT_EQ(failure(lone, "anchors.top: parent.top"), "") << "later styles skip the key";

    // The child does have a parent here, but one that arranges its children in a column, so the
    // same key fails with another message.
    run("box = make('box', p) box:setLayout(UIVerticalLayout.create(box)) kid = make('kid', box)");
    EXPECT_NE(failure(widget("kid"), "anchors.top: parent.top")
                  .find("cannot create anchor, the parent widget doesn't use anchor layout!"),
              std::string::npos);
}

TEST_F(StyleKeysTest, AnchorKeysPlaceTheWidget)
{
    // The sibling stays at the parent's origin, so its 20 rows are 0 to 19.
    run("sib = make('sib', p) sib:resize(10, 20)");
    const auto w = widget("w");
    w->resize(10, 10);
    apply(w, "anchors.Top: sib.bottom\nanchors.right: parent.right");
    // The layout runs in the deferred phase, so the rect is right only after a poll. The anchors
    // themselves can be read at once, as the checks after "anchors.top: none" do.
    g_dispatcher.poll();
    // The anchor type is the edge anchored to, not the edge of the widget: its top is tied to the
    // sibling's bottom.
    EXPECT_EQ(w->getAnchorType(Fw::AnchorTop), Fw::AnchorBottom);
    // Edges are inclusive. The sibling's bottom is row 19, which becomes the widget's top, and the
    // parent's right is column 99, so a widget 10 wide starts at 90.
    EXPECT_EQ(text(w->getRect()), "90 19 10 10");

    // The word none releases only the named edge; the right anchor has to survive.
    apply(w, "anchors.top: none");
    EXPECT_EQ(w->getAnchorType(Fw::AnchorTop), Fw::AnchorNone);
    EXPECT_EQ(w->getAnchorType(Fw::AnchorRight), Fw::AnchorRight);

    apply(w, "anchors.fill: parent");
    g_dispatcher.poll();
    EXPECT_EQ(text(w->getRect()), "0 0 100 100");
    // Fill tied all four edges and stretched the widget to 100 by 100, so the edges are released
    // and the size restored before centring. The result is (100 - 10) / 2 = 45 on both axes.
    apply(w, "anchors.top: none\nanchors.bottom: none\nanchors.left: none\nanchors.right: none\n"
             "size: 10 10\nanchors.centerIn: parent");
    g_dispatcher.poll();
    EXPECT_EQ(text(w->getRect()), "45 45 10 10");
}

TEST_F(StyleKeysTest, LayoutKeyMakesOrReconfiguresTheLayout)
{
    const auto w = widget("w");
    apply(w, "layout: verticalBox");
    // Holding the pointer keeps the first layout alive, so the comparison below cannot be fooled
    // by a new layout at the same address.
    const auto vertical = std::dynamic_pointer_cast<UIVerticalLayout>(w->getLayout());
    ASSERT_TRUE(vertical);

    apply(w, "layout\n  spacing: 4");
    EXPECT_EQ(w->getLayout(), vertical) << "children alone keep the layout";
    EXPECT_EQ(vertical->getSpacing(), 4);

    // A type child chooses the kind of layout just as the value of the key does. The number of
    // columns has to reach the new grid, not the layout it replaces.
    apply(w, "layout\n  type: grid\n  num-columns: 3");
    const auto grid = std::dynamic_pointer_cast<UIGridLayout>(w->getLayout());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->getNumColumns(), 3);

    apply(w, "layout: horizontalBox");
    EXPECT_TRUE(w->getLayout()->isUIHorizontalLayout());
    apply(w, "layout: anchor");
    EXPECT_TRUE(w->getLayout()->isUIAnchorLayout());
}

TEST_F(StyleKeysTest, LuaKeysBindFunctionsOnceAndValuesEachTime)
{
    const auto w = widget("w");
    // Asked before the style binds it: the event must not stay cached as absent.
    w->onHoverChange(true);
    // An @ key binds its text as a function body, which runs only when the event comes. An & key
    // is evaluated at once: 1 + 1 is stored as 2, the text #caption stays as it is, and an empty
    // value gives nil.
    apply(w, "x: 3\n@onHoverChange: self:setId('hovered:' .. self:getX())\n&label: #caption\n&sum:  1 + 1 \n"
             "&nothing: ");
    EXPECT_EQ(evalString("type(w.onHoverChange) .. ' ' .. w.label .. ' ' .. w.sum .. ' ' .. tostring(w.nothing)"),
              "function #caption 2 nil");
    // The position is read when the handler runs, so the new id carries the 3 that the style set.
    w->onHoverChange(true);
    EXPECT_EQ(w->getId(), "hovered:3") << "the handler runs as a method";

    run("w.handler = nil");
    // A text that is itself a function is bound as that function, not wrapped as a body, so
    // calling it with 21 gives 42.
    apply(w, "@handler: function(self, a) return a * 2 end");
    EXPECT_EQ(evalString("tostring(w:handler(21))"), "42");

    // From here on the widget's styles count as later ones. The old handler still answers 42 and
    // not 0, while the sum changes from 2 to 10.
    w->setProp(PropFirstOnStyle, false);
    apply(w, "@handler: return 0\n&sum: 10");
    EXPECT_EQ(evalString("tostring(w:handler(21)) .. ' ' .. w.sum"), "42 10")
        << "functions bind on the first style only, values on every style";

    // A script error leaves the reader as a LuaException.
    EXPECT_THROW(apply(w, "&broken: 1 +"), LuaException);
}

TEST_F(StyleKeysTest, UntrustedMarkupCannotBindLua)
{
    const auto w = widget("w");
    // The mark has to be set before the style is applied, since the keys are read during that
    // call. Both kinds of Lua key are then passed over without an exception.
    w->setUntrustedMarkup(true);
    apply(w, "@onClick: os.exit(1)\n&value: os.getenv('HOME')\nx: 4");
    EXPECT_EQ(evalString("tostring(w.onClick) .. ' ' .. tostring(w.value)"), "nil nil");
    EXPECT_EQ(w->getX(), 4) << "the other keys still apply";
}

TEST_F(StyleKeysTest, CssKeysAreStored)
{
    const auto w = widget("w");
    // One style sets all of these, so each key must leave the others alone. Several words are in
    // capitals, which these keys accept, and the order matters for the gaps: gap sets both and
    // row-gap then changes one.
    apply(w, "display: FLEX\nposition: Absolute\nfloat: inline-end\nclear: both\njustify-items: center\n"
             "top: 10PX \nleft: 5%\noverflow: hidden\nline-height: 1.5\nflex-flow: column wrap\n"
             "justify-content: right\nalign-items: baseline\nalign-content: baseline\nalign-self: bogus\n"
             "gap: 8px\nrow-gap: -4\norder: -3\nflex-grow: -2\nflex-shrink: 2.5\nflex-basis: 50%");
    EXPECT_EQ(w->getDisplay(), DisplayType::Flex);
    EXPECT_EQ(w->getPositionType(), PositionType::Absolute);
    EXPECT_EQ(w->getFloat(), FloatType::InlineEnd);
    EXPECT_EQ(w->getClear(), ClearType::Both);
    EXPECT_EQ(w->getJustifyItems(), JustifyItemsType::Center);
    EXPECT_EQ(text(w->getOffset("top")), "px 10 -1");
    EXPECT_EQ(text(w->getOffset("left")), "percent 5 -1");
    EXPECT_EQ(w->getOverflow(), OverflowType::Hidden);
    // A line height without a unit is taken as pixels and rounded, so 1.5 gives 2.
    EXPECT_EQ(text(w->getLineHeight()), "px 2 2 stale");
    EXPECT_EQ(w->getFlexDirection(), FlexDirection::Column);
    EXPECT_EQ(w->getFlexWrap(), FlexWrap::Wrap);
    EXPECT_EQ(w->getJustifyContent(), JustifyContent::End);
    EXPECT_EQ(w->getAlignItems(), AlignItems::Baseline);
    // Baseline is a word for align-items but not for align-content, which falls back to stretch as
    // align-self does for an unknown word.
    EXPECT_EQ(w->getAlignContent(), AlignContent::Stretch);
    EXPECT_EQ(w->getAlignSelf(), AlignSelf::Stretch);
    EXPECT_EQ(w->getColumnGap(), 8);
    // The negative gap is raised to 0. It replaces the 8 that gap had given the rows, while the
    // columns keep theirs.
    EXPECT_EQ(w->getRowGap(), 0);
    EXPECT_EQ(w->getFlexOrder(), -3);
    EXPECT_EQ(w->getFlexGrow(), 0.0f);
    EXPECT_EQ(w->getFlexShrink(), 2.5f);
    EXPECT_EQ(w->getFlexBasis(), (FlexBasis{FlexBasis::Percent, 50.0f}));

    // A second style over the first shows which bad words reset a property and which leave it:
    // justify-items and position fall back to their defaults, while the unknown piece of flex-flow
    // keeps the earlier column.
    apply(w, "justify-items: Center\nposition: fixed\nflex-flow: wrap sideways\ngap: 1.5\norder:  7");
    EXPECT_EQ(w->getJustifyItems(), JustifyItemsType::Normal) << "not lower-cased";
    EXPECT_EQ(w->getPositionType(), PositionType::Static);
    EXPECT_EQ(w->getFlexDirection(), FlexDirection::Column) << "an unknown piece changes nothing";
    EXPECT_EQ(w->getRowGap(), 2);
    EXPECT_EQ(w->getFlexOrder(), 7);
}

TEST_F(StyleKeysTest, FlexValuesFromOneKey)
{
    // What one flex value is expected to leave in all three properties.
    struct FlexCase
    {
        const char* value;
        float grow, shrink;
        FlexBasis basis;
    };
    // A number alone gives a shrink of 1 and a basis of 0 pixels. A length also counts as a
    // number: the second piece of "2 10%" sets a shrink of 10 and a basis of 10 percent, and
    // "10px" alone fills all three. The words are taken in any case.
    const FlexCase cases[] = {
        {"2", 2, 1, {FlexBasis::Px, 0}},
        {"2 3", 2, 3, {FlexBasis::Px, 0}},
        {"1 1 30%", 1, 1, {FlexBasis::Percent, 30}},
        {"2 10%", 2, 10, {FlexBasis::Percent, 10}},
        {"2 auto", 2, 0, {FlexBasis::Auto, 0}},
        {"10px", 10, 10, {FlexBasis::Px, 10}},
        {"none", 0, 0, {FlexBasis::Auto, 0}},
        {"AUTO", 1, 1, {FlexBasis::Auto, 0}},
        {"content", 0, 0, {FlexBasis::Content, 0}},
    };
    const auto w = widget("w");
    // The same widget takes every row, so each value has to write all three properties. "content"
    // must bring back the 0 and 0 after "AUTO" has left 1 and 1.
    for (const FlexCase& c : cases) {
        apply(w, std::string("flex: ") + c.value);
        EXPECT_EQ(w->getFlexGrow(), c.grow) << c.value;
        EXPECT_EQ(w->getFlexShrink(), c.shrink) << c.value;
        EXPECT_EQ(w->getFlexBasis(), c.basis) << c.value;
    }
    // A bare number is in pixels, an unknown unit gives auto, and a percent sign after letters
    // gives 0 percent.
    const std::pair<const char*, FlexBasis> bases[] = {
        {"12", {FlexBasis::Px, 12}},       {"12px", {FlexBasis::Px, 12}},        {"12em", {FlexBasis::Auto, 0}},
        {"abc%", {FlexBasis::Percent, 0}}, {"CONTENT", {FlexBasis::Content, 0}},
    };
    for (const auto& [value, basis] : bases) {
        apply(w, std::string("flex-basis: ") + value);
        EXPECT_EQ(w->getFlexBasis(), basis) << value;
    }
}

TEST_F(StyleKeysTest, DisplayWordsInTheirOrder)
{
    // The place in this list is the number of the enum value, which scripts pass directly: "none"
    // is 0, "flex" is 4 and "inherit" is 21. Inserting a value in the middle of the enum would
    // change the meaning of those numbers.
    const char* words[] = {"none",
                           "block",
                           "inline",
                           "inline-block",
                           "flex",
                           "inline-flex",
                           "grid",
                           "inline-grid",
                           "table",
                           "table-row-group",
                           "table-header-group",
                           "table-footer-group",
                           "table-row",
                           "table-cell",
                           "table-column-group",
                           "table-column",
                           "table-caption",
                           "list-item",
                           "run-in",
                           "contents",
                           "initial",
                           "inherit"};
    const auto w = widget("w");
    for (size_t i = 0; i < std::size(words); ++i) {
        apply(w, std::string("display: ") + words[i]);
        EXPECT_EQ(int(w->getDisplay()), int(i)) << words[i];
    }
}

TEST_F(StyleKeysTest, ScriptsReachTheDisplayAndIconPlacement)
{
    // Display 0 hides the widget, and going from there to 4 shows it again. After hide() the
    // change from 4 to 5 leaves it hidden, because the display was not none before. The later size
    // and offset calls must not move the icon rect from x = 1.
    run(R"lua(
        w:setDisplay(0)
        assert(not w:isExplicitlyVisible())
        w:setDisplay(4)
        assert(w:getDisplay() == 4 and w:isExplicitlyVisible())
        w:hide() w:setDisplay(5)
        assert(not w:isExplicitlyVisible(), 'only leaving none shows the widget')
        w:setIconColor('#ff0000')
        w:setIconRect({x = 1, y = 2, width = 3, height = 4})
        w:setIconWidth(10) w:setIconHeight(20)
        assert(w:getIconWidth() == 10 and w:getIconHeight() == 20)
        w:setIconSize({width = 5, height = 6})
        assert(w:getIconSize().width == 5 and w:getIconRect().x == 1)
        w:setIconOffset({x = 7, y = 8}) w:setIconOffsetX(9) w:setIconOffsetY(11)
        assert(w:getIconOffsetX() == 9 and w:getIconOffsetY() == 11 and w:getIconOffset().x == 9)
        w:setIconClip({x = 0, y = 0, width = 2, height = 2})
        assert(w:getIconClip().width == 2)
        w:setIconAlign(5)
        assert(w:getIconAlign() == 5)
        w:setTextDrawOrder(9)
    )lua");
    const auto w = widget("w");
    EXPECT_EQ(text(w->getIconColor()), "255 0 0 255");
    EXPECT_EQ(evalString("tostring(w:getIconColor() ~= nil)"), "true");
    // The setter has the same cap as the style key, so the 9 passed by the script is stored as 4.
    EXPECT_EQ(w->getTextDrawOrder(), 4);
}

TEST(StyleWords, TranslatorsTables)
{
    // Case and inner blanks are ignored, a tab included, and an unknown or empty word gives 0. The
    // numbers are written out, so a changed flag value fails here too.
    const std::pair<const char*, int> alignments[] = {
        {"left", 33},    {"Right", 34},   {"top", 20},       {"bottom", 24},        {"center", 48}, {"topleft", 5},
        {"Top Left", 5}, {"topright", 6}, {"bottomleft", 9}, {"bottom\tright", 10}, {"middle", 0},  {"", 0},
    };
    for (const auto& [word, flag] : alignments)
        EXPECT_EQ(int(Fw::translateAlignment(word)), flag) << word;

    // The two halves may come in either order. The fallbacks differ from the alignments: an
    // unknown word gives 5, the same as top-left, and so does "top left" without its hyphen.
    // "middle" is 48 here but 0 above.
    const std::pair<const char*, int> placements[] = {
        {"auto", 0},           {"", 0},
        {"TOP-LEFT", 5},       {"top-right", 6},
        {"bottom-left", 9},    {"bottom-right", 10},
        {"left-center", 33},   {"center-left", 33},
        {"right-center", 34},  {"center-right", 34},
        {"top-center", 20},    {"center-top", 20},
        {"bottom-center", 24}, {"center-bottom", 24},
        {"center", 48},        {"middle", 48},
        {"top left", 5},       {"nowhere", 5},
    };
    for (const auto& [word, flag] : placements)
        EXPECT_EQ(int(Fw::translatePlacement(word)), flag) << word;

    // Blanks and case are ignored here too. An unknown word such as "middle" cannot be told from
    // "none" by the result.
    const std::pair<const char*, Fw::AnchorEdge> edges[] = {
        {"top", Fw::AnchorTop},
        {"Bottom", Fw::AnchorBottom},
        {"left", Fw::AnchorLeft},
        {"right", Fw::AnchorRight},
        {"verticalCenter", Fw::AnchorVerticalCenter},
        {"horizontal center", Fw::AnchorHorizontalCenter},
        {"middle", Fw::AnchorNone},
        {"none", Fw::AnchorNone},
    };
    for (const auto& [word, edge] : edges)
        EXPECT_EQ(Fw::translateAnchorEdge(word), edge) << word;

    // Blanks around the word are ignored, but the whole word has to match: "firstly" is not
    // "first".
    const std::pair<const char*, Fw::AutoFocusPolicy> policies[] = {
        {"first", Fw::AutoFocusPolicyFirst},
        {" LAST ", Fw::AutoFocusPolicyLast},
        {"none", Fw::AutoFocusPolicyNone},
        {"firstly", Fw::AutoFocusPolicyNone},
    };
    for (const auto& [word, policy] : policies)
        EXPECT_EQ(Fw::translateAutoFocusPolicy(word), policy) << word;
}

} // namespace

namespace {

// A conditional style that ends gives the base keys it changed back as the
// widget had them, whether its own style or code had set them.
TEST_F(StyleKeysTest, ConditionalStylesGiveBaseKeysBack)
{
    const auto w = widget("w");
    // Goes through setStyleFromNode and not apply, because the conditional part is needed: the
    // base reader alone leaves $hover untouched.
    w->setStyleFromNode(styleOf("color: white\n$hover:\n  color: red\n  opacity: 0.5\n  margin-left: 7\n"
                                "  background-color: blue\n  border-color: green\n  phantom: true"));
    // Set after the widget's own style, so these differ from both the style and the defaults. They
    // are the values that have to come back when the hover ends.
    w->setOpacity(0.8f);
    w->setMarginLeft(3);
    w->setBorderColor(Color::yellow);

    w->setState(Fw::StateHover, true);
    EXPECT_EQ(text(w->getColor()), "255 0 0 255");
    EXPECT_FLOAT_EQ(w->getOpacity(), 0.5f);
    EXPECT_EQ(w->getMarginLeft(), 7);
    EXPECT_EQ(text(w->getBackgroundColor()), "0 0 255 255");
    EXPECT_TRUE(w->isPhantom());

    w->setState(Fw::StateHover, false);
    EXPECT_EQ(text(w->getColor()), "255 255 255 255") << "the widget's own style";
    EXPECT_FLOAT_EQ(w->getOpacity(), 0.8f) << "set by code before the hover";
    EXPECT_EQ(w->getMarginLeft(), 3);
    // Neither the style nor the code had set a background, so the starting value returns.
    EXPECT_EQ(text(w->getBackgroundColor()), "0 0 0 0");
    EXPECT_EQ(text(w->getBorderTopColor()), text(Color::yellow));
    EXPECT_FALSE(w->isPhantom());
}

} // namespace
