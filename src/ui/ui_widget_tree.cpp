// Adding, inserting, removing and reordering the children of a widget.
// Children are numbered from 1 in their stacking order: the first child is
// drawn first and lies lowest.

#include <algorithm>

#include <fmt/format.h>

#include "core/app/logger.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

// The 0-based position that an insertion index names among count children:
// 1 or more counts from the front (past the end appends), 0 or less from
// the back (0 appends, -1 goes before the last child).
size_t insertionPosition(int32_t index, size_t count)
{
    // Widened to 64 bits so that the sums below cannot overflow, even for the smallest or largest
    // int32_t index.
    const int64_t total = int64_t(count);
    // With 3 children, index 1 gives position 0, 3 gives 2, and both 4 and 9 give 3, which
    // appends.
    if (index >= 1)
        return size_t(std::min<int64_t>(index, total + 1) - 1);
    // With 3 children, 0 gives 4 and so position 3, -1 gives position 2, -3 gives position 0; -7
    // gives -3, which is held at position 0.
    const int64_t fromEnd = int64_t(index) + total + 1;
    return fromEnd >= 1 ? size_t(fromEnd - 1) : 0;
}

} // namespace

// A widget that contains this one would make the tree a loop: every walk
// over it would never end.
bool UIWidget::refuseLoop(const UIWidgetPtr& child, std::string_view action)
{
    // The walk starts at this widget itself, so adding a widget to itself is refused too.
    for (const UIWidget* node = this; node; node = node->getParent().get()) {
        if (node == child.get()) {
            g_logger.traceWarning(fmt::format("attempt to {} a UIWidget into its own subtree", action));
            return true;
        }
    }
    return false;
}

// A new child must exist, be alive, not be here yet and not contain this widget.
bool UIWidget::acceptsNewChild(const UIWidgetPtr& child, std::string_view action)
{
    // The null test has to come first, since the other tests use the child. Only the first refusal
    // that applies is logged.
    const char* refusal = nullptr;
    if (!child)
        refusal = "attempt to {} a null child into a UIWidget";
    else if (child->isDestroyed())
        refusal = "attempt to {} a destroyed child into a UIWidget";
    else if (hasChild(child))
        refusal = "attempt to {} a child again into a UIWidget";
    if (refusal) {
        // The format string is picked at run time, so it needs fmt::runtime to pass the
        // compile-time check of format strings.
        g_logger.traceWarning(fmt::format(fmt::runtime(refusal), action));
        return false;
    }
    // Comes last and logs its own warning.
    return !refuseLoop(child, action);
}

// Restores the rule that m_childIndex is the list position plus one, for positions from up to but
// not including to. A call with 1 and 3 gives the widgets at positions 1 and 2 the numbers 2 and
// 3.
void UIWidget::renumberChildren(size_t from, size_t to)
{
    to = std::min(to, m_children.size());
    for (size_t i = from; i < to; ++i)
        m_children[i]->m_childIndex = int32_t(i + 1);
}

void UIWidget::addChild(const UIWidgetPtr& child)
{
    if (!acceptsNewChild(child, "add"))
        return;

    // Taken before the list grows, because this sibling stops being the last one.
    const UIWidgetPtr formerLastChild = m_children.empty() ? nullptr : m_children.back();
    m_children.push_back(child);
    m_childrenById[child->getId()] = child;
    // The child must already be in m_children here: setParent calls addChild for a widget its new
    // parent does not list. It also takes the child out of a former parent, whose removeChild sets
    // m_childIndex to -1, so the number is written only afterwards.
    child->setParent(static_self_cast<UIWidget>());
    child->m_childIndex = int32_t(m_children.size());
    handChildToLayout(child);
    if (m_htmlNode && child->m_htmlNode) {
        m_htmlNode->append(child->m_htmlNode);
        refreshHtml(false);
    }
    if (!child->isDestroyed())
        child->updateStates();
    setParentField(child);
    // Appending shifts no sibling, so only the former last child has states to refresh;
    // insertChild has to refresh them all.
    if (formerLastChild) {
        formerLastChild->updateState(Fw::StateMiddle);
        formerLastChild->updateState(Fw::StateLast);
    }
    g_ui.onWidgetAppear(child);
}

void UIWidget::insertChild(int32_t index, const UIWidgetPtr& child)
{
    if (!acceptsNewChild(child, "insert"))
        return;

    const size_t position = insertionPosition(index, m_children.size());
    m_children.insert(m_children.begin() + std::ptrdiff_t(position), child);
    m_childrenById[child->getId()] = child;
    // Only the siblings behind the new child are numbered here; the child gets its own number
    // after setParent, which may reset it. Inserting at index 2 among 3 children gives position 1:
    // the old second and third become 3 and 4, and the child gets 2.
    renumberChildren(position + 1, m_children.size());
    child->setParent(static_self_cast<UIWidget>());
    child->m_childIndex = int32_t(position + 1);
    handChildToLayout(child);
    if (m_htmlNode && child->m_htmlNode) {
        m_htmlNode->insert(child->m_htmlNode, position);
        refreshHtml(true);
    }
    if (!child->isDestroyed())
        child->updateStates();
    updateChildrenIndexStates();
    g_ui.onWidgetAppear(child);
}

