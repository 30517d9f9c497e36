/*
 * Turns hooks between widget edges into rectangles. Each anchored widget has a group of anchors in
 * a map, and a change made through the layout requests a pass, which marks each group as not
 * updated and then places those still marked. Placing a widget first settles the siblings it hangs
 * on, so that their edges can be read, then applies its own anchors in order to one rect that is
 * written back once. Two flags on the group steer this: one says the widget is done in this pass,
 * the other that it is being worked on, which is how a cycle is noticed.
 */
#include "ui/ui_anchor_layout.h"

#include <algorithm>
#include <optional>

#include <absl/container/inlined_vector.h>

#include "core/app/logger.h"
#include "core/base/scope_guard.h"
#include "ui/ui_anchor_html_placement.h"
#include "ui/ui_widget.h"

// The keywords are matched before ids, so a sibling whose own id is "next" cannot be hooked by
// that id. Any other text, "none" included, is kept as an id to look up.
void UIAnchor::setHook(std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge)
{
    m_hookedWidgetId = hookedWidgetId;
    m_hookedEdge = hookedEdge;
    if (hookedWidgetId == "parent")
        m_hook = Hook::Parent;
    else if (hookedWidgetId == "next")
        m_hook = Hook::Next;
    else if (hookedWidgetId == "prev")
        m_hook = Hook::Prev;
    else
        m_hook = Hook::Sibling;
}

// The target is looked up on each call and not stored, so "next", "prev" and ids follow the
// children as they are at that moment.
UIWidgetPtr UIAnchor::getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget)
{
    if (!parentWidget)
        return nullptr;
    switch (m_hook) {
        case Hook::Parent:
            return parentWidget;
        case Hook::Next:
            return parentWidget->getChildAfter(widget);
        case Hook::Prev:
            return parentWidget->getChildBefore(widget);
        default:
            return parentWidget->getChildById(m_hookedWidgetId);
    }
}

// Both widgets must exist. A centre uses integer division: with top 10, bottom 31 and a virtual
// offset of 5 the point is 10 + 21 / 2 - 5 = 15.
int UIAnchor::getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget)
{
    const bool hookedToParent = hookedWidget == parentWidget;
    const Rect rect = hookedToParent ? parentWidget->getPaddingRect() : hookedWidget->getRect();
    // A sibling's rectangle already has the scrolling in it, so taking the offset off again would
    // count it twice.
    const Point offset = hookedToParent ? parentWidget->getVirtualOffset() : Point();
    switch (m_hookedEdge) {
        case Fw::AnchorTop:
            return rect.top() - offset.y;
        case Fw::AnchorBottom:
            return rect.bottom() - offset.y;
        case Fw::AnchorLeft:
            return rect.left() - offset.x;
        case Fw::AnchorRight:
            return rect.right() - offset.x;
        case Fw::AnchorVerticalCenter:
            return rect.top() + (rect.bottom() - rect.top()) / 2 - offset.y;
        case Fw::AnchorHorizontalCenter:
            return rect.left() + (rect.right() - rect.left()) / 2 - offset.x;
        default:
            return 0;
    }
}

bool UIAnchorGroup::addAnchor(Fw::AnchorEdge anchoredEdge, std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge)
{
    for (const auto& anchor : m_anchors) {
        if (anchor->getAnchoredEdge() != anchoredEdge)
            continue;
        // Repeating the same hook reports no change, which spares the layout a pass.
        if (anchor->getHookedWidgetId() == hookedWidgetId && anchor->getHookedEdge() == hookedEdge)
            return false;
        // The anchor keeps its place in the list. That order matters, as the first anchor of an
        // axis moves the rect and the second stretches it.
        anchor->setHook(hookedWidgetId, hookedEdge);
        return true;
    }
    if (hookedWidgetId == "none")
        return false;
    m_anchors.push_back(std::make_shared<UIAnchor>(anchoredEdge, hookedWidgetId, hookedEdge));
    return true;
}

// Unlike the layout's own addAnchor, this requests no pass; the caller has to see to that. The
// anchor must not be null.
void UIAnchorGroup::addAnchor(const UIAnchorPtr& anchor)
{
    const auto same = std::find_if(m_anchors.begin(), m_anchors.end(), [&](const UIAnchorPtr& existing) {
        return existing->getAnchoredEdge() == anchor->getAnchoredEdge();
    });
    if (same != m_anchors.end())
        *same = anchor;
    else
        m_anchors.push_back(anchor);
}

// The reference points into a flat hash map and dies when the map grows or drops the entry, so a
// caller that goes on working should copy the pointer, as addAnchor does.
const UIAnchorGroupPtr& UIAnchorLayout::groupOf(const UIWidgetPtr& widget)
{
    auto& group = m_anchorsGroups[widget];
    if (!group)
        group = std::make_shared<UIAnchorGroup>();
    return group;
}

void UIAnchorLayout::addAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge,
                               std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge)
{
    if (!anchoredWidget)
        return;
    // The group is registered even when the call adds nothing.
    const UIAnchorGroupPtr group = groupOf(anchoredWidget);
    if (group->addAnchor(anchoredEdge, hookedWidgetId, hookedEdge))
        update();
}

