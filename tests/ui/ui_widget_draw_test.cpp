// The draw walk of the widget tree: what each widget queues into the
// foreground user-interface pool, in which order, list, clip, opacity and
// transform; and one small tree drawn through the real pools and read back.
// The foreground pool has a frame buffer of its own, so every test here needs
// the display.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/draw_pool_manager_test_support.h"
#include "graphics/draw_pool_queue_support.h"
#include "graphics/shader_manager.h"
#include "ui/app_ui_layer.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"
#include "ui/widget_css_test.h"

namespace {

using pooltest::corners;

// One queued rectangle with the state it was queued under.
struct Queued
{
    // Index of the draw order list the rectangle was read from, 0 to 4.
    int order = 0;
    Color color;
    float opacity = 1.0f;
    // An invalid rectangle here means the piece was queued without any clip.
    Rect clip;
    Matrix3 transform;
    const PainterShaderProgram* shader = nullptr;
    // Edges are inclusive: rectsOf() takes back the extra pixel the vertices carry, so this
    // compares equal to the rectangle the painter was given.
    Rect rect;
};

// Gives the four edges rather than position and size, so expected values read like the arguments
// of corners().
std::string text(const Rect& rect)
{
    return std::to_string(rect.left()) + "," + std::to_string(rect.top()) + "," + std::to_string(rect.right()) + "," +
           std::to_string(rect.bottom());
}

// "<order>:<rgba hex> <x1,y1,x2,y2>" for each queued rectangle.
std::vector<std::string> describe(const std::vector<Queued>& queued)
{
    std::vector<std::string> lines;
    for (const auto& q : queued) {
        // Eight hex digits and the terminator fit with room to spare; the zero padding keeps
        // colours with a low first component the same length as the others.
        char color[16];
        std::snprintf(color, sizeof(color), "%08x", q.color.rgba());
        lines.push_back(std::to_string(q.order) + ":" + color + " " + text(q.rect));
    }
    return lines;
}

// Goes through describe() so that expected and actual text share one format. Opacity, clip,
// transform and shader are filled with neutral values because describe() leaves them out; tests
// that care about those read the Queued fields instead.
std::string line(int order, const Color& color, const Rect& rect)
{
    return describe({Queued{order, color, 1.0f, {}, {}, nullptr, rect}}).front();
}

// The rectangles of a filled geometry: six vertices each, from the corner
// (x1, y1) to (x2 + 1, y2 + 1).
std::vector<Rect> rectsOf(const VertexArray& vertices)
{
    std::vector<Rect> rects;
    const float* v = vertices.vertices();
    // Six vertices of x and y make twelve floats per rectangle. The condition is tested before the
    // step is read, so an incomplete tail is ignored and an empty array gives no rectangles.
    for (size_t first = 0; first + 12 <= vertices.getFloatCount(); first += 12) {
        // Starting from the first vertex instead of zero keeps the minimum right for rectangles
        // that lie away from the origin.
        float minX = v[first], minY = v[first + 1], maxX = minX, maxY = minY;
        for (size_t i = first; i < first + 12; i += 2) {
            minX = std::min(minX, v[i]);
            maxX = std::max(maxX, v[i]);
            minY = std::min(minY, v[i + 1]);
            maxY = std::max(maxY, v[i + 1]);
        }
        // Undoes the extra pixel at the right and bottom: a widget from 10,10 to 49,29 has
        // vertices reaching 50 and 30, which come back as 49 and 29.
        rects.push_back(corners(int(minX), int(minY), int(maxX) - 1, int(maxY) - 1));
    }
    return rects;
}

// Makes a plain widget and, given a parent, attaches it before setting the rectangle. Children are
// drawn in the order these calls add them. Several tests drop the returned pointer and rely on the
// parent to keep the child alive; without a parent the caller has to hold it.
UIWidgetPtr makeWidget(const Rect& rect, const UIWidgetPtr& parent = nullptr)
{
    auto widget = std::make_shared<UIWidget>();
    if (parent)
        parent->addChild(widget);
    widget->setRect(rect);
    return widget;
}

// A widget whose image, icon and text painters mark where they ran.
class MarkingWidget : public UIWidget
{
protected:
    // Each painter shifts the rectangle it receives by its own distance, 1, 2 or 3 pixels, and
    // uses its own colour. A queued line therefore tells which painter ran and that it was handed
    // the widget's rectangle.
    void drawImage(const Rect& rect) override { g_drawPool.addFilledRect(rect.translated(1, 0), Color::red); }
    void drawIcon(const Rect& rect) override { g_drawPool.addFilledRect(rect.translated(2, 0), Color::green); }
    void drawText(const Rect& rect) override { g_drawPool.addFilledRect(rect.translated(3, 0), Color::blue); }
};

// Runs a widget's draw inside the foreground pool's build and turns the queued geometry back into
// rectangles with their state. Tests call build(), pick entries by colour with ofColor() or
// compare the text of describe(), and look at the AfterBuild members to see whether the walk
// restored the pool's state.
class WidgetDrawDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void TearDown() override
    {
        // The switch lives in the global interface manager and outlasts a test; left on, it would
        // add outlines to the rectangles later tests count.
        g_ui.setDebugBoxesDrawing(false);
        // Tasks a test left behind, such as shader lookups, run now, while the shaders are still
        // registered and the base fixture is still up.
        g_dispatcher.poll();
        g_shaders.clear();
        DrawPoolManagerFixture::TearDown();
    }