void UIWidget::removeChild(const UIWidgetPtr& childToRemove)
{
    // A copy: the argument may be an element of the list it leaves.
    const UIWidgetPtr child = childToRemove;
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (!child || it == m_children.end()) {
        g_logger.traceError("attempt to remove an unknown child from a UIWidget");
        return;
    }

    // Remembered now, because the focus is cleared before the child leaves and the last step needs
    // to know whether to pass it on.
    const bool hadFocus = m_focusedChild == child;
    if (hadFocus)
        focusChild(nullptr, Fw::FocusByProgram);
    if (isChildLocked(child))
        unlockChild(child);

    // Handlers of the focus and enable events may have moved the child.
    const auto current = std::find(m_children.begin(), m_children.end(), child);
    // A handler has already taken the child out, and that removal did the remaining steps.
    if (current == m_children.end())
        return;
    const size_t position = size_t(current - m_children.begin());
    // The child has to leave the list before setParent(nullptr): while it is still listed,
    // setParent would call removeChild again.
    m_children.erase(current);
    m_childrenById.erase(child->getId());
    // The siblings in front keep their numbers. Removing the second of four starts at position 1
    // and turns 3 and 4 into 2 and 3.
    renumberChildren(position, m_children.size());
    child->m_childIndex = -1;
    child->setParent(nullptr);
    if (m_layout)
        m_layout->removeWidget(child);
    if (m_htmlNode && child->m_htmlNode) {
        m_htmlNode->remove(child->m_htmlNode);
        refreshHtml(true);
    }
    clearParentField(*child);
    if (!child->isDestroyed())
        child->updateStates();
    updateChildrenIndexStates();
    // Passes the focus on only if this child had it and no handler has focused another child
    // meanwhile.
    if (m_autoFocusPolicy != Fw::AutoFocusPolicyNone && hadFocus && !m_focusedChild)
        focusPreviousChild(Fw::FocusByProgram, true);
    g_ui.onWidgetAppear(child);
}

void UIWidget::removeChildByIndex(int32_t index)
{
    if (const auto child = getChildByIndex(index))
        removeChild(child);
}

// Works together with addChild and removeChild, which call it after changing their list. Called
// directly, it calls them instead; the hasChild tests keep the two directions from calling each
// other without end.
void UIWidget::setParent(const UIWidgetPtr& parent)
{
    const UIWidgetPtr oldParent = getParent();
    if (oldParent == parent)
        return;
    // Holds the widget alive while the old parent drops its reference.
    const auto self = static_self_cast<UIWidget>();
    if (parent && parent->refuseLoop(self, "move"))
        return;
    // removeChild calls back into setParent(nullptr); the widget is off the list by then, so that
    // inner call only clears m_parent.
    if (oldParent && oldParent->hasChild(self))
        oldParent->removeChild(self);
    // Set before addChild, whose own setParent call then finds the parent unchanged and returns at
    // once.
    m_parent = parent;
    if (parent && !parent->hasChild(self))
        parent->addChild(self);
}

void UIWidget::moveChildToIndex(const UIWidgetPtr& child, int32_t index)
{
    if (isDestroyed() || !child || index == child->m_childIndex)
        return;
    // Only 1 up to the child count is taken; counting from the back, as insertChild allows, is an
    // error here.
    if (index < 1 || index > getChildCount()) {
        g_logger.traceError(fmt::format("moving {} to index {} on {}", child->getId(), index, m_id));
        return;
    }
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) {
        g_logger.traceError("cannot find child");
        return;
    }
    const size_t from = size_t(it - m_children.begin());
    // The index names the place in the finished order, so it needs no correction after the erase.
    // Moving A to 3 in A B C D: the erase leaves B C D, and inserting at position 2 gives B C A D.
    const size_t to = size_t(index - 1);
    m_children.erase(it);
    m_children.insert(m_children.begin() + std::ptrdiff_t(to), child);
    if (m_htmlNode && child->m_htmlNode) {
        m_htmlNode->remove(child->m_htmlNode);
        m_htmlNode->insert(child->m_htmlNode, to);
        refreshHtml(true);
    }
    // Only the children between the old and the new place have shifted; in the example above,
    // positions 0 to 2 are renumbered.
    renumberChildren(std::min(from, to), std::max(from, to) + 1);
    updateChildrenIndexStates();
    updateLayout();
}

