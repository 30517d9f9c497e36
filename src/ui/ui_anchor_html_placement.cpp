/*
 * Turns one anchor of a widget laid out by HTML-like rules into a position for its rect. The
 * constructor measures what depends on the neighbours: the line's top, the width of a centred run
 * and a vertical offset. place() then shifts the hooked point by an amount made of margins,
 * paddings and relative offsets, and passes the target to placeEdgeAt; automatic margins take a
 * separate path. The rect and its two placed flags carry over between calls, so the order of the
 * anchors decides which edge moves the rect and which stretches it.
 */
#include "ui/ui_anchor_html_placement.h"

#include <algorithm>
#include <string_view>

#include "ui/ui_widget.h"

namespace {

bool isInlineBox(DisplayType d)
{
    return d == DisplayType::Inline || d == DisplayType::InlineBlock;
}

bool isCentredOwner(const UIWidget& owner)
{
    return owner.getTextAlign() == Fw::AlignCenter || owner.getJustifyItems() == JustifyItemsType::Center;
}

bool takesPartInRun(const UIWidget& w)
{
    return w.isInHtmlFlow() && w.getPositionType() != PositionType::Absolute && isInlineBox(w.getDisplay());
}

// A length in another unit counts as 0 here, so it shifts nothing.
int px(const CssLength& length)
{
    return length.unit == Unit::Px ? length.value : 0;
}

bool isPositioned(const UIWidget& w)
{
    return w.getPositionType() != PositionType::Static;
}

bool isRelative(const UIWidget& w)
{
    return w.getPositionType() == PositionType::Relative;
}

// The offset a relative widget moves by on top of its margins; an absolute
// widget's offsets are its margins already (the size pass wrote them).
int relativeShift(const UIWidget& w, std::string_view edge)
{
    return isRelative(w) ? px(w.getOffset(edge)) : 0;
}

// Two adjoining block margins: the larger when both are positive, else
// their sum.
int collapsed(int a, int b)
{
    return a > 0 && b > 0 ? std::max(a, b) : a + b;
}

// One automatic side is enough. The owner's display counts as well: in a flex or grid owner this
// is false, and the widget goes through the ordinary margin amounts.
bool autoMarginsApply(const UIWidget& w, const UIWidget& owner)
{
    const DisplayType d = w.getDisplay();
    const DisplayType od = owner.getDisplay();
    return (w.hasAutoMargin(UIWidget::kEdgeLeft) || w.hasAutoMargin(UIWidget::kEdgeRight)) &&
           w.getPositionType() != PositionType::Absolute && w.getFloat() == FloatType::None &&
           (d == DisplayType::Block || d == DisplayType::Flex || d == DisplayType::Grid || d == DisplayType::Table ||
            d == DisplayType::ListItem) &&
           (od == DisplayType::Block || od == DisplayType::InlineBlock || od == DisplayType::TableCell ||
            od == DisplayType::ListItem);
}

} // namespace

// The first edge on an axis moves the rect and keeps its size; a second one sets just that edge
// and so changes the size. Left at 10 and then right at 50 stretches the rect between the two.
void placeEdgeAt(Rect& rect, Fw::AnchorEdge edge, int target, bool& verticalPlaced, bool& horizontalPlaced)
{
    switch (edge) {
        case Fw::AnchorTop:
            verticalPlaced ? rect.setTop(target) : rect.moveTop(target);
            verticalPlaced = true;
            break;
        case Fw::AnchorBottom:
            verticalPlaced ? rect.setBottom(target) : rect.moveBottom(target);
            verticalPlaced = true;
            break;
        case Fw::AnchorLeft:
            horizontalPlaced ? rect.setLeft(target) : rect.moveLeft(target);
            horizontalPlaced = true;
            break;
        case Fw::AnchorRight:
            horizontalPlaced ? rect.setRight(target) : rect.moveRight(target);
            horizontalPlaced = true;
            break;
        case Fw::AnchorVerticalCenter:
            // A centre moves the rect even on an axis already placed. With top 0, bottom 20 and
            // target 100, the top goes to 90.
            rect.moveTop(target - (rect.bottom() - rect.top()) / 2);
            verticalPlaced = true;
            break;
        case Fw::AnchorHorizontalCenter:
            rect.moveLeft(target - (rect.right() - rect.left()) / 2);
            horizontalPlaced = true;
            break;
        default:
            break;
    }
}