    static DrawPool& foreground() { return *g_drawPool.get(DrawPoolType::Foreground); }

    // Builds the foreground pool from the widget drawn with its own rect as
    // visible rect; what the build queued, list by list. draw may replace
    // the walk.
    std::vector<Queued> build(const UIWidgetPtr& widget, const std::function<void()>& draw = nullptr)
    {
        // Filled by the read callback through a reference, so it is complete only once preDraw()
        // has returned.
        std::vector<Queued> queued;
        // Without a draw argument the std::function is empty and tests false, which selects the
        // normal walk from the widget itself.
        const auto walk = [&] {
            if (draw)
                draw();
            else
                widget->draw(widget->getRect(), DrawPoolType::Foreground);
            // Order, clip and opacity are sampled inside the build, straight after the drawing, so
            // they show what the walk left behind and not what the pool does afterwards.
            m_orderAfterBuild = foreground().getDrawOrder();
            m_clipAfterBuild = foreground().getClipRect();
            m_opacityAfterBuild = foreground().getOpacity();
        };
        const auto read = [&] {
            // Reading list by list means the result is sorted by draw order first and by queue
            // order second. A rectangle queued early into list 3 comes after one queued late into
            // list 0.
            for (int order = 0; order < 5; ++order) {
                for (const auto& object : foreground().getObjects(DrawOrder(order))) {
                    // Objects without coordinates hold no rectangle to report.
                    if (!object.coords)
                        continue;
                    // One object can hold several rectangles, for instance when pieces of equal
                    // state were merged; each gets its own entry with the state they share.
                    for (const Rect& rect : rectsOf(object.coords->getVertexArray()))
                        queued.push_back({order, object.state.color, object.state.opacity, object.state.clipRect,
                                          object.state.transformMatrix, object.state.shaderProgram, rect});
                }
            }
        };
        // The lists have to be filled by walk before read can take them, hence two callbacks in
        // this order within a single build.
        g_drawPool.preDraw(DrawPoolType::Foreground, walk, read, corners(0, 0, 199, 199), Rect(), Color::alpha);
        return queued;
    }

    // The rectangles of one colour, in queue order.
    static std::vector<Queued> ofColor(const std::vector<Queued>& queued, const Color& color)
    {
        // Compares packed colours and keeps the order. The result is empty when nothing matches,
        // so the at(0) calls in the tests throw and fail the test instead of reading past the end.
        // This is why the tests give each widget of interest a colour of its own.
        std::vector<Queued> matching;
        for (const auto& q : queued)
            if (q.color.rgba() == color.rgba())
                matching.push_back(q);
        return matching;
    }

    // These three hold the state after the latest build() only; a second build in the same test
    // overwrites them.
    DrawOrder m_orderAfterBuild = DrawOrder::First;
    Rect m_clipAfterBuild;
    float m_opacityAfterBuild = 1.0f;
};

TEST_F(WidgetDrawDisplayTest, DrawSelfQueuesBackgroundImageIconTextThenBorder)
{
    // The marking painters stand in the places of image, icon and text, while background and
    // border come from the widget's own code, so one build shows the order of all five.
    auto widget = std::make_shared<MarkingWidget>();
    widget->setRect(corners(10, 10, 49, 29));
    widget->setBackgroundColor(Color::white);
    widget->setBorderWidth(1);
    widget->setBorderColor(Color::yellow);

    // All lines are in list 0, so their order is the paint order and the border ends up on top.
    // With width 1 the yellow strips are row 10, column 49, row 29 and column 10, in the order
    // top, right, bottom, left; each runs the full side, so the corner pixels are covered twice.
    const Rect r = widget->getRect();
    EXPECT_EQ(describe(build(widget)), (std::vector<std::string>{
                                           line(0, Color::white, r),
                                           line(0, Color::red, r.translated(1, 0)),
                                           line(0, Color::green, r.translated(2, 0)),
                                           line(0, Color::blue, r.translated(3, 0)),
                                           line(0, Color::yellow, corners(10, 10, 49, 10)),
                                           line(0, Color::yellow, corners(49, 10, 49, 29)),
                                           line(0, Color::yellow, corners(10, 29, 49, 29)),
                                           line(0, Color::yellow, corners(10, 10, 10, 29)),
                                       }));
    // Only the user-interface pool gets a widget's own content.
    EXPECT_TRUE(build(widget, [&] { widget->draw(widget->getRect(), DrawPoolType::Map); }).empty());
}

