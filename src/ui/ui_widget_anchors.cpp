// The widget side of layouts and anchors: a widget's own layout places its
// children, and the widget's anchors live in its parent's anchor layout.

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_widget.h"

// Moves every child from the old layout to the new one, with updates held back on both until the
// move is done. A null layout throws before anything has changed. m_layout still names the old
// layout during the loop and changes only on the last line.
void UIWidget::setLayout(const UILayoutPtr& layout)
{
    if (!layout)
        throw stdext::exception("attempt to set a nil layout to a widget");
    // Handing the layout to itself would end by detaching it from us.
    if (layout == m_layout)
        return;

    // This copy keeps the old layout alive past the reassignment of m_layout; it is null when the
    // widget had no layout yet.
    const UILayoutPtr oldLayout = m_layout;
    if (oldLayout)
        oldLayout->disableUpdates();
    layout->setParent(static_self_cast<UIWidget>());
    layout->disableUpdates();
    for (const auto& child : m_children) {
        if (oldLayout)
            oldLayout->removeWidget(child);
        layout->addWidget(child);
    }
    if (oldLayout) {
        oldLayout->setParent(nullptr);
        oldLayout->enableUpdates();
    }
    layout->enableUpdates();
    m_layout = layout;
}

// A widget's first child brings it the anchor layout, unless a layout was
// set before.
void UIWidget::handChildToLayout(const UIWidgetPtr& child)
{
    // Assigned directly and not through setLayout, so only the child passed in is added, not the
    // whole of m_children.
    if (!m_layout)
        m_layout = makeDefaultLayout();
    m_layout->addWidget(child);
}

UILayoutPtr UIWidget::makeDefaultLayout()
{
    return std::make_shared<UIAnchorLayout>(static_self_cast<UIWidget>());
}

void UIWidget::disableUpdateTemporarily()
{
    // The flag folds repeated calls into one: until the deferred event has run, further calls
    // return here and queue nothing.
    if (hasProp(PropDisableUpdateTemporarily) || !m_layout)
        return;
    setProp(PropDisableUpdateTemporarily, true);
    m_layout->disableUpdates();
    // Capturing a shared pointer keeps the widget alive until the event runs. The layout is looked
    // up again then, and updates are enabled before updateLayout asks for one.
    g_dispatcher.deferEvent([self = static_self_cast<UIWidget>()] {
        if (self->m_layout)
            self->m_layout->enableUpdates();
        self->updateLayout();
        // Cleared last, so a call made from within updateLayout still returns early.
        self->setProp(PropDisableUpdateTemporarily, false);
    });
}

namespace {

// The widget as its anchor layout knows it, also from const queries.
UIWidgetPtr sharedOf(const UIWidget& widget)
{
    // The widget must already be owned by a shared pointer, or shared_from_this throws; this rules
    // out calls from a constructor.
    return std::const_pointer_cast<UIWidget>(std::static_pointer_cast<const UIWidget>(widget.shared_from_this()));
}

} // namespace

// Returns the parent's layout, not the widget's own, or null without a parent or when its layout
// is of another kind. The isUIAnchorLayout check is what makes the static cast valid.
UIAnchorLayoutPtr UIWidget::getAnchoredLayout() const
{
    const auto parent = getParent();
    if (!parent || !parent->m_layout || !parent->m_layout->isUIAnchorLayout())
        return nullptr;
    return std::static_pointer_cast<UIAnchorLayout>(parent->m_layout);
}

UIAnchorLayoutPtr UIWidget::anchorLayoutForAdding()
{
    // A destroyed widget is turned away silently, before the error below can be logged.
    if (isDestroyed())
        return nullptr;
    auto layout = getAnchoredLayout();
    if (!layout)
        g_logger.traceError("cannot add anchors to widget '{}': the parent doesn't use anchors layout", m_id);
    return layout;
}

void UIWidget::addAnchor(Fw::AnchorEdge anchoredEdge, std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge)
{
    if (const auto layout = anchorLayoutForAdding())
        layout->addAnchor(static_self_cast<UIWidget>(), anchoredEdge, hookedWidgetId, hookedEdge);
}

void UIWidget::centerIn(std::string_view hookedWidgetId)
{
    if (const auto layout = anchorLayoutForAdding())
        layout->centerIn(static_self_cast<UIWidget>(), hookedWidgetId);
}

void UIWidget::fill(std::string_view hookedWidgetId)
{
    if (const auto layout = anchorLayoutForAdding())
        layout->fill(static_self_cast<UIWidget>(), hookedWidgetId);
}

void UIWidget::breakAnchors()
{
    if (isDestroyed())
        return;
    if (const auto layout = getAnchoredLayout())
        layout->removeAnchors(static_self_cast<UIWidget>());
}

// Unlike breakAnchors, this empties the widget's group and does not ask the layout to remove it.
void UIWidget::resetAnchors()
{
    if (isDestroyed())
        return;
    if (const auto layout = getAnchoredLayout()) {
        if (const auto group = layout->getAnchorsGroup(static_self_cast<UIWidget>()))
            group->clearAnchors();
    }
}

bool UIWidget::isAnchored() const
{
    const auto layout = getAnchoredLayout();
    return layout && layout->hasAnchors(sharedOf(*this));
}

UIAnchorList UIWidget::getAnchorsGroup() const
{
    const auto layout = getAnchoredLayout();
    const auto group = layout ? layout->getAnchorsGroup(sharedOf(*this)) : nullptr;
    // Callers get a list in every case, empty without an anchor layout or group, so they can loop
    // without a null check.
    return group ? group->getAnchors() : UIAnchorList{};
}

std::vector<Fw::AnchorEdge> UIWidget::getAnchors() const
{
    std::vector<Fw::AnchorEdge> edges;
    for (const auto& anchor : getAnchorsGroup())
        edges.push_back(anchor->getAnchoredEdge());
    return edges;
}

// Answers with the edge hooked to, not the widget's own: a left edge anchored to another widget's
// right edge gives right. The first match wins, and AnchorNone means that edge has no anchor.
Fw::AnchorEdge UIWidget::getAnchorType(Fw::AnchorEdge anchoredEdge) const
{
    for (const auto& anchor : getAnchorsGroup()) {
        if (anchor->getAnchoredEdge() == anchoredEdge)
            return anchor->getHookedEdge();
    }
    return Fw::AnchorNone;
}

void UIWidget::repaint()
{
    // Asks for the whole foreground pool to be repainted, not just this widget's area.
    g_drawPool.repaint(DrawPoolType::Foreground);
}
