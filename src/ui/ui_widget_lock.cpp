// Locking: while a child holds the lock, its siblings are disabled. Locked
// children form a stack whose front holds the lock.

#include <algorithm>

#include "core/app/logger.h"
#include "ui/ui_widget.h"

bool UIWidget::hasChild(const UIWidgetPtr& child) const
{
    return child && std::find(m_children.begin(), m_children.end(), child) != m_children.end();
}

bool UIWidget::isChildLocked(const UIWidgetPtr& child) const
{
    return child && std::find(m_lockedChildren.begin(), m_lockedChildren.end(), child) != m_lockedChildren.end();
}

void UIWidget::disableChildForLock(const UIWidgetPtr& child)
{
    child->setProp(PropEnabled, false);
    child->updateState(Fw::StateDisabled);
    child->updateState(Fw::StateActive);
    child->raiseLuaEvent("onEnabled", false);
}

void UIWidget::lockChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child)
        return;
    if (!hasChild(child)) {
        g_logger.traceError("cannot find child");
        return;
    }
    if (isChildLocked(child))
        unlockChild(child);

    // A copy: the "onEnabled" handlers may change the children. A widget they
    // take away is no sibling any more and is left as it is.
    const UIWidgetList children = m_children;
    for (const auto& sibling : children) {
        if (sibling->getParent().get() != this)
            continue;
        if (sibling == child) {
            if (sibling->hasProp(PropEnabled))
                continue;
            sibling->setProp(PropEnabled, true);
            sibling->updateState(Fw::StateDisabled);
            sibling->updateState(Fw::StateActive);
            sibling->raiseLuaEvent("onEnabled", true);
        } else if (sibling->hasProp(PropEnabled)) {
            disableChildForLock(sibling);
        }
    }
    m_lockedChildren.push_front(child);
    if (child->isFocusable())
        focusChild(child, Fw::FocusByProgram);
}

void UIWidget::unlockChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child)
        return;
    if (!hasChild(child)) {
        g_logger.traceError("cannot find child");
        return;
    }
    const auto it = std::find(m_lockedChildren.begin(), m_lockedChildren.end(), child);
    if (it == m_lockedChildren.end())
        return;
    m_lockedChildren.erase(it);

    // Every sibling comes back enabled once nobody holds the lock.
    const UIWidgetPtr holder = m_lockedChildren.empty() ? nullptr : m_lockedChildren.front();
    const UIWidgetList children = m_children;
    for (const auto& sibling : children) {
        if (sibling->getParent().get() != this)
            continue;
        if (!holder || sibling == holder)
            sibling->setEnabled(true);
        else if (sibling->hasProp(PropEnabled))
            disableChildForLock(sibling);
    }
    if (holder && holder->isFocusable())
        focusChild(holder, Fw::FocusByProgram);
}

void UIWidget::lock()
{
    if (const auto parent = getParent(); parent && !isDestroyed())
        parent->lockChild(static_self_cast<UIWidget>());
}

void UIWidget::unlock()
{
    if (const auto parent = getParent(); parent && !isDestroyed())
        parent->unlockChild(static_self_cast<UIWidget>());
}
