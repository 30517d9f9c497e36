// Searches over a widget's children and descendants. Searches by position
// and state run from the last child to the first, so the topmost widget wins.

#include <cmath>
#include <limits>

#include "core/cvml/cvml_node.h"
#include "ui/ui_widget.h"

namespace {

// The source must be another list than the target: inserting a container's own range into itself
// is undefined.
template<typename List>
void appendAll(UIWidgetList& to, const List& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

// Indices count from 1. Without a child this answers for the widget itself, giving its place in
// its own parent; with one it gives that child's place here, or -1 if its parent is another
// widget.
int32_t UIWidget::getChildIndex(const UIWidgetPtr& child) const
{
    if (!child)
        return m_childIndex;
    return child->getParent().get() == this ? child->m_childIndex : -1;
}

// 1 is the first child, -1 the last, -n the first of n; 0 is none.
UIWidgetPtr UIWidget::getChildByIndex(int32_t index) const
{
    const int64_t count = int64_t(m_children.size());
    // With 5 children, index 2 gives position 1, -1 gives 4 and -5 gives 0, while -6 gives -1 and
    // is refused. The 64-bit sum cannot overflow even for the lowest index.
    const int64_t position = index >= 1 ? int64_t(index) - 1 : count + index;
    if (index == 0 || position < 0 || position >= count)
        return nullptr;
    return m_children[size_t(position)];
}

UIWidgetPtr UIWidget::getChildAfter(const UIWidgetPtr& relativeChild) const
{
    if (!relativeChild)
        return nullptr;
    // The position counts from 1: after child 2 comes position 3, stored at offset 2. After the
    // last child it exceeds the count and the result is null. The parent is not checked here, so
    // callers must pass a child of this widget.
    const int32_t position = relativeChild->m_childIndex + 1;
    return position >= 1 && position <= getChildCount() ? m_children[size_t(position - 1)] : nullptr;
}

UIWidgetPtr UIWidget::getChildBefore(const UIWidgetPtr& relativeChild) const
{
    if (!relativeChild)
        return nullptr;
    // Before the first child the position is 0, which fails the range test and gives null.
    const int32_t position = relativeChild->m_childIndex - 1;
    return position >= 1 && position <= getChildCount() ? m_children[size_t(position - 1)] : nullptr;
}

UIWidgetPtr UIWidget::getNextWidget() const
{
    const auto parent = getParent();
    return parent ? parent->getChildByIndex(m_childIndex + 1) : nullptr;
}

UIWidgetPtr UIWidget::getPrevWidget() const
{
    const auto parent = getParent();
    // For the first child this asks for index 0, which getChildByIndex treats as none, so the walk
    // ends there instead of wrapping to the last sibling.
    return parent ? parent->getChildByIndex(m_childIndex - 1) : nullptr;
}

UIWidgetPtr UIWidget::getChildById(const std::string_view childId) const
{
    const auto it = m_childrenById.find(std::string(childId));
    // The map holds weak references and does not keep children alive; an entry whose widget is
    // gone gives null.
    return it != m_childrenById.end() ? it->second.lock() : nullptr;
}

UIWidgetPtr UIWidget::recursiveGetChildById(const std::string_view childId) const
{
    // Direct children are tried before any subtree, so a direct child wins over a deeper widget
    // with the same id, even one below an earlier sibling.
    if (auto child = getChildById(childId))
        return child;
    for (const auto& child : m_children) {
        if (auto found = child->recursiveGetChildById(childId))
            return found;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::backwardsGetWidgetById(const std::string_view id) const
{
    // Each step up looks only at direct children, so this finds the widget's children, its
    // siblings and its ancestors' siblings, but nothing deeper inside those siblings.
    if (auto child = getChildById(id))
        return child;
    const auto parent = getParent();
    return parent ? parent->backwardsGetWidgetById(id) : nullptr;
}

UIWidgetPtr UIWidget::getChildByPos(const Point& childPos) const
{
    // Applies whether or not this widget clips its children, unlike the recursive search.
    if (!containsPaddingPoint(childPos))
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->isExplicitlyVisible() && (*it)->containsPoint(childPos))
            return *it;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::recursiveGetChildByPos(const Point& childPos, bool wantsPhantom) const
{
    // Only a clipping widget cuts the search off; otherwise children that stick out of it can
    // still be hit.
    if (clipsChildren() && !containsPaddingPoint(childPos))
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->isExplicitlyVisible())
            continue;
        // Descendants are asked before the child's own area is tested, because they may reach
        // beyond it. A phantom child is passed over itself, but its descendants can still be
        // found.
        if (auto found = child->recursiveGetChildByPos(childPos, wantsPhantom))
            return found;
        if (child->containsPoint(childPos) && (wantsPhantom || !child->isPhantom()))
            return child;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::getChildByState(Fw::WidgetState state) const
{
    if (state == Fw::StateInvalid)
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->hasState(state))
            return *it;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::recursiveGetChildByState(Fw::WidgetState state, bool wantsPhantom) const
{
    if (state == Fw::StateInvalid)
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        // A child without the state ends the search of its whole branch, so a match below it is
        // not found.
        if (!child->hasState(state))
            continue;
        if (auto found = child->recursiveGetChildByState(state, wantsPhantom))
            return found;
        if (wantsPhantom || !child->isPhantom())
            return child;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::getChildByStyleName(const std::string_view styleName) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        // A widget may have no style yet, hence the null test before the tag is read.
        if ((*it)->m_style && (*it)->m_style->tag() == styleName)
            return *it;
    }
    return nullptr;
}

UIWidgetList UIWidget::recursiveGetChildren() const
{
    UIWidgetList children;
    for (const auto& child : m_children) {
        // Descendants go in before their parent: children a (holding a1) and b give a1, a, b.
        appendAll(children, child->recursiveGetChildren());
        children.push_back(child);
    }
    return children;
}

UIWidgetList UIWidget::recursiveGetChildrenByPos(const Point& childPos) const
{
    return collectChildrenAt(childPos, &UIWidget::containsPoint);
}

UIWidgetList UIWidget::recursiveGetChildrenByMarginPos(const Point& childPos) const
{
    return collectChildrenAt(childPos, &UIWidget::containsMarginPoint);
}

// Every visible widget below this one that covers the point by the test,
// topmost first, each widget's descendants before itself.
UIWidgetList UIWidget::collectChildrenAt(const Point& childPos, bool (UIWidget::*covers)(const Point&) const) const
{
    UIWidgetList children;
    // The clip test uses the padding area whichever test the caller chose for the widgets
    // themselves.
    if (clipsChildren() && !containsPaddingPoint(childPos))
        return children;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->isExplicitlyVisible())
            continue;
        appendAll(children, child->collectChildrenAt(childPos, covers));
        // The shared pointer is dereferenced first because it offers no member-pointer operator of
        // its own. A child that misses the point still contributes the descendants that cover it.
        if (((*child).*covers)(childPos))
            children.push_back(child);
    }
    return children;
}

UIWidgetList UIWidget::recursiveGetChildrenByState(Fw::WidgetState state) const
{
    UIWidgetList children;
    if (state == Fw::StateInvalid)
        return children;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        // As in the single search, a child without the state drops out together with everything
        // below it.
        if (!child->hasState(state))
            continue;
        appendAll(children, child->recursiveGetChildrenByState(state));
        children.push_back(child);
    }
    return children;
}

