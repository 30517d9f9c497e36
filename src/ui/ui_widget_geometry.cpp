// A widget's rectangle, size limits, margins and paddings, and the deferred
// notification that tells scripts about a burst of geometry changes once.

#include <algorithm>

#include "core/app/event_dispatcher.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

// Keeps the top-left corner and bounds the size. A negative minimum is no
// minimum and a negative maximum no maximum; with no limit set at all the
// rectangle is taken as it is, even with a negative size.
Rect clampedRect(const Rect& rect, const Size& minSize, const Size& maxSize)
{
    if (minSize == Size(-1, -1) && maxSize == Size(-1, -1))
        return rect;
    const auto bound = [](int extent, int minimum, int maximum) {
        extent = std::max(std::max(minimum, 0), extent);
        return maximum < 0 ? extent : std::min(maximum, extent);
    };
    const int width = bound(rect.width(), minSize.width(), maxSize.width());
    const int height = bound(rect.height(), minSize.height(), maxSize.height());
    return {rect.topLeft(), Point(rect.left() + width - 1, rect.top() + height - 1)};
}

} // namespace

bool UIWidget::setRect(const Rect& rect)
{
    const Rect clamped = clampedRect(rect, m_minSize, m_maxSize);
    // Outside HTML mode a pixel CSS size follows the rect.
    if (!isOnHtml()) {
        if (m_cssWidth.unit == Unit::Px)
            m_cssWidth.value = clamped.width();
        if (m_cssHeight.unit == Unit::Px)
            m_cssHeight.value = clamped.height();
    }
    if (clamped == m_rect)
        return false;
    // While a move is pending the rectangle scripts last saw is the one
    // before the move.
    const Rect oldRect = hasProp(PropUpdatingMove) ? m_rectBeforeMove : m_rect;
    const bool resized = clamped.size() != m_rect.size();
    const Point moved = clamped.topLeft() - m_rect.topLeft();
    m_rect = clamped;
    if (resized)
        reflowHtmlChildren();
    updateLayout();
    if (!resized && movesFlexItemsAlong())
        shiftDescendants(moved);
    if (!hasProp(PropUpdateEventScheduled)) {
        setProp(PropUpdateEventScheduled, true);
        g_dispatcher.deferEvent(
            [self = static_self_cast<UIWidget>(), oldRect] { self->notifyGeometryChange(oldRect); });
    }
    return true;
}

// A flex container places its items itself, by no anchor: when it only
// moves, they move with it. Not while a flex layout that places it, or
// places in it, runs: that layout writes the rects itself.
bool UIWidget::movesFlexItemsAlong() const
{
    if (!isOnHtml() || !isFlexContainer(m_display) || m_flexLayoutActive)
        return false;
    const UIWidgetPtr parent = getParent();
    return !parent || !parent->m_flexLayoutActive;
}

void UIWidget::shiftDescendants(const Point& offset)
{
    for (const UIWidgetPtr& child : m_children) {
        child->m_rect.translate(offset);
        for (TextWordRect& word : child->m_rectToWord)
            word.rect.translate(offset);
        child->shiftDescendants(offset);
    }
}

// One notification per burst: the rectangle before the burst against the
// rectangle now.
void UIWidget::notifyGeometryChange(const Rect& oldRect)
{
    setProp(PropUpdateEventScheduled, false);
    const Rect newRect = m_rect;
    if (newRect == oldRect) {
        if (hasProp(PropTextWrap) && m_lastWrapWidth != newRect.width())
            updateText();
        return;
    }
    if (newRect.contains(g_ui.getMousePosition()))
        g_ui.updateHoveredWidget(false);
    if (newRect.width() != oldRect.width())
        raiseLuaEvent("onWidthChange", newRect.width(), oldRect.width());
    if (newRect.height() != oldRect.height())
        raiseLuaEvent("onHeightChange", newRect.height(), oldRect.height());
    raiseLuaEvent("onResize", oldRect, newRect);
    onGeometryChange(oldRect, newRect);
}

