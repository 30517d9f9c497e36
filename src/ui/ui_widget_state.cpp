// The state engine: each state bit of a widget is computed from the tree,
// the widget's own properties and what the UI manager tracks; and the focus
// of each widget's children.

#include <algorithm>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/app/platform.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

// True when the widget or an ancestor lacks the property.
bool lacksAlongChain(const UIWidget* widget, uint64_t prop)
{
    // The walk starts at the widget itself and reads properties, not state bits, so the answer is
    // right even while the bits of the ancestors are still old.
    for (; widget; widget = widget->getParent().get()) {
        if (!widget->hasProp(prop))
            return true;
    }
    return false;
}

// Enabled, and the focused child of every ancestor up to the top.
bool isActiveChain(const UIWidget* widget)
{
    while (widget->hasProp(PropEnabled)) {
        const auto parent = widget->getParent();
        if (!parent)
            return true;
        // A top widget needs only to be enabled; every other one must also be the focused child of
        // its parent, and the same is then asked of the parent.
        if (parent->getFocusedChild().get() != widget)
            return false;
        widget = parent.get();
    }
    return false;
}

bool qualifiesForFocus(const UIWidgetPtr& child)
{
    // The hidden state also covers hidden ancestors, so a child below a hidden widget does not
    // qualify.
    return child->isFocusable() && child->isExplicitlyEnabled() && !child->hasState(Fw::StateHidden);
}

// The first qualifying child after the focused one in this order; with
// rotation the scan wraps around and never picks the focused child itself.
UIWidgetPtr nextFocusCandidate(const UIWidgetList& order, const UIWidgetPtr& focused, bool rotate)
{
    const auto current = focused ? std::find(order.begin(), order.end(), focused) : order.end();
    // A focused child missing from the order gives no starting point: without rotation there is no
    // candidate, with it the scan starts at the front.
    if (focused && current == order.end() && !rotate)
        return nullptr;
    const auto start = current == order.end() ? order.begin() : std::next(current);
    for (auto it = start; it != order.end(); ++it) {
        if (qualifiesForFocus(*it))
            return *it;
    }
    // When the scan began at the front it has already seen the whole list, so there is nothing to
    // wrap around to.
    if (!rotate || current == order.end())
        return nullptr;
    // For the order a, b, c with b focused, the first loop tries c and this one tries a, stopping
    // before b.
    for (auto it = order.begin(); it != current; ++it) {
        if (qualifiesForFocus(*it))
            return *it;
    }
    return nullptr;
}

} // namespace

// Only works out the value; updateState stores it. The passed status counts only for hover and
// pressed on HTML widgets, where the caller decides; the other states ignore it.
bool UIWidget::computeState(Fw::WidgetState state, bool newStatus) const
{
    const auto parent = getParent();
    switch (state) {
        case Fw::StateActive:
            return isActiveChain(this);
        case Fw::StateFocus:
            return parent && parent->m_focusedChild.get() == this;
        case Fw::StateHover:
            return isOnHtml() ? newStatus : g_ui.getHoveredWidget().get() == this && !hasState(Fw::StateDisabled);
        case Fw::StatePressed:
            return isOnHtml() ? newStatus : g_ui.getPressedWidget().get() == this;
        case Fw::StateDisabled:
            return lacksAlongChain(this, PropEnabled);
        case Fw::StateHidden:
            return lacksAlongChain(this, PropVisible);
        case Fw::StateFirst:
            return parent && m_childIndex == 1;
        case Fw::StateMiddle:
            // A widget without a parent counts as middle. Of four children the second and third
            // do; an only child is both first and last but not middle.
            return !parent || (m_childIndex != 1 && m_childIndex != parent->getChildCount());
        case Fw::StateLast:
            return parent && m_childIndex == parent->getChildCount();
        case Fw::StateAlternate:
            return parent && m_childIndex % 2 == 1;
        case Fw::StateDragging:
            return g_ui.getDraggingWidget().get() == this;
        case Fw::StateMobile:
            return g_platform.getDevice().type == DeviceMobile;
        default:
            // States with no rule here keep their present bit, so updating them changes nothing.
            return hasState(state);
    }
}

