/*
 * Runs layout passes one at a time: update places the children at once, and a request made during
 * a pass becomes a single deferred event. Suspension, a lost owner or a pass already queued turns
 * a request into nothing.
 */
#include "ui/ui_layout.h"

#include <limits>

#include "core/app/event_dispatcher.h"
#include "core/base/scope_guard.h"
#include "ui/ui_widget.h"

UILayout::UILayout(const UIWidgetPtr& parentWidget) : m_parentWidget(parentWidget) {}

void UILayout::update()
{
    const UIWidgetPtr owner = getParentWidget();
    if (!owner || isUpdateDisabled())
        return;
    if (m_updating) {
        updateLater();
        return;
    }
    m_updating = true;
    m_dropFollowUp = false;
    // Runs on every way out, an exception included, so a failed pass cannot block later ones.
    ScopeGuard done([this] {
        m_updating = false;
        m_dropFollowUp = false;
    });
    internalUpdate();
    owner->onLayoutUpdate();
}

void UILayout::updateLater()
{
    if (isUpdateDisabled() || m_updateScheduled || (m_updating && m_dropFollowUp) || !getParentWidget())
        return;
    auto self = static_self_cast<UILayout>();
    m_updateScheduled = true;
    g_dispatcher.deferEvent([self] {
        // Cleared before the pass, so requests made during it can queue another.
        self->m_updateScheduled = false;
        self->update();
    });
}

void UILayout::fitOwnerLater(const UIWidgetPtr& owner, int wanted, bool vertical)
{
    if ((vertical ? owner->getHeight() : owner->getWidth()) == wanted)
        return;
    g_dispatcher.deferEvent([owner, wanted, vertical] {
        Rect rect = owner->getRect();
        // Edges are inclusive: top 10 and wanted 20 give bottom 29.
        if (vertical)
            rect.setBottom(rect.top() + wanted - 1);
        else
            rect.setRight(rect.left() + wanted - 1);
        owner->setRect(rect);
    });
}

void UILayout::disableUpdates()
{
    if (m_updateDisabled < std::numeric_limits<uint8_t>::max())
        ++m_updateDisabled;
}

void UILayout::enableUpdates()
{
    if (m_updateDisabled > 0)
        --m_updateDisabled;
}