UIAnchorHtmlPlacement::UIAnchorHtmlPlacement(const UIWidgetPtr& widget, const UIAnchorLayout& layout,
                                             const UIAnchorGroup& group) :
    m_widget(widget),
    m_owner(layout.getParentWidget()), m_inline(isInlineBox(widget->getDisplay()))
{
    if (!m_owner)
        return;
    prepareLine();
    prepareVerticalOffset(layout, group);
    // For other position types the virtual parent stays unset, which makes resolutionParent answer
    // with the owner for every edge.
    if (widget->getPositionType() == PositionType::Absolute)
        m_virtualParent = widget->getVirtualParent();
}

// Where the widget's line starts and how wide a centred run is.
void UIAnchorHtmlPlacement::prepareLine()
{
    if (!m_inline)
        return;
    const UIWidget& w = *m_widget;
    const UIWidgetPtr prev = m_owner->getChildBefore(m_widget);
    // A line starts at the first child or after a block; a centred run starts after anything that
    // is not an inline box. Either can hold without the other, so the loop below updates the two
    // results separately.
    const bool lineStart = !prev || prev->getDisplay() == DisplayType::Block;
    const bool centred = isCentredOwner(*m_owner) && (!prev || !isInlineBox(prev->getDisplay()));
    if (lineStart && w.getDisplay() == DisplayType::InlineBlock)
        m_lineTop = w.getMarginTop();
    if (centred)
        m_runWidth = (w.getPaddingRight() + w.getPaddingLeft()) / 2;
    if (!lineStart && !centred)
        return;
    const int room = m_owner->getWidth() - m_owner->getPaddingLeft() - m_owner->getPaddingRight();
    const int own = w.getWidth() + w.getMarginLeft() + w.getMarginRight();
    int contributions = 0;
    for (UIWidgetPtr s = m_owner->getChildAfter(m_widget); s && takesPartInRun(*s); s = m_owner->getChildAfter(s)) {
        const int contribution = s->getWidth() + s->getMarginLeft() + s->getPaddingLeft() + s->getPaddingRight();
        // The run ends before the sibling that would overflow the owner. With room 300, own width
        // 100 and siblings of 120 and 90, the first fits (220) and the second does not (310), so
        // the run width gains 120. A room of 0 or less sets no limit.
        if (room > 0 && own + contributions + contribution > room)
            break;
        contributions += contribution;
        if (centred)
            m_runWidth += contribution;
        if (lineStart && s->getDisplay() == DisplayType::InlineBlock)
            m_lineTop = std::max(m_lineTop, s->getMarginTop());
    }
}

// An item centred on a line of taller items that hang on it moves down by
// half the difference.
void UIAnchorHtmlPlacement::prepareVerticalOffset(const UIAnchorLayout& layout, const UIAnchorGroup& group)
{
    if (!m_inline)
        return;
    for (const UIAnchorPtr& anchor : group.getAnchors()) {
        if (anchor->getAnchoredEdge() == Fw::AnchorVerticalCenter)
            return;
    }
    // The items may hang on one another instead of all on this widget, so the id to look for moves
    // along the chain with each item found.
    std::string chainId = m_widget->getId();
    int tallest = 0;
    for (UIWidgetPtr s = m_owner->getChildAfter(m_widget); s; s = m_owner->getChildAfter(s)) {
        if (s->getPositionType() == PositionType::Absolute || s->getFloat() != FloatType::None || !s->isVisible())
            continue;
        const UIAnchorGroupPtr sGroup = layout.getAnchorsGroup(s);
        const bool hangs =
            sGroup && std::any_of(sGroup->getAnchors().begin(), sGroup->getAnchors().end(), [&](const UIAnchorPtr& a) {
                return a->getAnchoredEdge() == Fw::AnchorVerticalCenter &&
                       a->getHookedEdge() == Fw::AnchorVerticalCenter && a->getHookedWidgetId() == chainId;
            });
        // The first sibling in the flow that does not hang on the chain ends it; absolute,
        // floating and hidden ones were passed over above.
        if (!hangs)
            break;
        chainId = s->getId();
        tallest = std::max(tallest, s->getHeight());
    }
    // Heights of 20 and 50 give an offset of 15. The test also keeps a widget taller than the
    // others from being moved up.
    if (tallest - m_widget->getHeight() > 1)
        m_verticalOffset = (tallest - m_widget->getHeight()) / 2;
}