// Only a new order of the same children is taken: a list with a stranger, a
// repeat or a gap would lose children or list one twice.
void UIWidget::reorderChildren(const std::vector<UIWidgetPtr>& children)
{
    bool permutation = children.size() == m_children.size();
    for (size_t i = 0; permutation && i < children.size(); ++i) {
        // Equal size, known children and no repeat together prove a permutation. The search covers
        // only the entries before i and ends at i when none equals this one; A B A fails at the
        // third entry.
        permutation = children[i] && hasChild(children[i]) &&
                      std::find(children.begin(), children.begin() + std::ptrdiff_t(i), children[i]) ==
                          children.begin() + std::ptrdiff_t(i);
    }
    if (!permutation) {
        g_logger.error("Invalid parameter for reorderChildren");
        return;
    }

    m_children.assign(children.begin(), children.end());
    // The element's children are rebuilt in the new order; a widget without a node is left out.
    if (m_htmlNode) {
        m_htmlNode->clear();
        for (const auto& child : m_children) {
            if (child->m_htmlNode)
                m_htmlNode->append(child->m_htmlNode);
        }
    }
    renumberChildren(0, m_children.size());
    refreshHtml(false);
    updateChildrenIndexStates();
    updateLayout();
}

void UIWidget::raiseChild(const UIWidgetPtr& child)
{
    restackChild(child, true);
}

void UIWidget::lowerChild(const UIWidgetPtr& child)
{
    restackChild(child, false);
}

// Puts the child on top of its siblings (last) or below them (first). Raising
// the top child keeps the order but still refreshes the index states.
void UIWidget::restackChild(const UIWidgetPtr& child, bool toTop)
{
    if (isDestroyed() || !child)
        return;
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) {
        g_logger.traceError("cannot find child");
        return;
    }
    // Lowering the bottom child changes nothing and, unlike raising the top one, refreshes
    // nothing.
    if (!toTop && it == m_children.begin())
        return;
    const size_t from = size_t(it - m_children.begin());
    m_children.erase(it);
    if (toTop)
        m_children.push_back(child);
    else
        m_children.push_front(child);
    if (m_htmlNode && child->m_htmlNode) {
        m_htmlNode->remove(child->m_htmlNode);
        if (toTop)
            m_htmlNode->append(child->m_htmlNode);
        else
            m_htmlNode->prepend(child->m_htmlNode);
        refreshHtml(true);
    }
    // Raising shifts only the children from the old place upwards: for the second of four, numbers
    // 2 to 4 are written again. Lowering puts a new child first, so numbering starts at 0.
    renumberChildren(toTop ? from : 0, m_children.size());
    updateChildrenIndexStates();
}

void UIWidget::raise()
{
    if (const auto parent = getParent(); parent && !isDestroyed())
        parent->raiseChild(static_self_cast<UIWidget>());
}

void UIWidget::lower()
{
    if (const auto parent = getParent(); parent && !isDestroyed())
        parent->lowerChild(static_self_cast<UIWidget>());
}

void UIWidget::destroyChildren()
{
    // A reference of its own, so that enableUpdates reaches the very layout that was disabled,
    // even if m_layout changes during the loop.
    const UILayoutPtr layout = m_layout;
    if (layout)
        layout->disableUpdates();
    m_focusedChild = nullptr;
    m_lockedChildren.clear();
    m_childrenById.clear();
    // Tests the list afresh each round, so a child added while another is destroyed goes as well.
    while (!m_children.empty()) {
        // Keeps the child alive once it is off the list. It is popped before setParent(nullptr),
        // which would otherwise go through removeChild.
        const UIWidgetPtr child = m_children.front();
        m_children.pop_front();
        child->setParent(nullptr);
        if (m_layout)
            m_layout->removeWidget(child);
        child->destroy();
        child->m_childIndex = -1;
        clearParentField(*child);
    }
    if (layout)
        layout->enableUpdates();
}

// The children are detached but not destroyed, each by the full removeChild.
void UIWidget::removeChildren()
{
    const UILayoutPtr layout = m_layout;
    if (layout)
        layout->disableUpdates();
    // With the focus cleared first, removeChild sees no focused child and does not pass the focus
    // along siblings that are about to leave too.
    m_focusedChild = nullptr;
    m_lockedChildren.clear();
    while (!m_children.empty())
        removeChild(m_children.front());
    if (layout)
        layout->enableUpdates();
}

void UIWidget::updateLayout()
{
    if (isDestroyed())
        return;
    // The widget's own layout runs at once; the parent's is only put off to a later update.
    if (m_layout)
        m_layout->update();
    // A running flex pass places the siblings itself.
    if (const auto parent = getParent(); parent && parent->m_layout && !parent->m_flexLayoutActive)
        parent->m_layout->updateLater();
}

void UIWidget::updateParentLayout()
{
    if (isDestroyed())
        return;
    // A widget without a parent updates its own layout instead.
    if (const auto parent = getParent())
        parent->updateLayout();
    else
        updateLayout();
}