void UIAnchorLayout::removeAnchors(const UIWidgetPtr& anchoredWidget)
{
    if (m_anchorsGroups.erase(anchoredWidget) > 0)
        update();
}

bool UIAnchorLayout::hasAnchors(const UIWidgetPtr& anchoredWidget) const
{
    return m_anchorsGroups.contains(anchoredWidget);
}

UIAnchorGroupPtr UIAnchorLayout::getAnchorsGroup(const UIWidgetPtr& anchoredWidget) const
{
    const auto it = m_anchorsGroups.find(anchoredWidget);
    return it == m_anchorsGroups.end() ? nullptr : it->second;
}

void UIAnchorLayout::centerIn(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId)
{
    addAnchor(anchoredWidget, Fw::AnchorHorizontalCenter, hookedWidgetId, Fw::AnchorHorizontalCenter);
    addAnchor(anchoredWidget, Fw::AnchorVerticalCenter, hookedWidgetId, Fw::AnchorVerticalCenter);
}

// On a widget without anchors, left and top are added first and move the rect, then right and
// bottom stretch it. Edges that already have an anchor keep their earlier order.
void UIAnchorLayout::fill(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId)
{
    addAnchor(anchoredWidget, Fw::AnchorLeft, hookedWidgetId, Fw::AnchorLeft);
    addAnchor(anchoredWidget, Fw::AnchorRight, hookedWidgetId, Fw::AnchorRight);
    addAnchor(anchoredWidget, Fw::AnchorTop, hookedWidgetId, Fw::AnchorTop);
    addAnchor(anchoredWidget, Fw::AnchorBottom, hookedWidgetId, Fw::AnchorBottom);
}

// Even a child without anchors can change what "next", "prev" or an id means for its siblings, so
// the whole layout is placed again.
void UIAnchorLayout::addWidget(const UIWidgetPtr& /*widget*/)
{
    update();
}

void UIAnchorLayout::removeWidget(const UIWidgetPtr& widget)
{
    removeAnchors(widget);
}

bool UIAnchorLayout::internalUpdate()
{
    // Placing a widget can run scripts (its own layout's "onLayoutUpdate"),
    // which may add or drop anchors here: the pass walks a copy.
    auto entries = std::move(m_passEntries);
    // The vector reuses the storage of the last pass. A pass nested in this one finds the member
    // empty and fills its own, leaving these entries alone.
    entries.assign(m_anchorsGroups.begin(), m_anchorsGroups.end());
    ScopeGuard keep([&] {
        entries.clear();
        m_passEntries = std::move(entries);
    });

    // All marks are cleared before the first placement; otherwise a hooked sibling later in the
    // list would pass for placed and lend its old rectangle.
    for (const auto& [widget, group] : entries)
        group->setUpdated(false);
    bool changed = false;
    for (const auto& [widget, group] : entries) {
        // A group may already have been placed as the hooked sibling of an earlier entry.
        if (!group->isUpdated() && updateWidget(widget, group))
            changed = true;
    }
    return changed;
}

namespace {

// Places one edge at the hooked point, apart by the widget's margin.
void placeEdge(Rect& rect, Fw::AnchorEdge edge, int point, const UIWidget& widget, bool& verticalPlaced,
               bool& horizontalPlaced)
{
    int target = point;
    // Margins push inwards: with a margin of 5, a point of 100 becomes 105 for a left edge and 95
    // for a right one.
    switch (edge) {
        case Fw::AnchorTop:
            target += widget.getMarginTop();
            break;
        case Fw::AnchorBottom:
            target -= widget.getMarginBottom();
            break;
        case Fw::AnchorLeft:
            target += widget.getMarginLeft();
            break;
        case Fw::AnchorRight:
            target -= widget.getMarginRight();
            break;
        // The two margins of a centre work against each other: top 10 and bottom 4 shift it down
        // by 6.
        case Fw::AnchorVerticalCenter:
            target += widget.getMarginTop() - widget.getMarginBottom();
            break;
        case Fw::AnchorHorizontalCenter:
            target += widget.getMarginLeft() - widget.getMarginRight();
            break;
        default:
            return;
    }
    placeEdgeAt(rect, edge, target, verticalPlaced, horizontalPlaced);
}

} // namespace