// Moves at once; the layout update and the notification follow in the
// deferred phase, so a widget moved many times in a pass is laid out once.
void UIWidget::move(int x, int y)
{
    if (Point(x, y) == m_rect.topLeft())
        return;
    if (!hasProp(PropUpdatingMove)) {
        setProp(PropUpdatingMove, true);
        m_rectBeforeMove = m_rect;
        g_dispatcher.deferEvent([self = static_self_cast<UIWidget>()] { self->completeMove(); });
    }
    m_rect.moveTo(x, y);
}

void UIWidget::completeMove()
{
    const Rect moved = m_rect;
    m_rect = m_rectBeforeMove;
    setRect(moved);
    setProp(PropUpdatingMove, false);
}

bool UIWidget::resize(int width, int height)
{
    return setRect(Rect(m_rect.topLeft(), Size(width, height)));
}

bool UIWidget::setMinSize(const Size& minSize)
{
    m_minSize = minSize;
    return setRect(m_rect);
}

bool UIWidget::setMaxSize(const Size& maxSize)
{
    m_maxSize = maxSize;
    return setRect(m_rect);
}

void UIWidget::setFixedSize(bool fixed)
{
    setProp(PropFixedSize, fixed);
    updateParentLayout();
}

void UIWidget::setVirtualOffset(const Point& offset)
{
    m_virtualOffset = offset;
    if (m_layout)
        m_layout->update();
}

void UIWidget::setMargins(const EdgeGroup& margin, uint8_t edges)
{
    const auto assign = [&](uint8_t edge, int& to, int from, bool& autoFlag) {
        if (edges & edge) {
            to = from;
            autoFlag = false;
        }
    };
    assign(kEdgeTop, m_margin.top, margin.top, m_autoMargin.top);
    assign(kEdgeRight, m_margin.right, margin.right, m_autoMargin.right);
    assign(kEdgeBottom, m_margin.bottom, margin.bottom, m_autoMargin.bottom);
    assign(kEdgeLeft, m_margin.left, margin.left, m_autoMargin.left);
    updateParentLayout();
    scheduleParentHtmlFlexLayout();
}

void UIWidget::setPaddings(const EdgeGroup& padding, uint8_t edges)
{
    if (edges & kEdgeTop)
        m_padding.top = padding.top;
    if (edges & kEdgeRight)
        m_padding.right = padding.right;
    if (edges & kEdgeBottom)
        m_padding.bottom = padding.bottom;
    if (edges & kEdgeLeft)
        m_padding.left = padding.left;
    updateLayout();
    reapplyPixelSizes();
}

// Keeps the rectangle inside the parent's padding rectangle, moving it only;
// a widget larger than that ends flush with its left and top edges.
void UIWidget::bindRectToParent()
{
    if (isDestroyed())
        return;
    Rect bound = m_rect;
    const auto parent = getParent();
    const Rect area = parent ? parent->getPaddingRect() : Rect();
    const bool empty = m_rect.width() == 0 && m_rect.height() == 0;
    if (parent && !empty && !(area.width() == 0 && area.height() == 0)) {
        bound.translate(std::min(0, area.right() - bound.right()), std::min(0, area.bottom() - bound.bottom()));
        bound.translate(std::max(0, area.left() - bound.left()), std::max(0, area.top() - bound.top()));
    }
    setRect(bound);
}

Rect UIWidget::getChildrenRect() const
{
    Rect united;
    for (const auto& child : m_children) {
        if (child->isExplicitlyVisible() && child->getRect().isValid())
            united = united.united(child->getMarginRect());
    }
    const Rect padding = getPaddingRect();
    if (!united.isValid())
        return padding;
    return {united.topLeft(),
            Size(std::max(united.width(), padding.width()), std::max(united.height(), padding.height()))};
}
