/*
 * Stacks children by moving a cursor from one end of the owner's padding rectangle past each
 * child's margins, size and spacing. Both directions share this walk: the vertical and horizontal
 * layouts choose the axis and the starting end, and pass in a function that places a child across
 * the stack. Style tags go through the same setters as calls from code, and each setter requests a
 * new pass.
 */
#include "ui/ui_box_layout.h"

#include <algorithm>

#include "core/base/const.h"
#include "core/cvml/cvml_node.h"
#include "ui/ui_widget.h"

void UIBoxLayout::applyStyle(const CVMLNodePtr& styleNode)
{
    for (const auto& node : styleNode->children()) {
        // Spacing is kept in eight bits, so a style can use -128 to 127; a negative value makes
        // neighbours overlap.
        if (node->tag() == "spacing")
            setSpacing(int8_t(node->value<int>()));
        else if (node->tag() == "fit-children")
            setFitChildren(node->value<bool>());
    }
}

void UIBoxLayout::setSpacing(int8_t spacing)
{
    m_spacing = spacing;
    update();
}

void UIBoxLayout::setFitChildren(bool fitChildren)
{
    m_fitChildren = fitChildren;
    update();
}

void UIVerticalLayout::applyStyle(const CVMLNodePtr& styleNode)
{
    // The base reads the shared tags from the same node; each level passes over tags it does not
    // know.
    UIBoxLayout::applyStyle(styleNode);
    for (const auto& node : styleNode->children()) {
        if (node->tag() == "align-bottom")
            setAlignBottom(node->value<bool>());
    }
}

void UIVerticalLayout::setAlignBottom(bool alignBottom)
{
    m_alignBottom = alignBottom;
    update();
}

void UIHorizontalLayout::applyStyle(const CVMLNodePtr& styleNode)
{
    UIBoxLayout::applyStyle(styleNode);
    for (const auto& node : styleNode->children()) {
        if (node->tag() == "align-right")
            setAlignRight(node->value<bool>());
    }
}

void UIHorizontalLayout::setAlignRight(bool alignRight)
{
    m_alignRight = alignRight;
    update();
}

namespace {

// The children in placing order. A copy: placing a child runs its own
// layout, whose scripts may change the owner's children.
UIWidgetList placingOrder(const UIWidget& owner, bool reversed)
{
    const UIWidgetList& children = owner.getChildren();
    // Stacking from the end starts with the last child, so on screen the children still follow
    // child order.
    return reversed ? UIWidgetList(children.rbegin(), children.rend()) : children;
}

} // namespace

bool UIBoxLayout::stackChildren(bool vertical, bool fromEnd, const CrossPlacement& placeAcross)
{
    const UIWidgetPtr owner = getParentWidget();
    if (!owner)
        return false;
    const Rect content = owner->getPaddingRect();
    const Point offset = owner->getVirtualOffset();
    // Read once, so the spacing taken back at the end equals the one added per child even if a
    // script changes the setting meanwhile.
    const int spacing = m_spacing;

    bool changed = false;
    bool placedAny = false;
    int total = 0;
    int cursor = vertical ? (fromEnd ? content.bottom() : content.top()) : (fromEnd ? content.right() : content.left());
    for (const auto& child : placingOrder(*owner, fromEnd)) {
        // A hidden child takes neither room nor spacing.
        if (!child->isExplicitlyVisible())
            continue;
        // Margins before and after the child along the stack.
        const int before = vertical ? child->getMarginTop() : child->getMarginLeft();
        const int after = vertical ? child->getMarginBottom() : child->getMarginRight();
        const int extent = vertical ? child->getHeight() : child->getWidth();
        const Span across = placeAcross(*child, content);
        // With margins 3 before and 2 after, size 20 and spacing 5, a cursor at 0 gives start 3
        // and moves to 30. From the end, a cursor at 100 gives start 78 and moves to 70.
        const int start = fromEnd ? cursor - after - extent : cursor + before;
        const Rect rect = vertical ? Rect(across.start, start, across.extent, extent)
                                   : Rect(start, across.start, extent, across.extent);
        // The cursor runs in unscrolled coordinates; the scroll offset comes off only here.
        changed |= child->setRect(rect.translated(-offset.x, -offset.y));

        // The size is read again because placing may have changed it. From the end the start is
        // already fixed, so only the total follows the new size.
        const int placed = vertical ? child->getHeight() : child->getWidth();
        cursor = fromEnd ? start - before - spacing : start + placed + after + spacing;
        total += before + placed + after + spacing;
        placedAny = true;
    }

    if (m_fitChildren) {
        // The spacing lies between children only: without any there is
        // none to take back.
        const int paddings = vertical ? owner->getPaddingTop() + owner->getPaddingBottom()
                                      : owner->getPaddingLeft() + owner->getPaddingRight();
        // Two children of 20 with spacing 5 and paddings of 4 on both sides total 50, which gives
        // 50 - 5 + 8 = 53. Without visible children only the paddings remain.
        fitOwnerLater(owner, (placedAny ? total - spacing : 0) + paddings, vertical);
    }
    return changed;
}

bool UIVerticalLayout::internalUpdate()
{
    return stackChildren(true, m_alignBottom, [](const UIWidget& child, const Rect& content) -> Span {
        const int left = child.getMarginLeft(), right = child.getMarginRight();
        if (!child.isFixedSize())
            return {content.left() + (left + right) / 2, content.width() - left - right};
        const int width = child.getWidth();
        if (child.getTextAlign() & Fw::AlignLeft)
            return {content.left() + left, width};
        // The lower bound keeps a child that is too wide from starting left of the content: 140 in
        // 100 without margins would start at -20 and is held at 0.
        return {std::max(content.left(), content.left() + (content.width() - (left + width + right)) / 2), width};
    });
}

bool UIHorizontalLayout::internalUpdate()
{
    return stackChildren(false, m_alignRight, [](const UIWidget& child, const Rect& content) -> Span {
        const int top = child.getMarginTop(), bottom = child.getMarginBottom();
        if (!child.isFixedSize())
            return {content.top() + (top + bottom) / 2, content.height() - top - bottom};
        const int height = child.getHeight();
        // Text alignment also decides where a child of fixed size sits. Top is tested first and
        // wins if both flags are set; with neither the child is centred.
        const auto align = child.getTextAlign();
        if (align & Fw::AlignTop)
            return {content.top() + top, height};
        // With content from 0 to 50, a height of 30 and a bottom margin of 5 start at 15; a height
        // of 60 would give -15 and is held at 0.
        if (align & Fw::AlignBottom)
            return {std::max(content.top(), content.bottom() - height - bottom), height};
        return {std::max(content.top(), content.top() + (content.height() - (top + height + bottom)) / 2), height};
    });
}