// The hooked siblings are placed first. A depth-first walk with a stack of
// its own finds them, so a chain of thousands of widgets (a long list, each
// row under the previous one) needs no deep recursion; each sibling is then
// placed by updateWidget with everything it hooks already placed.
void UIAnchorLayout::placeHookedFirst(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup,
                                      const UIWidgetPtr& parentWidget, const UIWidgetPtr& first)
{
    struct Frame
    {
        UIWidgetPtr widget;
        UIAnchorGroupPtr group;
        // The anchor to go on with when the walk comes back to this frame.
        size_t next = 0;
    };
    // The widget itself is the bottom of the walk; only the siblings it
    // reaches take a frame.
    absl::InlinedVector<Frame, 8> stack;
    size_t rootNext = 0;
    // If row 3 hooks row 2 and row 2 hooks row 1, rows 2 and 1 are pushed, row 1 is placed, then
    // row 2, and the caller places row 3.
    while (true) {
        const bool atRoot = stack.empty();
        // These references lead into the top frame and are stale after a push or pop, so each turn
        // takes them anew.
        const UIWidgetPtr& current = atRoot ? widget : stack.back().widget;
        const UIAnchorGroup& group = atRoot ? *anchorGroup : *stack.back().group;
        size_t& next = atRoot ? rootNext : stack.back().next;

        UIWidgetPtr hookedWidget;
        UIAnchorGroupPtr hookedGroup;
        while (!hookedGroup && next < group.m_anchors.size()) {
            UIAnchor& anchor = *group.m_anchors[next++];
            if (anchor.getHookedEdge() == Fw::AnchorNone)
                continue;
            hookedWidget = anchor.getHookedWidget(current, parentWidget);
            if (!hookedWidget || hookedWidget == parentWidget)
                continue;
            // A sibling without a group keeps the rectangle it has and needs no placing.
            const auto hooked = m_anchorsGroups.find(hookedWidget);
            // A sibling already on the walk closes a cycle: its placement
            // reports it.
            if (hooked != m_anchorsGroups.end() && !hooked->second->isUpdated() && !hooked->second->m_placing)
                hookedGroup = hooked->second;
        }
        if (hookedGroup) {
            // Marked when pushed, so an anchor further down the chain that leads back here does
            // not push it again.
            hookedGroup->m_placing = true;
            stack.push_back({std::move(hookedWidget), std::move(hookedGroup)});
            continue;
        }
        if (atRoot)
            break;
        Frame done = std::move(stack.back());
        stack.pop_back();
        // The mark has to go before the call, since updateWidget takes a marked group for a cycle.
        // It sets the mark again itself.
        done.group->m_placing = false;
        updateWidget(done.widget, done.group, first);
    }
}

bool UIAnchorLayout::updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup, UIWidgetPtr first)
{
    const UIWidgetPtr parentWidget = getParentWidget();
    if (!parentWidget)
        return false;
    // A chain that comes back to a widget still being placed is a cycle,
    // whether or not it passes through the widget that started it.
    if (first == widget || anchorGroup->m_placing) {
        g_logger.error("Child '{}' of parent widget '{}' is recursively anchored to itself, please fix this",
                       widget->getId(), parentWidget->getId());
        dropFollowUpPass();
        return false;
    }
    // No first widget means that the chain starts here.
    if (!first)
        first = widget;

    // The mark stays through the final setRect, and the guard lifts it on every way out.
    anchorGroup->m_placing = true;
    ScopeGuard placed([&] { anchorGroup->m_placing = false; });
    placeHookedFirst(widget, anchorGroup, parentWidget, first);

    // Read after the siblings are placed, as their scripts may have moved this widget. An axis
    // without anchors keeps these values.
    Rect rect = widget->getRect();
    bool verticalPlaced = false;
    bool horizontalPlaced = false;
    // Stays empty for a widget that is not on HTML; otherwise one instance serves all anchors of
    // the loop.
    std::optional<UIAnchorHtmlPlacement> html;
    if (widget->isOnHtml())
        html.emplace(widget, *this, *anchorGroup);
    // By index: a script run while a sibling was placed may have changed
    // this group.
    UIAnchorPtr held;
    for (size_t i = 0; i < anchorGroup->m_anchors.size(); ++i) {
        UIAnchor* anchor = anchorGroup->m_anchors[i].get();
        if (anchor->getHookedEdge() == Fw::AnchorNone)
            continue;
        const UIWidgetPtr& resolutionParent = html ? html->resolutionParent(*anchor) : parentWidget;
        const UIWidgetPtr hookedWidget = anchor->getHookedWidget(widget, resolutionParent);
        // An anchor without a target is passed over and the others still count.
        if (!hookedWidget)
            continue;
        if (hookedWidget != resolutionParent) {
            // Only a cycle leaves a hooked sibling unplaced here. The call
            // reports it; what it runs may change this group, so the anchor
            // is held.
            const auto hooked = m_anchorsGroups.find(hookedWidget);
            if (hooked != m_anchorsGroups.end() && !hooked->second->isUpdated()) {
                held = anchorGroup->m_anchors[i];
                // Copied out of the map, because the call may change the map and invalidate the
                // iterator.
                const UIAnchorGroupPtr hookedGroup = hooked->second;
                updateWidget(hookedWidget, hookedGroup, first);
            }
        }
        // The parent must be the one the hook was resolved against, or a hook to the parent would
        // be read as one to a sibling.
        const int point = anchor->getHookedPoint(hookedWidget, resolutionParent);
        if (html)
            html->place(rect, *anchor, hookedWidget, resolutionParent, point, verticalPlaced, horizontalPlaced);
        else
            placeEdge(rect, anchor->getAnchoredEdge(), point, *widget, verticalPlaced, horizontalPlaced);
    }

    // Set before setRect, whose scripts may look at this layout again, and also when no anchor
    // found a target.
    anchorGroup->setUpdated(true);
    return widget->setRect(rect);
}