TEST_F(WidgetDrawDisplayTest, BackgroundFollowsItsAlphaOffsetAndSize)
{
    struct Case
    {
        const char* name;
        Rect widgetRect;
        Color color;
        // Relative to the widget's top left corner. The position is used even when the size is
        // invalid, in which case the widget's own size applies.
        Rect backgroundRect;
        // Rectangles expected in the pool; empty when the case must queue nothing.
        std::vector<Rect> filled;
    };
    const Rect widgetRect = corners(100, 100, 199, 149);
    // The alpha cut-off lies between 0.003 and 0.004. The rectangle 5,0 to -1,-1 has no valid
    // size, so the widget's 100 to 199 merely moves to 105 to 204. The one from 2,3 to 11,12 is 10
    // by 10 and lands at 100 + 2 and 100 + 3, ending at 111,112.
    const std::vector<Case> cases = {
        {"alpha 0.003 draws nothing", widgetRect, Color(1.0f, 0.0f, 0.0f, 0.003f), Rect(), {}},
        {"alpha 0.004 draws", widgetRect, Color(1.0f, 0.0f, 0.0f, 0.004f), Rect(), {widgetRect}},
        {"offset without size moves the whole rect",
         widgetRect,
         Color::red,
         corners(5, 0, -1, -1),
         {corners(105, 100, 204, 149)}},
        {"a valid rect gives offset and size",
         widgetRect,
         Color::red,
         corners(2, 3, 11, 12),
         {corners(102, 103, 111, 112)}},
        {"an empty widget queues nothing", Rect(), Color::red, Rect(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh widget for each case keeps colour and offset of one case out of the next.
        auto widget = makeWidget(c.widgetRect);
        widget->setBackgroundColor(c.color);
        widget->setBackgroundRect(c.backgroundRect);
        std::vector<Rect> filled;
        // Calls drawSelf() directly, without the walk over children, so the empty widget too is
        // tested on what its own painters do.
        for (const auto& q : build(widget, [&] { widget->drawSelf(DrawPoolType::Foreground); }))
            filled.push_back(q.rect);
        EXPECT_EQ(filled, c.filled);
    }
}

TEST_F(WidgetDrawDisplayTest, EachBorderSideWithAWidthIsQueuedInItsColour)
{
    struct Case
    {
        const char* name;
        // Values are given as top, right, bottom, left.
        UIWidget::EdgeGroup widths;
        std::vector<std::string> lines;
    };
    // One colour per side, so a strip drawn for the wrong side shows up even where its rectangle
    // would fit.
    const Color top = Color::red, right = Color::green, bottom = Color::blue, left = Color::yellow;
    // The widget covers 0 to 9 both ways. Width 2 on the right gives columns 8 to 9, width 3 at
    // the bottom rows 7 to 9, width 4 on the left columns 0 to 3. A width is not limited by the
    // widget: 15 on the left reaches column 14. Zero and negative widths queue nothing.
    const std::vector<Case> cases = {
        {"top 2, no left", {2, 0, 0, 0}, {line(0, top, corners(0, 0, 9, 1))}},
        {"every side",
         {1, 2, 3, 4},
         {line(0, top, corners(0, 0, 9, 0)), line(0, right, corners(8, 0, 9, 9)), line(0, bottom, corners(0, 7, 9, 9)),
          line(0, left, corners(0, 0, 3, 9))}},
        {"wider than the rect", {0, 0, 0, 15}, {line(0, left, corners(0, 0, 14, 9))}},
        {"negative widths draw nothing", {-1, -2, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto widget = makeWidget(corners(0, 0, 9, 9));
        widget->setBorderWidthTop(c.widths.top);
        widget->setBorderWidthRight(c.widths.right);
        widget->setBorderWidthBottom(c.widths.bottom);
        widget->setBorderWidthLeft(c.widths.left);
        widget->setBorderColorTop(top);
        widget->setBorderColorRight(right);
        widget->setBorderColorBottom(bottom);
        widget->setBorderColorLeft(left);
        EXPECT_EQ(describe(build(widget)), c.lines);
    }
}

TEST_F(WidgetDrawDisplayTest, PaintersQueueIntoTheirDrawOrderAndLeaveThePoolAtTheFirst)
{
    auto widget = makeWidget(corners(0, 0, 9, 9));
    widget->setBackgroundColor(Color::red);
    widget->setBorderWidthTop(1);
    widget->setBackgroundDrawOrder(3);
    // Beyond the last list: the setter stores 4, the highest order, and the border is expected
    // there.
    widget->setBorderDrawOrder(9);
    EXPECT_EQ(widget->getBorderDrawOrder(), 4);
    auto sibling = makeWidget(corners(20, 0, 29, 9));
    sibling->setBackgroundColor(Color::blue);

    const auto root = makeWidget(corners(0, 0, 99, 99));
    // Added before its sibling on purpose. The sibling's blue still comes first in the result,
    // because list 0 is read before lists 3 and 4.
    root->addChild(widget);
    root->addChild(sibling);
    const auto queued = build(root);
    EXPECT_EQ(describe(queued), (std::vector<std::string>{line(0, Color::blue, corners(20, 0, 29, 9)),
                                                          line(3, Color::red, corners(0, 0, 9, 9)),
                                                          line(4, Color::black, corners(0, 0, 9, 0))}));
    // If a painter left its own order set, the next widget's content would go into that list,
    // which the sibling in list 0 also rules out.
    EXPECT_EQ(m_orderAfterBuild, DrawOrder::First);
}

TEST_F(WidgetDrawDisplayTest, ClippingWidgetsClipTheirChildrenToThePaddingRect)
{
    const auto root = makeWidget(corners(0, 0, 99, 99));
    const auto panel = makeWidget(corners(10, 10, 59, 59), root);
    panel->setClipping(true);
    // Shrinks the clip for the children from 10..59 to 15..54 on both axes.
    panel->setPadding(5);
    panel->setBackgroundColor(Color::red);
    // Larger than the panel and the root, so nothing but the clip can keep it inside.
    const auto inner = makeWidget(corners(0, 0, 199, 199), panel);
    inner->setBackgroundColor(Color::green);
    // Comes after the panel among the root's children and would inherit the panel's clip if the
    // walk did not restore it.
    const auto after = makeWidget(corners(70, 70, 79, 79), root);
    after->setBackgroundColor(Color::blue);

    const auto queued = build(root);
    // Three entries, one per coloured widget; the root has no background and queues nothing.
    ASSERT_EQ(queued.size(), 3u);
    // The panel itself is clipped to its visible rect, its child to the
    // panel's padding rect, and the next sibling not at all.
    EXPECT_EQ(ofColor(queued, Color::red).at(0).clip, corners(10, 10, 59, 59));
    // Padding 5 taken off each side of 10..59 leaves 15..54. The queued rectangle itself is not
    // cut, only the clip is set.
    EXPECT_EQ(ofColor(queued, Color::green).at(0).clip, corners(15, 15, 54, 54));
    EXPECT_FALSE(ofColor(queued, Color::blue).at(0).clip.isValid());
    EXPECT_FALSE(m_clipAfterBuild.isValid());

    // Without clipping, a child reaches past its parent's padding.
    panel->setClipping(false);
    const auto unclipped = build(root);
    ASSERT_EQ(ofColor(unclipped, Color::green).size(), 1u);
    EXPECT_FALSE(ofColor(unclipped, Color::green).at(0).clip.isValid());
}

// In HTML mode overflow scroll and clip clip the children too, and overflow
// visible shows children outside the widget.
TEST_F(WidgetDrawDisplayTest, HtmlOverflowDecidesWhatOfTheChildrenShows)
{
    struct Case
    {
        const char* name;
        std::function<void(UIWidget&)> setOverflow;
        // Puts the panel into HTML mode; without it the overflow value is expected to have no
        // effect in these cases.
        bool html;
        // Whether a child lying wholly outside the panel is queued at all.
        bool outlyingDrawn;
        // Whether the partly covered child is queued under the panel's padding rectangle as clip.
        bool clipped;
    };
    // Two helpers for two overloads: one sets the overflow by its CSS word, the other by the enum
    // value. The cases named "without clipping" use the enum, so there the overflow type alone has
    // to bring about the clip.
    const auto word = [](const char* overflow) { return [overflow](UIWidget& w) { w.setOverflow(overflow); }; };
    const auto value = [](OverflowType overflow) { return [overflow](UIWidget& w) { w.setOverflow(overflow); }; };
    // Skipping and clipping are separate results: "auto" drops the outlying child but leaves the
    // other unclipped, while "visible" in HTML mode draws both without a clip.
    const std::vector<Case> cases = {
        {"plain, visible", word("visible"), false, false, false},
        {"plain, scroll without clipping", value(OverflowType::Scroll), false, false, false},
        {"html, visible", word("visible"), true, true, false},
        {"html, auto", word("auto"), true, false, false},
        {"html, hidden", word("hidden"), true, false, true},
        {"html, scroll without clipping", value(OverflowType::Scroll), true, false, true},
        {"html, clip without clipping", value(OverflowType::Clip), true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = makeWidget(corners(0, 0, 99, 99));
        const auto panel = makeWidget(corners(10, 10, 59, 59), root);
        panel->setPadding(5);
        if (c.html)
            testsupport::putOnHtml(*panel);
        // Outside the panel's 10..59 but inside the root's 0..99, so only the panel can decide
        // whether it shows.
        const auto outlying = makeWidget(corners(70, 70, 89, 89), panel);
        outlying->setBackgroundColor(Color::green);
        // Columns 50 to 69 cross the panel's right edge at 59. It is drawn in each case, which
        // makes its clip available for the check below.
        const auto partial = makeWidget(corners(50, 20, 69, 29), panel);
        partial->setBackgroundColor(Color::blue);
        c.setOverflow(*panel);

        const auto queued = build(root);
        EXPECT_EQ(ofColor(queued, Color::green).size(), c.outlyingDrawn ? 1u : 0u);
        ASSERT_EQ(ofColor(queued, Color::blue).size(), 1u);
        // Read only after the size check above, since at(0) needs an entry.
        const Rect clip = ofColor(queued, Color::blue).at(0).clip;
        EXPECT_EQ(clip.isValid(), c.clipped);
        if (c.clipped) {
            EXPECT_EQ(clip, corners(15, 15, 54, 54));
        }
    }
}

TEST_F(WidgetDrawDisplayTest, AClippingWidgetWhosePaddingRectLiesOutsideDrawsNoChildren)
{
    const auto root = makeWidget(corners(0, 0, 99, 99));
    // Visible only from 90 to 99: its padding rect starts at 110.
    const auto panel = makeWidget(corners(90, 90, 149, 149), root);
    panel->setClipping(true);
    // Moves the padding rectangle to 110..129, while the root shows the panel only up to 99; the
    // two do not overlap and the children's clip would be empty.
    panel->setPadding(20);
    panel->setBackgroundColor(Color::red);
    makeWidget(corners(90, 90, 149, 149), panel)->setBackgroundColor(Color::green);

    // The pool would read the empty clip as none and draw the child over
    // the whole screen.
    const auto queued = build(root);
    EXPECT_EQ(describe(queued), (std::vector<std::string>{line(0, Color::red, corners(90, 90, 149, 149))}));
    // The panel is still drawn: its rectangle keeps the full 90 to 149 and the clip cuts it to the
    // visible 90 to 99.
    EXPECT_EQ(ofColor(queued, Color::red).at(0).clip, corners(90, 90, 99, 99));
    EXPECT_FALSE(m_clipAfterBuild.isValid());
}

TEST_F(WidgetDrawDisplayTest, HiddenTransparentEmptyAndOutlyingChildrenAreSkippedWithTheirSubtrees)
{
    struct Case
    {
        const char* name;
        std::function<void(UIWidget&)> change;
        bool drawn;
    };
    // The opacity limit is exclusive: 0.003 is skipped and 0.0031 is drawn. Edges are inclusive,
    // so a child starting at 99,99 shares one pixel with the root's 0..99 and counts as visible,
    // while one starting at column 120 does not. The rectangle 20,20 to 19,19 has no pixels.
    const std::vector<Case> cases = {
        {"plain", [](UIWidget&) {}, true},
        {"hidden", [](UIWidget& w) { w.hide(); }, false},
        {"opacity 0.003", [](UIWidget& w) { w.setOpacity(0.003f); }, false},
        {"opacity 0.0031", [](UIWidget& w) { w.setOpacity(0.0031f); }, true},
        {"invalid rect", [](UIWidget& w) { w.setRect(corners(20, 20, 19, 19)); }, false},
        {"outside the visible rect", [](UIWidget& w) { w.setRect(corners(120, 0, 129, 9)); }, false},
        {"touching the visible rect's edge", [](UIWidget& w) { w.setRect(corners(99, 99, 120, 120)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = makeWidget(corners(0, 0, 99, 99));
        const auto child = makeWidget(corners(10, 10, 29, 29), root);
        child->setBackgroundColor(Color::red);
        // Covers the whole root, so its own position is never a reason to leave it out; when it is
        // missing, the skipped child took it along.
        const auto grandchild = makeWidget(corners(0, 0, 199, 199), child);
        grandchild->setBackgroundColor(Color::green);
        // Applied last, after the subtree is complete, so the change meets the tree as it will be
        // drawn.
        c.change(*child);
        const auto queued = build(root);
        EXPECT_EQ(ofColor(queued, Color::red).size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(ofColor(queued, Color::green).size(), c.drawn ? 1u : 0u);
    }
}

// The smaller value wins and opacities are not multiplied: 0.5 over 0.8 is drawn at 0.5, not at
// 0.4.
TEST_F(WidgetDrawDisplayTest, AWidgetIsDrawnAtTheSmallestOpacityAlongItsAncestors)
{
    struct Case
    {
        // The first three are set on the widgets, the last two are expected in the pool.
        float root, parent, child, drawnParent, drawnChild;
    };
    // The root's own opacity has no effect: only a parent applies it.
    const std::vector<Case> cases = {
        {1.0f, 0.5f, 0.8f, 0.5f, 0.5f},
        {1.0f, 0.8f, 0.5f, 0.8f, 0.5f},
        {0.2f, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.parent) + " over " + std::to_string(c.child));
        const auto root = makeWidget(corners(0, 0, 99, 99));
        root->setOpacity(c.root);
        const auto parent = makeWidget(corners(0, 0, 49, 49), root);
        parent->setOpacity(c.parent);
        parent->setBackgroundColor(Color::red);
        const auto child = makeWidget(corners(0, 0, 9, 9), parent);
        child->setOpacity(c.child);
        child->setBackgroundColor(Color::green);
        // Drawn after the child under the same parent, at full opacity of its own, so it shows
        // whether the parent's value came back.
        const auto sibling = makeWidget(corners(20, 0, 29, 9), parent);
        sibling->setBackgroundColor(Color::blue);

        const auto queued = build(root);
        EXPECT_FLOAT_EQ(ofColor(queued, Color::red).at(0).opacity, c.drawnParent);
        EXPECT_FLOAT_EQ(ofColor(queued, Color::green).at(0).opacity, c.drawnChild);
        // The child's opacity ends with it.
        EXPECT_FLOAT_EQ(ofColor(queued, Color::blue).at(0).opacity, c.drawnParent);
        // The walk has to hand the pool back at full opacity, whatever the widgets had set.
        EXPECT_FLOAT_EQ(m_opacityAfterBuild, 1.0f);
    }
}

TEST_F(WidgetDrawDisplayTest, ARotatedWidgetTurnsItselfAndItsChildrenAboutItsCentre)
{
    const auto root = makeWidget(corners(0, 0, 99, 99));
    // Edges 10..30 and 20..60 put the centre at exactly 20,40, with no rounding to allow for.
    const auto turned = makeWidget(corners(10, 20, 30, 60), root);
    turned->rotate(90.0f);
    turned->setBackgroundColor(Color::red);
    makeWidget(corners(10, 20, 15, 25), turned)->setBackgroundColor(Color::green);
    makeWidget(corners(70, 70, 79, 79), root)->setBackgroundColor(Color::blue);

    const auto queued = build(root);
    ASSERT_EQ(queued.size(), 3u);
    // Centre (20, 40): it stays; a point 10 to its right turns a quarter.
    for (const Color& color : {Color::red, Color::green}) {
        // Both colours are tested against the same centre. The green child has its middle near
        // 12,22, so a turn about its own centre would not keep 20,40 in place.
        const Matrix3 m = ofColor(queued, color).at(0).transform;
        const auto centre = pooltest::transformed(m, 20, 40);
        EXPECT_NEAR(centre[0], 20, 1e-3);
        EXPECT_NEAR(centre[1], 40, 1e-3);
        const auto turnedPoint = pooltest::transformed(m, 30, 40);
        EXPECT_NEAR(turnedPoint[0], 20, 1e-3);
        // The turned point may land at 20,30 or 20,50; the absolute value accepts either direction
        // of rotation.
        EXPECT_NEAR(std::abs(turnedPoint[1] - 40), 10, 1e-3);
    }
    // The later sibling must map 30,40 to itself, which shows that the rotation was taken back
    // after the turned widget.
    const auto untouched = pooltest::transformed(ofColor(queued, Color::blue).at(0).transform, 30, 40);
    EXPECT_NEAR(untouched[0], 30, 1e-6);
    EXPECT_NEAR(untouched[1], 40, 1e-6);
}

TEST_F(WidgetDrawDisplayTest, DebugBoxesOutlineEveryDrawnChildFocusedInYellow)
{
    // None of the widgets has a background or a border, so whatever the build queues is an
    // outline. The root gets none itself, since outlines are drawn for children.
    const auto root = makeWidget(corners(0, 0, 99, 99));
    const auto focused = makeWidget(corners(0, 0, 9, 9), root);
    focused->setState(Fw::StateFocus, true);
    makeWidget(corners(20, 0, 29, 9), root);
    // Hidden, so it is skipped together with its outline.
    makeWidget(corners(40, 0, 49, 9), root)->hide();
    g_ui.setDebugBoxesDrawing(true);

    std::vector<std::string> outlines;
    for (const auto& q : build(root))
        outlines.push_back(line(q.order, q.color, q.rect));
    // An outline is four one-pixel sides.
    const auto sides = [](const Color& color, int left) {
        // For a widget of 10 by 10 pixels each side covers nine and stops where the next begins,
        // so the corners are not drawn twice: 4 times 9 gives the 36 pixels of the edge.
        return std::vector<std::string>{
            line(0, color, corners(left, 0, left + 8, 0)), line(0, color, corners(left + 9, 0, left + 9, 8)),
            line(0, color, corners(left + 1, 9, left + 9, 9)), line(0, color, corners(left, 1, left, 9))};
    };
    std::vector<std::string> expected = sides(Color::yellow, 0);
    for (const auto& side : sides(Color::green, 20))
        expected.push_back(side);
    // Both lists are sorted because the test is about which sides exist, not the order in which
    // they are queued.
    std::sort(outlines.begin(), outlines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(outlines, expected);

    // Other pools get no outlines.
    EXPECT_TRUE(build(root, [&] { root->drawChildren(root->getRect(), DrawPoolType::Map); }).empty());
}

TEST_F(WidgetDrawDisplayTest, AShaderIsLookedUpLaterAndBoundOnlyAroundTheWidgetsOwnContent)
{
    const auto program = pooltest::linkedProgram();
    // Registered under a name, because widgets refer to shaders by name and not by pointer.
    g_shaders.putShader("widget-draw-test", program);

    const auto root = makeWidget(corners(0, 0, 99, 99));
    const auto shaded = makeWidget(corners(0, 0, 49, 49), root);
    shaded->setBackgroundColor(Color::red);
    // Has no shader and lies inside the shaded widget, so it shows whether the binding ends before
    // the children are drawn.
    makeWidget(corners(0, 0, 9, 9), shaded)->setBackgroundColor(Color::green);

    shaded->setShader("widget-draw-test");
    // setShader() only posts the lookup to the dispatcher; the widget has no shader until the poll
    // below has run the task.
    EXPECT_FALSE(shaded->hasShader());
    g_dispatcher.poll();
    ASSERT_TRUE(shaded->hasShader());
    const auto queued = build(root);
    // The state keeps a plain pointer, so the check is for the very same program object.
    EXPECT_EQ(ofColor(queued, Color::red).at(0).shader, program.get());
    EXPECT_EQ(ofColor(queued, Color::green).at(0).shader, nullptr);

    // An unknown name leaves the widget without one once the task ran; an
    // empty name drops it at once.
    shaded->setShader("no-such-shader");
    g_dispatcher.poll();
    EXPECT_FALSE(shaded->hasShader());
    // Bound again first, as the unknown name has already left the widget without a shader.
    shaded->setShader("widget-draw-test");
    g_dispatcher.poll();
    shaded->setShader("");
    EXPECT_FALSE(shaded->hasShader());

    // The task holds the widget weakly and leaves a destroyed one alone.
    std::weak_ptr<UIWidget> gone;
    // Two ways to be gone: this widget is destroyed but still held here, so the task finds a live
    // object it must not change. The other one below is freed before its task runs.
    auto destroyed = makeWidget(corners(0, 0, 9, 9));
    destroyed->setShader("widget-draw-test");
    destroyed->destroy();
    {
        auto dropped = std::make_shared<UIWidget>();
        gone = dropped;
        dropped->setShader("widget-draw-test");
    }
    // Expired although its task is still queued, so the task does not own the widget.
    EXPECT_TRUE(gone.expired());
    // Runs both pending lookups; the one of the freed widget must cope with a weak pointer that
    // leads nowhere.
    g_dispatcher.poll();
    EXPECT_FALSE(destroyed->hasShader());
}

TEST_F(WidgetDrawDisplayTest, SettersOfWhatIsDrawnRepaintAndTheOthersDoNot)
{
    struct Case
    {
        const char* name;
        std::function<void(UIWidget&)> set;
        // Whether the setter must put the repaint marker into the foreground pool's content hash.
        bool repaints;
    };
    // White is the colour a new widget already has, so setting it changes nothing and must not
    // repaint. The draw order setters take effect with the next build but do not ask for one.
    const std::vector<Case> cases = {
        {"colour", [](UIWidget& w) { w.setColor(Color::red); }, true},
        {"same colour", [](UIWidget& w) { w.setColor(Color::white); }, false},
        {"background colour", [](UIWidget& w) { w.setBackgroundColor(Color::red); }, true},
        {"background offset x", [](UIWidget& w) { w.setBackgroundOffsetX(3); }, true},
        {"background size", [](UIWidget& w) { w.setBackgroundSize(Size(3, 4)); }, true},
        {"border width top", [](UIWidget& w) { w.setBorderWidthTop(3); }, true},
        {"border colour left", [](UIWidget& w) { w.setBorderColorLeft(Color::red); }, true},
        {"opacity", [](UIWidget& w) { w.setOpacity(0.5f); }, true},
        {"rotation", [](UIWidget& w) { w.rotate(10.0f); }, true},
        {"background draw order", [](UIWidget& w) { w.setBackgroundDrawOrder(2); }, false},
        {"icon draw order", [](UIWidget& w) { w.setIconDrawOrder(2); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto widget = makeWidget(corners(0, 0, 9, 9));
        // Gives the pool an ordinary content hash first.
        build(widget);
        // Were the marker already there, the repainting cases would pass without the setter doing
        // anything.
        ASSERT_NE(foreground().getContentHash(), DrawPool::kRepaintMarker);
        c.set(*widget);
        // Compares as a yes or no answer, so one check serves the cases that repaint and those
        // that do not.
        EXPECT_EQ(foreground().getContentHash() == DrawPool::kRepaintMarker, c.repaints);
    }
}

TEST_F(WidgetDrawDisplayTest, TheInterfaceManagerDrawsTheTreeThroughTheForegroundPool)
{
    const Size size(64, 48);
    drawpooltest::Screen screen(size);
    // Frame buffer, root rectangle and screen share one size, so widget coordinates can be used
    // directly as screen pixels below.
    foreground().setFramebuffer(size);
    // Has to come before getRootWidget(), which the tree is built under.
    g_ui.init();
    const auto root = g_ui.getRootWidget();
    root->setRect(Rect(Point(0, 0), size));
    // Covers 8 to 39 both ways; the border of 2 takes columns 8 and 9 and columns 38 and 39.
    const auto panel = makeWidget(corners(8, 8, 39, 39), root);
    panel->setBackgroundColor(Color::red);
    panel->setBorderWidth(2);
    panel->setBorderColor(Color::blue);
    panel->setClipping(true);
    // Half outside the panel: the panel cuts it.
    const auto inner = makeWidget(corners(30, 20, 59, 29), panel);
    inner->setBackgroundColor(Color::green);
    // Shown at half strength over the black clear colour of the screen.
    const auto faded = makeWidget(corners(48, 36, 59, 45), root);
    faded->setBackgroundColor(Color::white);
    faded->setOpacity(0.5f);

    // Drawing for another pool type must leave the foreground pool untouched, so it is not ready
    // yet.
    g_ui.render(DrawPoolType::Map);
    EXPECT_FALSE(foreground().isReady());
    g_ui.render(DrawPoolType::Foreground);
    // Brings the pool's result to the screen object whose pixels are read below, so the checks
    // still work after terminate().
    screen.draw();
    g_ui.terminate();

    using drawpooltest::near;
    using drawpooltest::rgbOf;
    EXPECT_TRUE(near(screen.at(20, 20), rgbOf(Color::red)));
    EXPECT_TRUE(near(screen.at(8, 20), rgbOf(Color::blue)));
    // Row 12 is chosen because in rows 20 to 29 the green child is drawn over the right border.
    EXPECT_TRUE(near(screen.at(39, 12), rgbOf(Color::blue)));
    EXPECT_TRUE(near(screen.at(34, 25), rgbOf(Color::green)));
    // Inside the child's rectangle but outside the panel, so the clear colour must show.
    EXPECT_TRUE(near(screen.at(45, 25), {0, 0, 0}));
    // Half strength: neither the clear colour nor full white.
    const auto halfWhite = screen.at(52, 40);
    // White at half opacity over black gives about 127; the wide band leaves room for differences
    // in blending and rounding.
    for (int channel : halfWhite) {
        EXPECT_GT(channel, 60);
        EXPECT_LT(channel, 200);
    }
    EXPECT_TRUE(near(screen.at(2, 2), {0, 0, 0}));
}

// The application's interface layer draws the tree once it has widgets.
TEST_F(WidgetDrawDisplayTest, TheInterfaceLayerDrawsTheTreeOnceTheRootHasChildren)
{
    const Size size(32, 32);
    drawpooltest::Screen screen(size);
    foreground().setFramebuffer(size);
    g_appInterfaceLayer.init();
    // The root takes the size of the screen, so the child's coordinates are screen pixels.
    g_ui.getRootWidget()->setRect(Rect(Point(0, 0), size));
    // The layer draws nothing for a root without children, so this has to be in place before
    // render().
    makeWidget(corners(4, 4, 27, 27), g_ui.getRootWidget())->setBackgroundColor(Color::red);

    g_appInterfaceLayer.render();
    screen.draw();
    g_ui.terminate();
    // The middle lies inside 4..27 and 1,1 outside it, so one pixel proves the drawing and the
    // other its limits.
    EXPECT_TRUE(drawpooltest::near(screen.at(16, 16), drawpooltest::rgbOf(Color::red)));
    EXPECT_TRUE(drawpooltest::near(screen.at(1, 1), {0, 0, 0}));
}

} // namespace
