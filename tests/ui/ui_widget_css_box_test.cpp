// The CSS box of a widget: lengths from their texts, the setters and the
// HTML work each schedules, display and condition, the scroll bar of
// overflow scroll, placement, the containing block and cascaded lookups, the
// style record, the clipping of hit searches and the layout requests of the
// flex values.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/binding_helpers.h"
#include "core/app/event_dispatcher.h"
#include "core/cvml/cvml_node.h"
#include "ui/problem_log.h"
#include "ui/ui_manager.h"
#include "ui/widget_css_test.h"
#include "ui/widget_lua_test.h"

namespace {

using testsupport::evalInt;
using testsupport::evalString;
using testsupport::recordingChild;
using testsupport::RecordingWidget;
using testsupport::text;

// Checks how a widget turns CSS texts and setter calls into stored lengths, pending HTML tasks,
// layout updates, scroll bars and hit results. Tables of cases drive many of the tests, with
// lengths written out by text() and the rest read from property flags and counters. Polling the
// dispatcher runs deferred work, so tests that watch flags or counters poll before the change they
// measure and not between that change and its checks. styleOf builds the node that parseBaseStyle
// reads and keeps its keys in the order given, which the padding test depends on.
CVMLNodePtr styleOf(std::initializer_list<std::pair<const char*, const char*>> keys)
{
    const auto style = CVMLNode::create("style");
    for (const auto& [key, value] : keys)
        style->addChild(CVMLNode::create(key, value));
    return style;
}

// The parent is new for each test. Destroying it in TearDown also destroys the widgets still under
// it, so a test need not clean those up.
class CssBoxTest : public testsupport::WidgetLuaTest
{
protected:
    void SetUp() override
    {
        WidgetLuaTest::SetUp();
        api::registerClass<RecordingWidget, UIWidget>();
        m_parent = recordingChild(nullptr, "parent");
        g_dispatcher.poll();
    }
    void TearDown() override
    {
        m_parent->destroy();
        WidgetLuaTest::TearDown();
    }

    // An HTML widget (or a plain one) under the parent, with paddings
    // 3 + 2 across and 4 + 2 down.
    UIWidgetPtr boxWidget(bool html, DisplayType display = DisplayType::Inline, bool withParent = true)
    {
        const UIWidgetPtr w =
            html ? UIWidgetPtr(recordingChild(withParent ? m_parent : nullptr, "w")) : std::make_shared<UIWidget>();
        if (!html && withParent)
            m_parent->addChild(w);
        w->setDisplay(display);
        w->setPaddingLeft(3);
        w->setPaddingRight(2);
        w->setPaddingTop(4);
        w->setPaddingBottom(2);
        // Runs what the setters above left queued, so that the flags a test reads later come from
        // its own change.
        g_dispatcher.poll();
        return w;
    }