void UIWidget::updateState(Fw::WidgetState state, bool newStatus)
{
    // Checked and on are not derived from the tree, so this method leaves them alone.
    if (isDestroyed() || state == Fw::StateInvalid || state == Fw::StateChecked || state == Fw::StateOn)
        return;
    const bool value = computeState(state, newStatus);
    const bool inherited = state == Fw::StateActive || state == Fw::StateDisabled || state == Fw::StateHidden;
    // The children are visited only if this widget's own bit is about to change. They can be
    // updated first because computeState reads properties and focus links, not this widget's bit.
    if (inherited && value != hasState(state)) {
        // Children change before their parent and raise their events first.
        const UIWidgetList children = m_children;
        for (const auto& child : children)
            child->updateState(state);
    }

    // Read after the children are done, since their events may have changed other bits of this
    // widget meanwhile.
    const int32_t oldStates = m_states;
    m_states = value ? (m_states | state) : (m_states & ~state);
    if (m_states == oldStates)
        return;
    updateStyle();
    // The style is already rebuilt when the notification goes out. The value says hidden, so it is
    // negated to say visible. A widget enabled again while it still has the hover bit makes the UI
    // manager work out the hovered widget anew.
    if (state == Fw::StateHidden)
        onVisibilityChange(!value);
    else if (state == Fw::StateDisabled && !value && hasState(Fw::StateHover))
        g_ui.updateHoveredWidget();
}

void UIWidget::updateStates()
{
    if (isDestroyed())
        return;
    // Walks the single bits 1, 2, 4 and so on, stopping before LastWidgetState, which must itself
    // be a single bit for the loop to end.
    for (int32_t state = 1; state != Fw::LastWidgetState; state <<= 1)
        updateState(Fw::WidgetState(state));
}

bool UIWidget::hasState(Fw::WidgetState state) const
{
    return state != Fw::StateInvalid && (m_states & state) != 0;
}

void UIWidget::setEnabled(bool enabled)
{
    if (hasProp(PropEnabled) == enabled)
        return;
    // The property must change before the updates, as both states are computed from it; the event
    // follows once both are settled.
    setProp(PropEnabled, enabled);
    updateState(Fw::StateDisabled);
    updateState(Fw::StateActive);
    raiseLuaEvent("onEnabled", enabled);
}

void UIWidget::updateChildrenIndexStates()
{
    // The property marks a pass already queued, so many changes to the children in a row cost a
    // single pass.
    if (hasProp(PropUpdateChildrenIndexStates) || isDestroyed())
        return;
    setProp(PropUpdateChildrenIndexStates, true);
    // The captured pointer keeps the widget alive until the event runs. The children are read only
    // then, so changes made after queueing are included.
    g_dispatcher.deferEvent([self = static_self_cast<UIWidget>()] {
        const UIWidgetList children = self->m_children;
        for (const auto& child : children) {
            child->updateState(Fw::StateFirst);
            child->updateState(Fw::StateMiddle);
            child->updateState(Fw::StateLast);
            child->updateState(Fw::StateAlternate);
        }
        self->setProp(PropUpdateChildrenIndexStates, false);
    });
}

void UIWidget::focusChild(const UIWidgetPtr& child, Fw::FocusReason reason)
{
    // A null child is allowed and clears the focus; it returns here only when nothing was focused
    // anyway.
    if (isDestroyed() || child == m_focusedChild)
        return;
    if (child && !hasChild(child)) {
        g_logger.error("Attempt to focus an unknown child in a UIWidget");
        return;
    }
    const UIWidgetPtr oldFocused = m_focusedChild;
    // Must be set before the loop, since the focus and active states of both widgets are computed
    // from it.
    m_focusedChild = child;
    // The new child gains its states and is notified before the old one loses its own. Either may
    // be null and is then skipped.
    for (const auto& [widget, focused] : {std::pair{child, true}, std::pair{oldFocused, false}}) {
        if (!widget)
            continue;
        widget->m_lastFocusReason = reason;
        widget->updateState(Fw::StateFocus);
        widget->updateState(Fw::StateActive);
        widget->onFocusChange(focused, reason);
    }
    onChildFocusChange(child, oldFocused, reason);
}

void UIWidget::focusNextChild(Fw::FocusReason reason, bool rotate)
{
    if (isDestroyed())
        return;
    const UIWidgetPtr candidate = nextFocusCandidate(m_children, m_focusedChild, rotate);
    if (candidate && candidate != m_focusedChild)
        focusChild(candidate, reason);
}

void UIWidget::focusPreviousChild(Fw::FocusReason reason, bool rotate)
{
    if (isDestroyed())
        return;
    // Reversing the list turns the forward scan into a backward one: a, b, c with b focused
    // becomes c, b, a and yields a. With nothing focused the scan starts at the last child.
    const UIWidgetList reversed(m_children.rbegin(), m_children.rend());
    const UIWidgetPtr candidate = nextFocusCandidate(reversed, m_focusedChild, rotate);
    if (candidate && candidate != m_focusedChild)
        focusChild(candidate, reason);
}
