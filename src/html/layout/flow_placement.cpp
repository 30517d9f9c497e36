/*
 * Ties one widget to its parent and siblings by anchors. applyAnchorAlignment drops the old
 * anchors, and placeWidget then takes the first way that fits: a fixed placement, a table cell,
 * absolute position, or the flow with its floats and alignment. Each way writes through Anchors
 * straight to the widget, so an anchor set early stays. The flow functions read the earlier
 * siblings from one FlowContext and pass topPlaced along, which says that a clear has already
 * fixed the top edge.
 */
#include "html/layout/flow_placement.h"

#include <array>
#include <string>
#include <utility>

#include "html/layout/flow_context.h"
#include "html/layout/size_terms.h"
#include "html/layout/table_layout.h"
#include "ui/ui_widget.h"

namespace html::layout {

namespace {

using Edge = Fw::AnchorEdge;
constexpr Edge kTop = Fw::AnchorTop, kBottom = Fw::AnchorBottom, kLeft = Fw::AnchorLeft, kRight = Fw::AnchorRight,
               kVCenter = Fw::AnchorVerticalCenter, kHCenter = Fw::AnchorHorizontalCenter;
constexpr std::string_view kParent = "parent";

// Two edges fix a widget without stretching it, one for each axis.
struct FixedPlacement
{
    Fw::AlignmentFlag placement;
    Edge first, second;
};

// Rows are matched by the whole flag value, so a combination that has no row here leaves the
// widget without anchors.
constexpr std::array<FixedPlacement, 9> kFixedPlacements{{
    {Fw::AlignTopLeft, kLeft, kTop},
    {Fw::AlignmentFlag(Fw::AlignTop | Fw::AlignRight), kRight, kTop},
    {Fw::AlignmentFlag(Fw::AlignBottom | Fw::AlignLeft), kLeft, kBottom},
    {Fw::AlignmentFlag(Fw::AlignBottom | Fw::AlignRight), kRight, kBottom},
    {Fw::AlignmentFlag(Fw::AlignTop | Fw::AlignHorizontalCenter), kTop, kHCenter},
    {Fw::AlignmentFlag(Fw::AlignBottom | Fw::AlignHorizontalCenter), kBottom, kHCenter},
    {Fw::AlignmentFlag(Fw::AlignLeft | Fw::AlignVerticalCenter), kLeft, kVCenter},
    {Fw::AlignmentFlag(Fw::AlignRight | Fw::AlignVerticalCenter), kRight, kVCenter},
    {Fw::AlignCenter, kVCenter, kHCenter},
}};

// The anchors of one widget, hooked to "parent" or to a sibling by its id.
class Anchors
{
public:
    explicit Anchors(UIWidget& w) : m_w(w) {}