    // Held as a RecordingWidget, because the flex tests read and reset its layoutUpdates counter.
    std::shared_ptr<RecordingWidget> m_parent;
};

// An expected text gives the unit, the value and the number as it was set, which is -1 for
// percent, auto and fit-content. In HTML mode a pixel value includes the paddings: 12.7 rounds to
// 13, then 13 + 3 + 2 = 18 across and 13 + 4 + 2 = 19 down. A plain widget keeps 13.
TEST_F(CssBoxTest, LengthTextsGiveTheirUnitValueAndSizePass)
{
    struct Case
    {
        const char* text;
        bool html;
        DisplayType display;
        bool absolute;
        bool withParent;
        const char* width;
        const char* height;
    };
    const DisplayType kInline = DisplayType::Inline, kBlock = DisplayType::Block;
    // An auto width stays auto only for a block that is not absolute and is fit-content otherwise,
    // while an auto height is fit-content in every row. Empty text, a lone %, nan and -inf read as
    // zero, and large numbers stop at 1000000 in either direction. In 1e30 the e is dropped, not
    // read as an exponent, which leaves 130.
    const Case cases[] = {
        {"12.7PX", true, kInline, false, true, "px 18 13", "px 19 13"},
        {"12.7PX", false, kInline, false, true, "px 13 13", "px 13 13"},
        {"2em", true, kBlock, false, true, "em 7 2", "em 8 2"},
        {"", true, kBlock, false, true, "px 5 0", "px 6 0"},
        {"50%", true, kInline, false, true, "percent 50 -1", "percent 50 -1"},
        {"50%", true, kBlock, false, true, "percent 50 -1 stale", "percent 50 -1 stale"},
        {"%", true, kBlock, false, true, "percent 0 -1 stale", "percent 0 -1 stale"},
        {" AUTO ", true, kBlock, false, true, "auto 0 -1 stale", "fit-content 0 -1 stale"},
        {"auto", true, kBlock, false, false, "auto 0 -1", "fit-content 0 -1 stale"},
        {"auto", true, kInline, false, true, "fit-content 0 -1 stale", "fit-content 0 -1 stale"},
        {"auto", true, kBlock, true, true, "fit-content 0 -1 stale", "fit-content 0 -1 stale"},
        {"auto", false, kBlock, false, true, "auto 0 -1 stale", "fit-content 0 -1 stale"},
        {"fit-content", true, kInline, false, true, "fit-content 0 -1 stale", "fit-content 0 -1 stale"},
        {"nan", true, kInline, false, true, "px 5 0", "px 6 0"},
        {"-inf", true, kInline, false, true, "px 5 0", "px 6 0"},
        {"1e30", false, kInline, false, true, "px 130 130", "px 130 130"},
        {"123456789012345px", false, kInline, false, true, "px 1000000 1000000", "px 1000000 1000000"},
        {"-123456789012345%", true, kBlock, false, true, "percent -1000000 -1 stale", "percent -1000000 -1 stale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' html " + std::to_string(c.html));
        const UIWidgetPtr w = boxWidget(c.html, c.display, c.withParent);
        // The position must be known before the sizes are set, since it decides whether an auto
        // width becomes fit-content.
        if (c.absolute)
            w->parseBaseStyle(styleOf({{"position", "absolute"}}));
        w->setWidth(c.text);
        w->setHeight(c.text);
        EXPECT_EQ(text(w->getCssWidth()), c.width);
        EXPECT_EQ(text(w->getCssHeight()), c.height);
        const bool pixels = w->getCssWidth().unit == Unit::Px || w->getCssWidth().unit == Unit::Em;
        if (pixels) {
            EXPECT_EQ(w->getSize(), Size(w->getCssWidth().value, w->getCssHeight().value));
        }
        // A stale length alone is not enough: the plain block with auto has two of them and still
        // gets no flag, being outside HTML mode.
        const bool sizePass = c.html && (w->getCssWidth().needsUpdate || w->getCssHeight().needsUpdate);
        EXPECT_EQ(w->hasProp(PropHtmlUpdateSize), sizePass);
        w->destroy();
        g_dispatcher.poll();
    }
}

// An offset has -1 as its last number whatever the unit, while a line height holds its number
// twice and is stale in every row. Neither takes paddings: 12.7 gives 13 where a width of this
// widget would give 18.
TEST_F(CssBoxTest, OffsetsAndLineHeightsTakeTheirTextsAsTheyAreGiven)
{
    struct Case
    {
        const char* text;
        const char* offset;
        const char* lineHeight;
    };
    const Case cases[] = {
        // The offset's text is not lower-cased: "PX" is no unit there.
        {"12.7PX", "px 13 -1", "px 13 13 stale"},   {"50%", "percent 50 -1", "percent 50 50 stale"},
        {"%", "percent 0 -1", "percent 0 0 stale"}, {"", "px 0 -1", "px 0 0 stale"},
        {"auto", "auto 0 -1", "auto 0 0 stale"},    {"fit-content", "fit-content 0 -1", "fit-content 0 0 stale"},
        {"2em", "em 2 -1", "em 2 2 stale"},         {"nan", "px 0 -1", "px 0 0 stale"},
        {"-inf", "px 0 -1", "px 0 0 stale"},        {"-99999999999px", "px -1000000 -1", "px -1000000 -1000000 stale"},
    };
    const UIWidgetPtr w = boxWidget(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (const char* edge : {"top", "right", "bottom", "left"}) {
            // Setting an offset by its edge name only stores it, unlike setTop, which schedules
            // both HTML tasks on such a widget.
            w->setPositions(edge, c.text);
            EXPECT_EQ(text(w->getOffset(edge)), c.offset) << edge;
        }
        w->setLineHeight(c.text);
        EXPECT_EQ(text(w->getLineHeight()), c.lineHeight);
        EXPECT_FALSE(w->hasProp(PropHtmlUpdateSize | PropHtmlApplyAnchorAlignment)) << "both schedule nothing";
    }
    // An unknown edge is not stored, and reading it gives an auto length. The four real edges hold
    // -1000000 pixels by now, so the answer cannot come from one of them.
    w->setPositions("middle", "5px");
    EXPECT_EQ(text(w->getOffset("middle")), "auto 0 -1");
}

// The two flags are separate. A new display or placement asks only for anchors; an offset, a text
// or a font asks for both; an overflow asks for neither. A pixel width asks for anchors, and on a
// flex box for the size pass too.
TEST_F(CssBoxTest, SettersScheduleTheirTasksOnlyWhenSomethingChangedInHtmlMode)
{
    struct Case
    {
        const char* name;
        std::function<void(UIWidget&)> set;
        bool html;
        bool size;
        bool anchors;
    };
    const Case cases[] = {
        {"display", [](UIWidget& w) { w.setDisplay(DisplayType::Block); }, true, false, true},
        {"same display", [](UIWidget& w) { w.setDisplay(DisplayType::Inline); }, true, false, false},
        {"placement", [](UIWidget& w) { w.setPlacement("top-left"); }, true, false, true},
        {"offset", [](UIWidget& w) { w.setTop(3); }, true, true, true},
        {"offset, plain", [](UIWidget& w) { w.setLeft(3); }, false, false, false},
        {"pixel width", [](UIWidget& w) { w.setWidth("40px"); }, true, false, true},
        {"pixel width of a flex box",
         [](UIWidget& w) {
             w.setDisplay(DisplayType::InlineFlex);
             // The new display asks for anchors by itself, as the first row shows. Polling here
             // leaves only what the width schedules.
             g_dispatcher.poll();
             w.setWidth("40px");
         },
         true, true, true},
        {"percent width, plain", [](UIWidget& w) { w.setWidth("40%"); }, false, false, false},
        {"float key",
         [](UIWidget& w) {
             w.parseBaseStyle(styleOf({{"float", "left"}}));
         },
         true, false, true},
        {"overflow", [](UIWidget& w) { w.setOverflow(OverflowType::Auto); }, true, false, false},
        {"text", [](UIWidget& w) { w.setText("words"); }, true, true, true},
        {"font", [](UIWidget& w) { w.setFont("missing-font"); }, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr w = boxWidget(c.html);
        c.set(*w);
        EXPECT_EQ(w->hasProp(PropHtmlUpdateSize), c.size);
        EXPECT_EQ(w->hasProp(PropHtmlApplyAnchorAlignment), c.anchors);
        w->destroy();
        g_dispatcher.poll();
    }
}

// setDisplay touches visibility only when the display changes: None hides the widget and leaving
// None shows it. A false condition saves the display and sets None, so that a true one can set the
// saved display back.
TEST_F(CssBoxTest, DisplayNoneHidesAndAConditionGivesTheFirstSavedDisplayBack)
{
    const UIWidgetPtr w = boxWidget(true, DisplayType::Block);
    w->setDisplay(DisplayType::None);
    EXPECT_FALSE(w->isExplicitlyVisible());
    w->setDisplay(DisplayType::Flex);
    EXPECT_TRUE(w->isExplicitlyVisible());
    w->hide();
    w->setDisplay(DisplayType::Flex);
    EXPECT_FALSE(w->isExplicitlyVisible()) << "an equal display neither shows nor hides";
    w->show();

    w->setResultConditionIf(false);
    // If this second call saved the display again, it would save None, and the true below would
    // give back None instead of Flex.
    w->setResultConditionIf(false);
    EXPECT_EQ(w->getDisplay(), DisplayType::None);
    w->setResultConditionIf(true);
    EXPECT_EQ(w->getDisplay(), DisplayType::Flex);
    EXPECT_TRUE(w->isExplicitlyVisible());
}

TEST_F(CssBoxTest, OverflowScrollKeepsOneScrollBarBesideTheWidget)
{
    g_ui.importStyleFromCVML(CVMLNode::create("VerticalScrollBar < UIWidget"));
    // The script replaces setVerticalScrollBar on w to count how often a bar is handed over. The
    // widget named after is there so that the place right after w is not simply the last one.
    run("barsGiven = 0 parent = make('parent') w = make('w', parent) after = make('after', parent)"
        " function w:setVerticalScrollBar(bar) barsGiven = barsGiven + 1 end");
    const UIWidgetPtr parent = widget("parent"), w = widget("w");
    testsupport::putOnHtml(*w);
    w->setOverflow("scroll");
    w->setOverflow("scroll");
    // This shared pointer keeps the bar object alive after its destruction, so that isDestroyed
    // can still be asked once w is gone.
    const UIWidgetPtr bar = w->getVerticalScrollBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(parent->getChildIndex(bar), 2) << "right after the widget";
    EXPECT_FALSE(bar->isInHtmlFlow());
    EXPECT_TRUE(w->isClipping());
    EXPECT_EQ(bar->getAnchorType(Fw::AnchorTop), Fw::AnchorTop);
    EXPECT_EQ(bar->getAnchorType(Fw::AnchorBottom), Fw::AnchorBottom);
    EXPECT_EQ(bar->getAnchorType(Fw::AnchorRight), Fw::AnchorRight);

    // Another overflow hides the bar without destroying it, so going back to scroll shows the same
    // object and hands the script no second one.
    w->setOverflow("hidden");
    EXPECT_FALSE(bar->isExplicitlyVisible());
    w->setOverflow("scroll");
    EXPECT_EQ(w->getVerticalScrollBar(), bar);
    EXPECT_TRUE(bar->isExplicitlyVisible());
    EXPECT_EQ(evalInt("parent:getChildCount()"), 3);
    EXPECT_EQ(evalInt("barsGiven"), 1);

    // The widget takes its bar along although the bar is the parent's child: of the three children
    // only after is left.
    w->destroy();
    EXPECT_TRUE(bar->isDestroyed());
    EXPECT_EQ(evalInt("parent:getChildCount()"), 1);

    // A parent destroyed with both destroys the bar once, as its child.
    run("box = make('box') inner = make('inner', box) destroyed = 0");
    testsupport::putOnHtml(*widget("inner"));
    widget("inner")->setOverflow("scroll");
    // Index 2 is the bar, right after inner at 1. If both inner and the box destroyed it, the
    // counter would reach 2.
    run("bar = box:getChildByIndex(2)"
        " function bar:onDestroy() destroyed = destroyed + 1 end");
    {
        testsupport::ProblemLog log;
        run("box:destroy()");
        EXPECT_EQ(log.take(), "");
    }
    EXPECT_EQ(evalInt("destroyed"), 1);

    // Without a parent, or without the style, the overflow alone is kept.
    const auto lone = recordingChild(nullptr, "lone");
    lone->setOverflow(OverflowType::Scroll);
    EXPECT_EQ(lone->getOverflow(), OverflowType::Scroll);
    EXPECT_FALSE(lone->getVerticalScrollBar());
    // The styles go last, because the bars above are made from the imported one.
    g_ui.clearStyles();
    const auto orphan = recordingChild(parent, "orphan");
    orphan->setOverflow(OverflowType::Scroll);
    EXPECT_FALSE(orphan->getVerticalScrollBar());
    EXPECT_EQ(evalInt("parent:getChildCount()"), 2);
    run("parent:destroy()");
}

// The numbers are sums of flags: 5 is left 1 plus top 4, 10 is right 2 plus bottom 8, and 48 is 16
// plus 32, the centre flags also found in 20 and 33. The order of the two words makes no
// difference.
TEST_F(CssBoxTest, PlacementWordsGiveTheirAlignments)
{
    const std::pair<const char*, int> cases[] = {
        {"top-left", 5},     {"top-right", 6},    {"bottom-left", 9},    {"bottom-right", 10},
        {"left-center", 33}, {"center-left", 33}, {"right-center", 34},  {"center-right", 34},
        {"top-center", 20},  {"center-top", 20},  {"bottom-center", 24}, {"center-bottom", 24},
        {"center", 48},      {"middle", 48},      {"auto", 0},           {"", 0},
        {"somewhere", 5},
    };
    // One widget takes all the words in turn, so auto must clear the 48 before it, and an unknown
    // word must give the 5 of top-left rather than keep the 0 it finds.
    const UIWidgetPtr w = boxWidget(true);
    for (const auto& [word, flag] : cases) {
        w->setPlacement(word);
        EXPECT_EQ(int(w->getPlacement()), flag) << word;
    }
}

// While w is not absolute, the answer is its direct parent. Once it is, ancestors without a
// position are passed over and null means that none was left. Both relative and absolute ancestors
// count as positioned.
TEST_F(CssBoxTest, TheContainingBlockIsTheNearestPositionedAncestorOfAnAbsoluteWidget)
{
    const auto outer = recordingChild(m_parent, "outer");
    const auto inner = recordingChild(outer, "inner");
    const auto w = recordingChild(inner, "w");
    EXPECT_EQ(w->getVirtualParent(), inner);
    w->parseBaseStyle(styleOf({{"position", "absolute"}}));
    EXPECT_EQ(w->getVirtualParent(), nullptr) << "no ancestor is positioned";
    outer->parseBaseStyle(styleOf({{"position", "relative"}}));
    EXPECT_EQ(w->getVirtualParent(), outer);
    inner->parseBaseStyle(styleOf({{"position", "absolute"}}));
    EXPECT_EQ(w->getVirtualParent(), inner);
}

// The lookup takes the first value it meets on the way from cell to row to table and goes no
// further. Values are filled in from the outside inwards and none is removed, so each step shows
// the nearer value winning.
TEST_F(CssBoxTest, CascadedPropertiesComeFromTheTablePartsUpToTheTable)
{
    const auto outside = recordingChild(m_parent, "outside");
    const auto table = recordingChild(outside, "table");
    const auto row = recordingChild(table, "row");
    const auto cell = recordingChild(row, "cell");
    table->setDisplay(DisplayType::Table);
    row->setDisplay(DisplayType::TableRow);
    // The cast is unchecked, so it is valid only for widgets whose HTML node is a TestHtmlNode.
    const auto node = [](const UIWidgetPtr& w) {
        return std::static_pointer_cast<testsupport::TestHtmlNode>(w->getHtmlNode());
    };
    node(outside)->cascaded["border"] = "outer";
    EXPECT_EQ(cell->resolveCascadedStyle("border"), "") << "beyond the nearest table";
    node(table)->cascaded["border"] = "table";
    EXPECT_EQ(cell->resolveCascadedStyle("border"), "table");
    node(row)->cascaded["border"] = "row";
    EXPECT_EQ(cell->resolveCascadedStyle("border"), "row");
    node(cell)->cascaded["border"] = "cell";
    EXPECT_EQ(cell->resolveCascadedStyle("border"), "cell");
    EXPECT_EQ(std::make_shared<UIWidget>()->resolveCascadedStyle("border"), "");
}

// Shorthand keys spread over several fields: flex-flow fills the direction and the wrap, and flex
// fills grow 2, shrink 3 and a basis of 40 pixels. The height of 30 becomes 36 with the paddings 4
// + 2 from boxWidget.
TEST_F(CssBoxTest, TheStyleRecordHoldsTheValuesOfTheLastSetters)
{
    const UIWidgetPtr w = boxWidget(true, DisplayType::Block);
    w->parseBaseStyle(styleOf({{"display", "inline-flex"},
                               {"position", "relative"},
                               {"flex-flow", "column wrap"},
                               {"justify-content", "center"},
                               {"align-items", "end"},
                               {"align-content", "start"},
                               {"row-gap", "4"},
                               {"column-gap", "6px"},
                               {"order", "2"},
                               {"flex", "2 3 40px"},
                               {"align-self", "baseline"},
                               {"width", "50%"},
                               {"height", "30px"},
                               {"min-width", "10"},
                               {"max-height", "90"},
                               {"margin-left", "auto"}}));
    const StyleRecord& r = w->style();
    EXPECT_EQ(r.display, DisplayType::InlineFlex);
    EXPECT_EQ(r.position, PositionType::Relative);
    EXPECT_EQ(r.flexDirection, FlexDirection::Column);
    EXPECT_EQ(r.flexWrap, FlexWrap::Wrap);
    EXPECT_EQ(r.justifyContent, JustifyContent::Center);
    EXPECT_EQ(r.alignItems, AlignItems::End);
    EXPECT_EQ(r.alignContent, AlignContent::Start);
    EXPECT_EQ(std::make_pair(r.rowGap, r.columnGap), std::make_pair(4, 6));
    EXPECT_EQ(r.order, 2);
    EXPECT_EQ(std::make_pair(r.flexGrow, r.flexShrink), std::make_pair(2.0f, 3.0f));
    EXPECT_EQ(r.flexBasis, (FlexBasis{FlexBasis::Px, 40.0f}));
    EXPECT_EQ(r.alignSelf, AlignSelf::Baseline);
    EXPECT_EQ(text(r.width), "percent 50 -1 stale");
    EXPECT_EQ(text(r.height), "px 36 30");
    EXPECT_EQ(std::make_pair(r.minWidth, r.maxHeight), std::make_pair(10, 90));
    EXPECT_TRUE(r.autoMarginLeft);
    EXPECT_FALSE(r.autoMarginRight);

    w->setFlexGrow(5.0f);
    // A number for the margin ends its auto, so the flag of that side must go as well.
    w->setMarginLeft(1);
    EXPECT_EQ(w->style().flexGrow, 5.0f);
    EXPECT_FALSE(w->style().autoMarginLeft);
}

// Whatever the order of the keys, a pixel size of an HTML widget holds the
// paddings it ends with; a plain widget's pixel size follows its rect.
TEST_F(CssBoxTest, PixelSizesHoldThePaddingsWhateverTheKeyOrder)
{
    for (const bool paddingFirst : {true, false}) {
        SCOPED_TRACE(paddingFirst);
        const auto w = recordingChild(m_parent, "w");
        // 5 is for top and bottom, 6 for left and right: 100 + 6 + 6 = 112 across and 50 + 5 + 5 =
        // 60 down.
        const auto padding = std::make_pair("padding", "5 6");
        const auto width = std::make_pair("width", "100px");
        const auto height = std::make_pair("height", "50px");
        // With the padding last, it has to enlarge sizes that are already stored; with the padding
        // first, the sizes add it as they are set.
        w->parseBaseStyle(paddingFirst ? styleOf({padding, height, width}) : styleOf({height, width, padding}));
        EXPECT_EQ(w->getSize(), Size(112, 60));
        EXPECT_EQ(text(w->getCssWidth()), "px 112 100");
        w->destroy();
    }
    const auto plain = std::make_shared<UIWidget>();
    plain->setWidth("20");
    // The resize moves the value to 33 and keeps the 20 that was set. The height was never set, so
    // it has -1 in that place, yet its value follows to 44.
    plain->resize(33, 44);
    EXPECT_EQ(text(plain->getCssWidth()), "px 33 20");
    EXPECT_EQ(text(plain->getCssHeight()), "px 44 -1");
}

// The box ends before x 50 and the child starts at 60, so the point (65, 15) lies in the child
// alone, and the box's overflow decides whether it is found.
TEST_F(CssBoxTest, HitSearchesSkipChildrenOutsideAClippingWidget)
{
    struct Case
    {
        OverflowType overflow;
        bool byWord; // setOverflow with the word, which sets the clipping too
        bool html;
        bool found;
    };
    // Two things stop the search: the clipping that the word hidden sets, in either mode, and in
    // HTML mode an overflow of scroll or clip by itself. Hidden set by value stops nothing, as the
    // last row shows.
    const Case cases[] = {
        {OverflowType::Visible, true, false, true}, {OverflowType::Visible, true, true, true},
        {OverflowType::Auto, true, true, true},     {OverflowType::Hidden, true, false, false},
        {OverflowType::Hidden, true, true, false},  {OverflowType::Scroll, false, false, true},
        {OverflowType::Scroll, false, true, false}, {OverflowType::Clip, false, false, true},
        {OverflowType::Clip, false, true, false},   {OverflowType::Hidden, false, true, true},
    };
    // Indexed by the enum's number, so the words must keep its order: visible 0, hidden 1, scroll
    // 2, auto 3, clip 4.
    static constexpr const char* kWords[] = {"visible", "hidden", "scroll", "auto", "clip"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kWords[int(c.overflow)]) + (c.byWord ? " word" : "") + (c.html ? " html" : ""));
        const auto box = std::make_shared<UIWidget>();
        box->setRect(Rect(0, 0, 50, 50));
        if (c.html)
            testsupport::putOnHtml(*box);
        const auto child = std::make_shared<UIWidget>();
        box->addChild(child);
        child->setRect(Rect(60, 10, 20, 20));
        if (c.byWord)
            box->setOverflow(kWords[int(c.overflow)]);
        else
            box->setOverflow(c.overflow);
        EXPECT_EQ(box->recursiveGetChildByPos(Point(65, 15), false) == child, c.found);
        box->destroy();
        g_dispatcher.poll();
    }
}