// The choice is made per edge: an absolute widget with a top offset but no left one takes its top
// from the virtual parent and its left from the owner. Centre edges stay with the owner.
const UIWidgetPtr& UIAnchorHtmlPlacement::resolutionParent(const UIAnchor& anchor) const
{
    if (!m_virtualParent)
        return m_owner;
    switch (anchor.getAnchoredEdge()) {
        case Fw::AnchorTop:
            return isOffsetSet(m_widget->getOffset("top")) ? m_virtualParent : m_owner;
        case Fw::AnchorBottom:
            return isOffsetSet(m_widget->getOffset("bottom")) ? m_virtualParent : m_owner;
        case Fw::AnchorLeft:
            return isOffsetSet(m_widget->getOffset("left")) ? m_virtualParent : m_owner;
        case Fw::AnchorRight:
            return isOffsetSet(m_widget->getOffset("right")) ? m_virtualParent : m_owner;
        default:
            return m_owner;
    }
}

// Automatic margins share out the owner's free width, so they apply just to horizontal anchors
// hooked to the parent itself; one hooked to a sibling is placed by the ordinary amounts.
bool UIAnchorHtmlPlacement::placesByAutoMargins(const UIAnchor& anchor, const UIWidgetPtr& hooked,
                                                const UIWidgetPtr& parent) const
{
    const Fw::AnchorEdge edge = anchor.getAnchoredEdge();
    return hooked == parent &&
           (edge == Fw::AnchorLeft || edge == Fw::AnchorRight || edge == Fw::AnchorHorizontalCenter) &&
           autoMarginsApply(*m_widget, *m_owner);
}

int UIAnchorHtmlPlacement::autoMarginLeft() const
{
    const UIWidget& w = *m_widget;
    const Rect box = m_owner->getPaddingRect();
    const bool leftAuto = w.hasAutoMargin(UIWidget::kEdgeLeft);
    const bool rightAuto = w.hasAutoMargin(UIWidget::kEdgeRight);
    const int free = box.width() - w.getWidth();
    // With 100 pixels free, two automatic margins give 50; an automatic left one beside a right
    // margin of 20 gives 80. With the right one alone automatic the share stays 0 and the left
    // margin is used as it is. A widget wider than the box gets 0, not a negative share.
    int share = 0;
    if (leftAuto && rightAuto)
        share = std::max(0, free) / 2;
    else if (leftAuto)
        share = std::max(0, free - w.getMarginRight());
    // When both offsets are set, left wins; right moves the widget the opposite way.
    int offset = 0;
    if (isRelative(w) && isOffsetSet(w.getOffset("left")))
        offset = px(w.getOffset("left"));
    else if (isRelative(w) && isOffsetSet(w.getOffset("right")))
        offset = -px(w.getOffset("right"));
    return box.left() - m_owner->getVirtualOffset().x + (leftAuto ? 0 : w.getMarginLeft()) + share + offset;
}

// The distance place() adds to the hooked point, so a larger amount moves the top edge down.
int UIAnchorHtmlPlacement::topAmount(const UIAnchor& anchor, const UIWidget& hooked, const UIWidgetPtr& parent) const
{
    const UIWidget& w = *m_widget;
    const bool toSibling = &hooked != parent.get();
    int amount;
    if (m_inline) {
        amount = m_lineTop + px(w.getLineHeight()) - px(hooked.getLineHeight()) + m_verticalOffset;
        if (toSibling && isRelative(hooked))
            amount -= px(hooked.getOffset("top"));
    } else if (toSibling) {
        // A float takes the sibling's top margin back out: hooked top to top with margins of 4 and
        // 10, it starts 6 pixels above the sibling, which puts both margin boxes level.
        if (w.getFloat() != FloatType::None)
            amount = w.getMarginTop() - hooked.getMarginTop();
        else if (hooked.getDisplay() == DisplayType::Block)
            amount = collapsed(w.getMarginTop(), hooked.getMarginBottom());
        else
            amount = w.getMarginTop();
        // The sibling's own relative shift is undone, so moving it does not drag this widget
        // along. Margins of 15 and 10 collapse to 15, and a sibling shifted down by 5 leaves 10.
        if (isRelative(hooked))
            amount -= px(hooked.getOffset("top"));
    } else {
        amount = w.getMarginTop();
    }
    // For an absolute widget the shift is 0, as its margin already holds the offset, and just the
    // padding comes off: margin 20 and padding 8 give 12.
    if (isPositioned(w) && isOffsetSet(w.getOffset("top")))
        amount += relativeShift(w, "top") - hooked.getPaddingTop();
    // Hooked to an edge other than the top, the widget starts one pixel past the point instead of
    // on it.
    return anchor.getHookedEdge() == Fw::AnchorTop ? amount : amount + 1;
}