UIWidgetList UIWidget::recursiveGetChildrenByStyleName(const std::string_view styleName) const
{
    UIWidgetList children;
    for (const auto& child : m_children) {
        // Here the parent comes before its descendants and children run first to last: a (holding
        // a1) and b, all matching, give a, a1, b.
        if (child->m_style && child->m_style->tag() == styleName)
            children.push_back(child);
        appendAll(children, child->recursiveGetChildrenByStyleName(styleName));
    }
    return children;
}

// The earliest visible child whose centre lies nearest the point.
UIWidgetPtr UIWidget::getNearestChild(const Point& point) const
{
    UIWidgetPtr nearest;
    float nearestDistance = std::numeric_limits<float>::max();
    for (const auto& child : m_children) {
        if (!child->isExplicitlyVisible())
            continue;
        const Point center = child->getRect().center();
        const float dx = float(center.x - point.x);
        const float dy = float(center.y - point.y);
        const float distance = std::sqrt(dx * dx + dy * dy);
        // The strict comparison keeps the earlier child on a tie. The first visible child is taken
        // whatever its distance, so the result is null only when no child is visible.
        if (!nearest || distance < nearestDistance) {
            nearest = child;
            nearestDistance = distance;
        }
    }
    return nearest;
}

UIWidgetPtr UIWidget::getRootParent() const
{
    if (const auto parent = getParent())
        return parent->getRootParent();
    // A widget without a parent is its own root. The casts turn the const pointer back into a
    // widget pointer; the widget must already be owned by a shared pointer.
    return std::const_pointer_cast<UIWidget>(std::static_pointer_cast<const UIWidget>(shared_from_this()));
}