// ---- the flex values in HTML mode ----------------------------------------------------

TEST_F(CssBoxTest, FlexSettersUpdateTheirOwnOrTheParentsLayoutOncePerChange)
{
    struct Case
    {
        const char* name;
        std::function<void(UIWidget&)> set;
        int own;
        int parents;
    };
    // Negative gaps and a negative grow leave nothing changed, and a step of 5e-7 is too small to
    // count as a change. Setting both gaps at once is a single update.
    const Case cases[] = {
        {"direction", [](UIWidget& w) { w.setFlexDirection(FlexDirection::Column); }, 1, 0},
        {"same direction", [](UIWidget& w) { w.setFlexDirection(FlexDirection::Row); }, 0, 0},
        {"wrap", [](UIWidget& w) { w.setFlexWrap(FlexWrap::Wrap); }, 1, 0},
        {"justify", [](UIWidget& w) { w.setJustifyContent(JustifyContent::End); }, 1, 0},
        {"align items", [](UIWidget& w) { w.setAlignItems(AlignItems::Center); }, 1, 0},
        {"align content", [](UIWidget& w) { w.setAlignContent(AlignContent::End); }, 1, 0},
        {"both gaps", [](UIWidget& w) { w.setGap(3, 4); }, 1, 0},
        {"negative gaps", [](UIWidget& w) { w.setGap(-3, -4); }, 0, 0},
        {"row gap", [](UIWidget& w) { w.setRowGap(2); }, 1, 0},
        {"order", [](UIWidget& w) { w.setFlexOrder(1); }, 0, 1},
        {"grow", [](UIWidget& w) { w.setFlexGrow(1.0f); }, 0, 1},
        {"grow by 5e-7", [](UIWidget& w) { w.setFlexGrow(5e-7f); }, 0, 0},
        {"negative grow", [](UIWidget& w) { w.setFlexGrow(-1.0f); }, 0, 0},
        {"shrink by 5e-7", [](UIWidget& w) { w.setFlexShrink(1.0f + 5e-7f); }, 0, 0},
        {"basis",
         [](UIWidget& w) {
             w.setFlexBasis({FlexBasis::Percent, 5.0f});
         },
         0, 1},
        {"align self", [](UIWidget& w) { w.setAlignSelf(AlignSelf::End); }, 0, 1},
        {"grow key",
         [](UIWidget& w) {
             w.parseBaseStyle(styleOf({{"flex-grow", "2"}}));
         },
         0, 1},
    };
    m_parent->setDisplay(DisplayType::Flex);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = recordingChild(m_parent, "w");
        recordingChild(w, "content");
        g_dispatcher.poll();
        // Making and polling the widgets may already have updated their layouts, so both counters
        // start from zero here.
        w->layoutUpdates = m_parent->layoutUpdates = 0;
        c.set(*w);
        EXPECT_EQ(w->layoutUpdates, c.own);
        EXPECT_EQ(m_parent->layoutUpdates, c.parents);
        EXPECT_FALSE(m_parent->hasProp(PropHtmlUpdateSize)) << "no HTML size pass of the parent";
        w->destroy();
        g_dispatcher.poll();
    }
}