// The distance place() subtracts from the hooked point, so here a larger amount moves the edge up.
int UIAnchorHtmlPlacement::bottomAmount(const UIWidget& hooked, const UIWidgetPtr& parent) const
{
    const UIWidget& w = *m_widget;
    int amount = w.getMarginBottom();
    if (&hooked != parent.get()) {
        if (w.getFloat() != FloatType::None)
            amount -= hooked.getMarginBottom();
        else if (w.getDisplay() == DisplayType::Inline)
            amount = 0;
        else if (hooked.getDisplay() == DisplayType::Block)
            amount = collapsed(amount, hooked.getMarginTop());
        if (isRelative(hooked))
            amount += px(hooked.getOffset("bottom"));
    }
    if (w.getPositionType() == PositionType::Absolute && isOffsetSet(w.getOffset("bottom")))
        amount -= hooked.getPaddingBottom();
    // A top offset takes precedence: the bottom one shifts a relative widget when no top is set.
    if (isPositioned(w) && !isOffsetSet(w.getOffset("top")))
        amount += relativeShift(w, "bottom");
    return amount;
}

int UIAnchorHtmlPlacement::leftAmount(const UIAnchor& anchor, const UIWidget& hooked, const UIWidgetPtr& parent) const
{
    const UIWidget& w = *m_widget;
    int amount = w.getMarginLeft();
    if (w.getDisplay() == DisplayType::TableCell)
        amount += w.getTableColumnShift();
    // Side margins between inline neighbours add up and do not collapse: 6 and 4 give 10, or 11
    // when hooked to the right edge.
    if (&hooked != parent.get() && isInlineBox(hooked.getDisplay()))
        amount += hooked.getMarginRight();
    if (isPositioned(w) && isOffsetSet(w.getOffset("left")))
        amount += relativeShift(w, "left") - hooked.getPaddingLeft();
    return anchor.getHookedEdge() == Fw::AnchorLeft ? amount : amount + 1;
}

int UIAnchorHtmlPlacement::rightAmount(const UIWidget& hooked) const
{
    const UIWidget& w = *m_widget;
    int amount = w.getMarginRight();
    if (w.getPositionType() == PositionType::Absolute && isOffsetSet(w.getOffset("right")))
        amount -= hooked.getPaddingRight();
    // As with top and bottom, a left offset takes precedence over the right one.
    if (isPositioned(w) && !isOffsetSet(w.getOffset("left")))
        amount += relativeShift(w, "right");
    return amount;
}

void UIAnchorHtmlPlacement::place(Rect& rect, const UIAnchor& anchor, const UIWidgetPtr& hooked,
                                  const UIWidgetPtr& parent, int point, bool& verticalPlaced,
                                  bool& horizontalPlaced) const
{
    const Fw::AnchorEdge edge = anchor.getAnchoredEdge();
    const UIWidget& w = *m_widget;
    if (placesByAutoMargins(anchor, hooked, parent)) {
        rect.moveLeft(autoMarginLeft());
        // Left and right anchors reach the same position here, so having both does not stretch the
        // widget. After a centre anchor the flag is cleared, and a later horizontal edge moves the
        // rect again.
        horizontalPlaced = edge != Fw::AnchorHorizontalCenter;
        return;
    }
    int target = point;
    switch (edge) {
        case Fw::AnchorTop:
            target = point + topAmount(anchor, *hooked, parent);
            break;
        case Fw::AnchorBottom:
            target = point - bottomAmount(*hooked, parent);
            break;
        case Fw::AnchorLeft:
            target = point + leftAmount(anchor, *hooked, parent);
            break;
        case Fw::AnchorRight:
            target = point - rightAmount(*hooked);
            break;
        case Fw::AnchorHorizontalCenter:
            // The widget leads its run, so its own centre lies left of the point by half the width
            // that follows. In a run of 100 and 120 it goes 60 to the left, and the whole 220 is
            // centred on the point.
            target = m_runWidth > 0 ? point - m_runWidth / 2 : point + w.getMarginLeft() - w.getMarginRight();
            break;
        case Fw::AnchorVerticalCenter:
            target = point + w.getMarginTop() - w.getMarginBottom();
            break;
        default:
            return;
    }
    placeEdgeAt(rect, edge, target, verticalPlaced, horizontalPlaced);
}
