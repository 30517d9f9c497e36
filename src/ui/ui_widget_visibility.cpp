// Showing and hiding, enabling, the program-set states, and focusing a widget
// within its parent.

#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

void UIWidget::setVisible(bool visible)
{
    if (hasProp(PropVisible) == visible)
        return;
    const auto self = static_self_cast<UIWidget>();
    setProp(PropVisible, visible);
    if (!visible && hasState(Fw::StateFocus)) {
        // The rotation passes over the widget now hidden; with no other
        // candidate it keeps the focus.
        if (const auto parent = getParent())
            parent->focusPreviousChild(Fw::FocusByProgram, true);
    }
    updateParentLayout();
    updateState(Fw::StateActive);
    updateState(Fw::StateHidden);
    if (visible) {
        playUiSound(kUiSoundDisplay);
        g_ui.onWidgetAppear(self);
    } else {
        g_ui.onWidgetDisappear(self);
    }
    refreshHtml(true);
}

void UIWidget::showChildren()
{
    const UIWidgetList children = m_children;
    for (const auto& child : children)
        child->setVisible(true);
}

void UIWidget::hideChildren()
{
    const UIWidgetList children = m_children;
    for (const auto& child : children)
        child->setVisible(false);
}

void UIWidget::setFocusable(bool focusable)
{
    if (hasProp(PropFocusable) == focusable)
        return;
    setProp(PropFocusable, focusable);
    const auto parent = getParent();
    if (!parent)
        return;
    if (focusable && !parent->getFocusedChild() && parent->getAutoFocusPolicy() != Fw::AutoFocusPolicyNone)
        focus();
    else if (!focusable && hasState(Fw::StateFocus))
        parent->focusPreviousChild(Fw::FocusByProgram, true);
}

void UIWidget::focus()
{
    if (!isFocusable() || isDestroyed())
        return;
    if (const auto parent = getParent())
        parent->focusChild(static_self_cast<UIWidget>(), Fw::FocusByProgram);
}

// Makes the chain from this widget up to the root the focus chain, passing
// over ancestors that cannot take focus.
void UIWidget::recursiveFocus(Fw::FocusReason reason)
{
    const auto parent = getParent();
    if (isDestroyed() || !parent)
        return;
    if (isFocusable())
        parent->focusChild(static_self_cast<UIWidget>(), reason);
    parent->recursiveFocus(reason);
}

bool UIWidget::setState(Fw::WidgetState state, bool on)
{
    if (state == Fw::StateInvalid)
        return false;
    const int32_t oldStates = m_states;
    m_states = on ? (m_states | state) : (m_states & ~state);
    if (m_states == oldStates)
        return false;
    updateStyle();
    return true;
}

void UIWidget::setChecked(bool checked)
{
    if (setState(Fw::StateChecked, checked))
        raiseLuaEvent("onCheckChange", checked);
}

void UIWidget::setOn(bool on)
{
    setState(Fw::StateOn, on);
}