    void toParent(Edge edge, Edge hookEdge) { m_w.addAnchor(edge, kParent, hookEdge); }
    void toParent(Edge edge) { toParent(edge, edge); }
    // Without a hook the edge goes to the same edge of the parent and hookEdge is dropped. So
    // to(prev, kTop, kBottom) means below prev, or at the parent's top when there is no prev.
    void to(const UIWidget* hook, Edge edge, Edge hookEdge)
    {
        if (hook)
            m_w.addAnchor(edge, hook->getId(), hookEdge);
        else
            toParent(edge, edge);
    }
    // Keeps the top anchor that a clear has set; a second one here would compete with it.
    void topUnless(bool topPlaced, const UIWidget* hook, Edge hookEdge)
    {
        if (!topPlaced)
            to(hook, kTop, hookEdge);
    }
    UIWidget& widget() const { return m_w; }

private:
    UIWidget& m_w;
};

// Null counts as not inline, so callers can pass prevSibling without a check.
bool isInline(const UIWidget* w)
{
    return w && isInlineLevel(w->getDisplay());
}

void placeFixed(Anchors& a, Fw::AlignmentFlag placement)
{
    for (const FixedPlacement& row : kFixedPlacements) {
        if (row.placement == placement) {
            a.toParent(row.first);
            a.toParent(row.second);
        }
    }
}

// Values other than center and right end up on the left.
Fw::AlignmentFlag cellHorizontalAlign(const UIWidget& w)
{
    const std::string align = w.resolveCascadedStyle("text-align");
    if (align == "center")
        return Fw::AlignCenter;
    return align == "right" ? Fw::AlignRight : Fw::AlignLeft;
}

// The flag is raised after the test, so w itself is not counted. Hidden, absolute and floated
// siblings do not count either, as they take no room below w.
bool hasLaterSiblingInFlow(const UIWidget& w, const UIWidget& parent)
{
    bool after = false;
    for (const UIWidgetPtr& c : parent.getChildren()) {
        if (after && c->getDisplay() != DisplayType::None && c->isInHtmlFlow() &&
            c->getPositionType() != PositionType::Absolute && c->getFloat() == FloatType::None)
            return true;
        after = after || c.get() == &w;
    }
    return false;
}

// The first widget in flow follows the cell's alignment. Later ones continue its line or go below
// it.
void placeInCell(Anchors& a, const UIWidget& parent)
{
    UIWidget& w = a.widget();
    const Fw::AlignmentFlag hAlign = cellHorizontalAlign(w);
    const FlowContext ctx = computeFlowContext(w, FloatType::None);
    const UIWidget* prev = ctx.prevSibling;
    if (!prev) {
        anchorHorizontalInCell(w, hAlign);
        // vertical-align is used only when nothing follows in flow. Later siblings hang below this
        // widget, so centring it or putting it at the bottom would push them down out of place;
        // with siblings after it, it starts at the top.
        const std::string vAlign = hasLaterSiblingInFlow(w, parent) ? "" : w.resolveCascadedStyle("vertical-align");
        if (vAlign == "middle" || vAlign == "center")
            a.toParent(kVCenter);
        else if (vAlign == "bottom")
            a.toParent(kBottom);
        else
            a.toParent(kTop);
        return;
    }
    UIWidget* out = nullptr;
    // The wrap test runs only between two inline items. It sets out when w starts a new line,
    // which the last line of this function relies on.
    if (isInline(&w) && isInline(prev) && !inlineRunWraps(w, out)) {
        a.to(prev, kLeft, kRight);
        a.to(prev, kVCenter, kVCenter);
        return;
    }
    anchorHorizontalInCell(w, hAlign);
    // After a wrap the widget goes below the tallest item of the line before, since prev may be a
    // shorter one. In the other cases out is null and prev is the hook.
    a.to(out ? out : prev, kTop, kBottom);
}

// An offset counts as set when its unit is not auto. With both sides set the box is tied to both,
// with one set to that side, and with none to the left or top. For example, left auto with right
// 10 gives only the right anchor.
void placeAbsolute(Anchors& a)
{
    const UIWidget& w = a.widget();
    const auto set = [&](std::string_view edge) { return w.getOffset(edge).unit != Unit::Auto; };
    if (set("left") && set("right")) {
        a.toParent(kLeft);
        a.toParent(kRight);
    } else {
        a.toParent(set("right") ? kRight : kLeft);
    }
    if (set("top") && set("bottom")) {
        a.toParent(kTop);
        a.toParent(kBottom);
    } else {
        a.toParent(set("bottom") ? kBottom : kTop);
    }
}

// Inside these parents a child's float has no effect: placeWidget passes FloatType::None for it,
// so placeFloat is not reached.
bool placesWithoutFloats(DisplayType pd)
{
    switch (pd) {
        case DisplayType::Flex:
        case DisplayType::InlineFlex:
        case DisplayType::Grid:
        case DisplayType::InlineGrid:
        case DisplayType::Table:
        case DisplayType::TableRowGroup:
        case DisplayType::TableHeaderGroup:
        case DisplayType::TableFooterGroup:
        case DisplayType::TableRow:
            return true;
        default:
            return false;
    }
}

// The edge the parent's alignment gives a widget that starts a line.
bool alignToParent(Anchors& a, Fw::AlignmentFlag align)
{
    // The flag is compared as a whole. Any other value adds no anchor and returns false, so the
    // caller can still choose a horizontal edge itself.
    if (align == Fw::AlignCenter)
        a.toParent(kHCenter);
    else if (align == Fw::AlignLeft)
        a.toParent(kLeft);
    else if (align == Fw::AlignRight)
        a.toParent(kRight);
    else
        return false;
    return true;
}

// An item that wrapped starts a line and is aligned to the parent. One that stays on the line
// continues from prev for center as well as left, because only the item that starts the line is
// tied to the parent's centre.
bool alignAfterInline(Anchors& a, Fw::AlignmentFlag align, const UIWidget* prev, bool wrapped)
{
    if (wrapped)
        return alignToParent(a, align);
    if (align == Fw::AlignCenter || align == Fw::AlignLeft)
        a.to(prev, kLeft, kRight);
    else if (align == Fw::AlignRight)
        a.widget().addAnchor(kRight, "next", kLeft);
    else
        return false;
    return true;
}

// A block's justify-items read as the text alignment that anchors alike.
bool alignByJustifyItems(Anchors& a, JustifyItemsType justify)
{
    // Other values add no anchor, which leaves the block to the plain flow.
    switch (justify) {
        case JustifyItemsType::Center:
            return alignToParent(a, Fw::AlignCenter);
        case JustifyItemsType::Start:
            return alignToParent(a, Fw::AlignLeft);
        case JustifyItemsType::End:
            return alignToParent(a, Fw::AlignRight);
        default:
            return false;
    }
}

// The style asked depends on the parent: vertical-align for an inline-block, align-items for the
// rest. A parent without an HTML node is not centred.
bool isCentredParent(const UIWidget& parent)
{
    const WidgetHtmlNodePtr& node = parent.getHtmlNode();
    if (!node)
        return false;
    if (parent.getDisplay() == DisplayType::InlineBlock)
        return node->getStyle("vertical-align") == "middle";
    return node->getStyle("align-items") == "center";
}

// Steps of a block or inline-block parent's alignment; true when placed.
bool placeAligned(Anchors& a, const UIWidget& parent, const FlowContext& ctx)
{
    const UIWidget& w = a.widget();
    const UIWidget* prev = ctx.prevSibling;
    UIWidget* out = nullptr;
    bool wrapped = false;
    bool aligned;
    if (!isInline(&w))
        aligned = alignByJustifyItems(a, parent.getJustifyItems());
    else if (isInline(prev)) {
        wrapped = inlineRunWraps(w, out);
        aligned = alignAfterInline(a, parent.getTextAlign(), prev, wrapped);
    } else
        aligned = alignToParent(a, parent.getTextAlign());
    // This comes before the test of aligned on purpose of order: a centred parent has given the
    // vertical anchor, so the widget counts as placed even without a horizontal one, and the plain
    // flow must not add a top anchor to it.
    if (isCentredParent(parent)) {
        a.toParent(kVCenter);
        return true;
    }
    // The alignment helpers add nothing when they return false, so placeInFlow starts with no
    // anchors on the widget.
    if (!aligned)
        return false;
    // Items of a line share their vertical centre, so a new line has to hang from the tallest.
    // With items 20 and 12 high, the shorter ends 4 pixels above the bottom of the taller, and a
    // line hooked to it would overlap by those 4.
    if (!prev)
        a.toParent(kTop);
    else if (wrapped)
        a.to(out, kTop, kBottom);
    else if (isInline(&w) && isInline(prev))
        a.to(prev, kVCenter, kVCenter);
    else
        a.to(prev, kTop, kBottom);
    return true;
}

// Picks the float whose bottom edge the widget must start below, or null when there is none on
// that side, and then clear has no effect. Inline-end shares the default branch with right.
UIWidget* clearTarget(ClearType clear, const FlowContext& ctx)
{
    switch (clear) {
        case ClearType::None:
            return nullptr;
        case ClearType::Left:
        case ClearType::InlineStart:
            return ctx.leftFloat;
        case ClearType::Both:
            if (!ctx.leftFloat || !ctx.rightFloat)
                return ctx.leftFloat ? ctx.leftFloat : ctx.rightFloat;
            // The float that reaches lower wins, by the rectangles of the last layout: bottoms of
            // 80 on the left and 60 on the right give the left one. Equal bottoms also give the
            // left one.
            return ctx.rightFloat->getRect().bottom() > ctx.leftFloat->getRect().bottom() ? ctx.rightFloat
                                                                                          : ctx.leftFloat;
        default:
            return ctx.rightFloat;
    }
}

// Floats of one side form a row: the first sits at the parent's edge, each later one beside the
// one before it with the same top.
void placeFloat(Anchors& a, FloatType f, const FlowContext& ctx, bool topPlaced)
{
    const UIWidget* same = ctx.sameSideFloat;
    if (f == FloatType::Left) {
        a.to(same, kLeft, kRight);
        a.topUnless(topPlaced, same, kTop);
        return;
    }
    a.to(same, kRight, kLeft);
    if (same || topPlaced) {
        a.topUnless(topPlaced, same, kTop);
        return;
    }
    // The first right float normally takes the parent's top. When a block came after the last left
    // float, it takes that block's top instead, so it does not rise above content before it. With
    // the left float at position 0 and the block at 1, a right float at 2 is level with the block.
    const bool belowBlock =
        ctx.prevSibling && ctx.leftFloatIndex >= 0 && ctx.prevIndex > ctx.leftFloatIndex && !isInline(ctx.prevSibling);
    a.to(belowBlock ? ctx.prevSibling : nullptr, kTop, kTop);
}

// The first widget in flow starts beside the floats before it; a block
// also reaches to the parent's right edge.
void placeFirstInFlow(Anchors& a, const FlowContext& ctx, bool topPlaced, bool block)
{
    if (ctx.hasLeftFloat) {
        a.to(ctx.leftFloat, kLeft, kRight);
        if (block)
            a.toParent(kRight);
    } else if (ctx.hasRightFloat) {
        a.toParent(kRight);
    } else {
        a.toParent(kLeft);
        a.toParent(kTop);
        return;
    }
    // The null hook sends the top to the parent's top, unless a clear has set it.
    a.topUnless(topPlaced, nullptr, kTop);
}

void placeInlineInFlow(Anchors& a, const UIWidget& parent, const FlowContext& ctx, bool topPlaced)
{
    const UIWidget& w = a.widget();
    const UIWidget* prev = ctx.prevSibling;
    const int outer = w.getWidth() + w.getMarginLeft() + w.getMarginRight() + w.getPaddingLeft() + w.getPaddingRight();
    const int room = contentWidth(parent);
    // The item wraps when it no longer fits beside the line so far. With 300 pixels of room and a
    // line of 220, an item of 80 just fits, while one of 90 starts a new line. Room of zero or
    // less does not count as a width, so nothing wraps then.
    if (room > 0 && room < outer + ctx.lineWidth) {
        a.toParent(kLeft);
        a.topUnless(topPlaced, prev, prev ? kBottom : kTop);
    } else if (!prev) {
        placeFirstInFlow(a, ctx, topPlaced, false);
    } else if (isInline(prev)) {
        a.to(prev, kLeft, kRight);
        a.topUnless(topPlaced, prev, kTop);
    } else {
        a.toParent(kLeft);
        a.topUnless(topPlaced, prev, kBottom);
    }
}

void placeBlockInFlow(Anchors& a, const FlowContext& ctx, bool topPlaced)
{
    const UIWidget* prev = ctx.prevSibling;
    if (!prev) {
        placeFirstInFlow(a, ctx, topPlaced, true);
    } else if (isInline(prev) && ctx.lineTallest) {
        a.toParent(kLeft);
        a.topUnless(topPlaced, ctx.lineTallest, kBottom);
    } else {
        a.toParent(kLeft);
        a.topUnless(topPlaced, prev, kBottom);
    }
}

// A caption spans the table's width at its top, and columns span its height from the left edge.
// The other parts depend on their neighbours and are left to the table layout.
void placeInTable(Anchors& a, const FlowContext& ctx, bool topPlaced)
{
    UIWidget& w = a.widget();
    const DisplayType d = w.getDisplay();
    if (d == DisplayType::TableCaption) {
        a.toParent(kLeft);
        a.toParent(kRight);
        a.toParent(kTop);
    } else if (d == DisplayType::TableColumnGroup || d == DisplayType::TableColumn) {
        a.toParent(kLeft);
        a.toParent(kTop);
        a.toParent(kBottom);
    } else {
        applyTableChild(w, ctx, topPlaced);
    }
}

// Clear, floats, then the parent's kind of flow.
void placeInFlow(Anchors& a, const UIWidget& parent, FloatType f, const FlowContext& ctx)
{
    UIWidget& w = a.widget();
    // Clear comes first because it decides the top edge, and each later step needs topPlaced to
    // know whether it may set one.
    const UIWidget* cleared = clearTarget(w.getClear(), ctx);
    const bool topPlaced = cleared != nullptr;
    if (cleared)
        a.to(cleared, kTop, kBottom);
    if (f == FloatType::Left || f == FloatType::Right)
        return placeFloat(a, f, ctx, topPlaced);
    const DisplayType pd = parent.getDisplay();
    // Flex items get no anchors from the flow; layoutFlex arranges them when the container is
    // sized.
    if (isFlexContainer(pd))
        return;
    // This test and the row group test below compare enum values, so they depend on the order in
    // which DisplayType declares the table displays.
    if (pd == DisplayType::Grid || pd == DisplayType::InlineGrid ||
        (pd >= DisplayType::TableCell && pd <= DisplayType::TableCaption))
        return applyGridOrTable(w, ctx, topPlaced);
    // Cells line up from left to right: the first at the row's left edge, each later one at the
    // right edge of the one before.
    if (pd == DisplayType::TableRow) {
        a.toParent(kTop);
        a.to(ctx.prevSibling, kLeft, ctx.prevSibling ? kRight : kLeft);
        return;
    }
    if (pd == DisplayType::Table)
        return placeInTable(a, ctx, topPlaced);
    if (pd >= DisplayType::TableRowGroup && pd <= DisplayType::TableFooterGroup)
        return applyTableChild(w, ctx, topPlaced);
    if (isInline(&w))
        placeInlineInFlow(a, parent, ctx, topPlaced);
    else
        placeBlockInFlow(a, ctx, topPlaced);
}

// The parent's layout runs once for the widget's new anchors, not once per
// anchor.
class OneLayoutPass
{
public:
    explicit OneLayoutPass(UIAnchorLayoutPtr layout) : m_layout(std::move(layout))
    {
        if (m_layout)
            m_layout->disableUpdates();
    }
    // Runs on every way out of the scope. Updates are switched on again before the one update that
    // applies the new anchors.
    ~OneLayoutPass()
    {
        if (!m_layout)
            return;
        m_layout->enableUpdates();
        m_layout->update();
    }
    // A copy would switch updates on and run the layout a second time when it is destroyed.
    OneLayoutPass(const OneLayoutPass&) = delete;
    OneLayoutPass& operator=(const OneLayoutPass&) = delete;

private:
    UIAnchorLayoutPtr m_layout;
};

// The order of the tests is a rule. An explicit placement wins over everything, and a child of a
// table cell is placed by the cell before its own position type is looked at.
void placeWidget(UIWidget& w, const UIWidgetPtr& parent)
{
    Anchors a(w);
    if (w.getPlacement() != Fw::AlignNone)
        return placeFixed(a, w.getPlacement());
    const DisplayType pd = parent->getDisplay();
    if (pd == DisplayType::TableCell)
        return placeInCell(a, *parent);
    if (w.getPositionType() == PositionType::Absolute)
        return placeAbsolute(a);
    if (placesWithoutFloats(pd))
        return placeInFlow(a, *parent, FloatType::None, computeFlowContext(w, FloatType::None));
    const FloatType f = physicalFloat(w.getFloat());
    const FlowContext ctx = computeFlowContext(w, f);
    // When this returns false it has added no anchors, so the plain flow can follow with the same
    // context.
    if ((pd == DisplayType::Block || pd == DisplayType::InlineBlock) && placeAligned(a, *parent, ctx))
        return;
    placeInFlow(a, *parent, f, ctx);
}

} // namespace

// Widgets outside the HTML flow leave before the reset and keep their anchors. A hidden one is
// reset but not placed, so no old anchor stays on it.
void applyAnchorAlignment(UIWidget& w)
{
    const UIWidgetPtr parent = w.getParent();
    if (!w.getHtmlNode() || !w.isInHtmlFlow() || !parent)
        return;
    // Must stand before the reset: it holds back the layout while anchors are removed and added,
    // and its destructor lays out after the last one.
    const OneLayoutPass pass(w.getAnchoredLayout());
    w.resetAnchors();
    if (w.getDisplay() != DisplayType::None && w.getAnchoredLayout())
        placeWidget(w, parent);
}

} // namespace html::layout