// A request is made for each value that really changes from grow 0, shrink 1 and basis auto. For 2
// the shrink stays 1, so grow and basis make two requests; none changes only the shrink and makes
// one; blank text makes no request.
TEST_F(CssBoxTest, TheFlexShorthandSetsGrowShrinkAndBasisWithARequestEach)
{
    struct Case
    {
        const char* text;
        float grow, shrink;
        FlexBasis basis;
        int requests;
    };
    const FlexBasis kAuto{FlexBasis::Auto, 0.0f}, kZero{FlexBasis::Px, 0.0f};
    // A lone number also sets the basis, to zero pixels rather than auto. Texts starting with nan
    // or inf end like none, while 1e30 is read with its exponent and held to 1000000, unlike the
    // same text given as a width.
    const Case cases[] = {
        {"2", 2, 1, kZero, 2},
        {"2 3", 2, 3, kZero, 3},
        {"1 1 30%", 1, 1, {FlexBasis::Percent, 30}, 2},
        {"none", 0, 0, kAuto, 1},
        {"AUTO", 1, 1, kAuto, 1},
        {"content", 0, 0, {FlexBasis::Content, 0}, 2},
        {"2 10%", 2, 10, {FlexBasis::Percent, 10}, 3},
        {"2 auto", 2, 0, kAuto, 2},
        {"10px", 10, 10, {FlexBasis::Px, 10}, 3},
        {"  ", 0, 1, kAuto, 0},
        {"nan", 0, 0, kAuto, 1},
        {"inf 2", 0, 0, kAuto, 1},
        {"1e30", 1e6f, 1, kZero, 2},
        {"1 1 1e30px", 1, 1, {FlexBasis::Px, 1e6f}, 2},
    };
    m_parent->setDisplay(DisplayType::Flex);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto w = recordingChild(m_parent, "w");
        g_dispatcher.poll();
        m_parent->layoutUpdates = 0;
        w->parseBaseStyle(styleOf({{"flex", c.text}}));
        EXPECT_EQ(w->getFlexGrow(), c.grow);
        EXPECT_EQ(w->getFlexShrink(), c.shrink);
        EXPECT_EQ(w->getFlexBasis(), c.basis);
        EXPECT_EQ(m_parent->layoutUpdates, c.requests);
        w->destroy();
        g_dispatcher.poll();
    }
}

} // namespace
