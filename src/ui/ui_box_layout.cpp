#include "ui/ui_box_layout.h"

#include <algorithm>

#include "core/base/const.h"
#include "core/cvml/cvml_node.h"
#include "ui/ui_widget.h"

void UIBoxLayout::applyStyle(const CVMLNodePtr& styleNode)
{
    for (const auto& node : styleNode->children()) {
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
    return reversed ? UIWidgetList(children.rbegin(), children.rend()) : children;
}

} // namespace

bool UIVerticalLayout::internalUpdate()
{
    const UIWidgetPtr owner = getParentWidget();
    if (!owner)
        return false;
    const Rect content = owner->getPaddingRect();
    const Point offset = owner->getVirtualOffset();
    const int spacing = getSpacing();

    bool changed = false;
    bool placedAny = false;
    int total = 0;
    int cursor = m_alignBottom ? content.bottom() : content.top();
    for (const auto& child : placingOrder(*owner, m_alignBottom)) {
        if (!child->isExplicitlyVisible())
            continue;
        const int left = child->getMarginLeft(), right = child->getMarginRight();
        const int top = child->getMarginTop(), bottom = child->getMarginBottom();

        int width = child->getWidth();
        int x = 0;
        if (child->isFixedSize()) {
            if (child->getTextAlign() & Fw::AlignLeft)
                x = content.left() + left;
            else
                x = std::max(content.left(), content.left() + (content.width() - (left + width + right)) / 2);
        } else {
            width = content.width() - left - right;
            x = content.left() + (left + right) / 2;
        }

        const int height = child->getHeight();
        const int y = m_alignBottom ? cursor - bottom - height : cursor + top;
        changed |= child->setRect(Rect(x - offset.x, y - offset.y, width, height));
        const int placedHeight = child->getHeight();
        cursor = m_alignBottom ? y - top - spacing : y + placedHeight + bottom + spacing;
        total += top + placedHeight + bottom + spacing;
        placedAny = true;
    }

    if (isFitChildren()) {
        // The spacing lies between children only: without any there is
        // none to take back.
        const int wanted = (placedAny ? total - spacing : 0) + owner->getPaddingTop() + owner->getPaddingBottom();
        fitOwnerLater(owner, wanted, true);
    }
    return changed;
}

bool UIHorizontalLayout::internalUpdate()
{
    const UIWidgetPtr owner = getParentWidget();
    if (!owner)
        return false;
    const Rect content = owner->getPaddingRect();
    const Point offset = owner->getVirtualOffset();
    const int spacing = getSpacing();

    bool changed = false;
    bool placedAny = false;
    int total = 0;
    int cursor = m_alignRight ? content.right() : content.left();
    for (const auto& child : placingOrder(*owner, m_alignRight)) {
        if (!child->isExplicitlyVisible())
            continue;
        const int left = child->getMarginLeft(), right = child->getMarginRight();
        const int top = child->getMarginTop(), bottom = child->getMarginBottom();

        int height = child->getHeight();
        int y = 0;
        if (child->isFixedSize()) {
            const auto align = child->getTextAlign();
            if (align & Fw::AlignTop)
                y = content.top() + top;
            else if (align & Fw::AlignBottom)
                y = std::max(content.top(), content.bottom() - height - bottom);
            else
                y = std::max(content.top(), content.top() + (content.height() - (top + height + bottom)) / 2);
        } else {
            height = content.height() - top - bottom;
            y = content.top() + (top + bottom) / 2;
        }

        const int width = child->getWidth();
        const int x = m_alignRight ? cursor - right - width : cursor + left;
        changed |= child->setRect(Rect(x - offset.x, y - offset.y, width, height));
        const int placedWidth = child->getWidth();
        cursor = m_alignRight ? x - left - spacing : x + placedWidth + right + spacing;
        total += left + placedWidth + right + spacing;
        placedAny = true;
    }

    if (isFitChildren()) {
        const int wanted = (placedAny ? total - spacing : 0) + owner->getPaddingLeft() + owner->getPaddingRight();
        fitOwnerLater(owner, wanted, false);
    }
    return changed;
}
