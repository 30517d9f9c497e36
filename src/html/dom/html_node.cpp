/*
 * Keeps child lists, parent and sibling links and the document indexes in step as nodes move.
 * Nodes enter a list through linkAt and leave it through unlinkAt, except in clear, which empties
 * the list at once. All three advance the children generation, which puts the positions cached
 * under the old one out of date. The public operations add the index work around these steps:
 * entries are made once a subtree is linked and withdrawn while it still is.
 */
#include "html/dom/html_node.h"

#include <algorithm>
#include <limits>

#include "core/app/logger.h"
#include "core/stdext/string.h"
#include "html/dom/html_walk.h"
#include "ui/ui_widget.h"

HtmlNode::HtmlNode(HtmlNodeType type, std::string tag, std::string text) :
    m_type(type), m_tag(std::move(tag)), m_text(std::move(text))
{
}

HtmlNodePtr HtmlNode::createElement(std::string tag)
{
    // std::make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<HtmlNode>(new HtmlNode(HtmlNodeType::Element, std::move(tag), {}));
}

HtmlNodePtr HtmlNode::createText(std::string text, bool interpolation)
{
    auto node = std::shared_ptr<HtmlNode>(new HtmlNode(HtmlNodeType::Text, {}, std::move(text)));
    node->m_interpolation = interpolation;
    return node;
}

HtmlNodePtr HtmlNode::createComment(std::string text)
{
    return std::shared_ptr<HtmlNode>(new HtmlNode(HtmlNodeType::Comment, {}, std::move(text)));
}

HtmlNodePtr HtmlNode::createDeclaration(std::string text)
{
    return std::shared_ptr<HtmlNode>(new HtmlNode(HtmlNodeType::Declaration, {}, std::move(text)));
}

void HtmlNode::setAttr(std::string_view name, std::string value)
{
    std::string key(name);
    stdext::tolower(key);
    m_attributes.set(std::move(key), std::move(value));
}

size_t HtmlNode::findChild(const HtmlNode* child) const
{
    const auto it =
        std::find_if(m_children.begin(), m_children.end(), [child](const HtmlNodePtr& c) { return c.get() == child; });
    // A miss gives the largest size value, so callers test the result against the number of
    // children.
    return it == m_children.end() ? std::numeric_limits<size_t>::max() : size_t(it - m_children.begin());
}

void HtmlNode::clearLinks(HtmlNode& node)
{
    // Clears only this node's side of the links; its former neighbours are joined by unlinkAt.
    node.m_parent.reset();
    node.m_prevSibling.reset();
    node.m_nextSibling.reset();
    node.invalidateCachedPositions();
}

void HtmlNode::unlinkAt(size_t position)
{
    HtmlNode* before = position > 0 ? m_children[position - 1].get() : nullptr;
    HtmlNode* after = position + 1 < m_children.size() ? m_children[position + 1].get() : nullptr;
    // With A, B, C and position 1, A's next becomes C and C's previous becomes A. B keeps its own
    // links until the caller runs clearLinks.
    if (before)
        before->m_nextSibling = after ? m_children[position + 1] : HtmlNodeWeakPtr();
    if (after)
        after->m_prevSibling = before ? m_children[position - 1] : HtmlNodeWeakPtr();
    // This drops the list's ownership, so a caller that goes on using the child must hold a
    // pointer of its own.
    m_children.erase(m_children.begin() + std::ptrdiff_t(position));
    childrenChanged();
}

void HtmlNode::linkAt(const HtmlNodePtr& child, size_t position)
{
    child->m_prevSibling.reset();
    child->m_nextSibling.reset();
    // The neighbours are looked up before the insertion, while positions still refer to the old
    // list: X put at 1 into A, B gets A as previous and B as next. The child must already be out
    // of any other list.
    if (position > 0) {
        child->m_prevSibling = m_children[position - 1];
        m_children[position - 1]->m_nextSibling = child;
    }
    if (position < m_children.size()) {
        child->m_nextSibling = m_children[position];
        m_children[position]->m_prevSibling = child;
    }
    child->m_parent = weak_from_this();
    child->invalidateCachedPositions();
    m_children.insert(m_children.begin() + std::ptrdiff_t(position), child);
    childrenChanged();
}

void HtmlNode::attachChild(const HtmlNodePtr& child, size_t index)
{
    if (!child)
        return;
    // Both references first: a node that no shared pointer owns fails here,
    // before any link has changed.
    const HtmlNodePtr self = shared_from_this();
    const HtmlNodePtr document = documentRoot();
    // Attaching a node below itself would close a ring of owning pointers that never frees itself.
    if (isDescendantOf(self, child.get())) {
        g_logger.debug("[HtmlNode::attachChild] <{}> cannot become a child of itself or of its descendant",
                       child->m_tag);
        return;
    }

    const HtmlNodePtr formerParent = child->m_parent.lock();
    // A move within one parent unlinks first, so index counts the shortened list. Moving A to 2 in
    // A, B, C leaves B, C and then gives B, C, A.
    if (formerParent == self) {
        unlinkAt(findChild(child.get()));
        clearLinks(*child);
        index = std::min(index, m_children.size());
    } else if (formerParent) {
        detachFromCurrentParent(child);
    }

    linkAt(child, std::min(index, m_children.size()));
    // Follows linkAt so that the subtree already belongs to this document; the id check comes
    // last, when the new entries are in place.
    registerSubtreeInIndexes(child);
    invalidateIndexCachesUp(this);
    checkWidgetIds(child);
}

// The attached elements' ids may now be their own in the document, or
// taken; the receiving node's widget is not concerned.
void HtmlNode::checkWidgetIds(const HtmlNodePtr& subtree)
{
    // Collected first: the checks must not run while the walk holds the tree.
    std::vector<UIWidgetPtr> widgets;
    htmlwalk::walkSubtree(subtree, [&widgets](const HtmlNodePtr& each) {
        if (each->isElement() && each->m_widget)
            widgets.push_back(each->m_widget);
        return true;
    });
    for (const UIWidgetPtr& widget : widgets)
        widget->ensureUniqueId();
}

void HtmlNode::insert(const HtmlNodePtr& child, size_t index)
{
    attachChild(child, std::min(index, m_children.size()));
}

void HtmlNode::remove(const HtmlNodePtr& child)
{
    if (!child)
        return;
    const size_t position = findChild(child.get());
    // Only direct children can be removed; for any other node findChild misses and nothing
    // changes.
    if (position >= m_children.size())
        return;
    unregisterSubtreeFromIndexes(child);
    unlinkAt(position);
    clearLinks(*child);
    invalidateIndexCachesUp(this);
}

void HtmlNode::destroy()
{
    // Keeps this node alive: the parent's list may hold the last other pointer to it, and
    // clearLinks still has to run after the unlinking.
    const HtmlNodePtr self = shared_from_this();
    const HtmlNodePtr parent = m_parent.lock();
    if (!parent)
        return;
    // Called on this node, which reaches the document through its parent, so it must run before
    // the links are cut.
    unregisterSubtreeFromIndexes(self);
    const size_t position = parent->findChild(this);
    if (position < parent->m_children.size())
        parent->unlinkAt(position);
    clearLinks(*this);
    invalidateIndexCachesUp(parent.get());
}

void HtmlNode::clear()
{
    if (m_children.empty())
        return;
    // Neighbours need no joining since all of them go, but each child still loses its links,
    // because one that is owned elsewhere lives on as the top of its own tree.
    for (const HtmlNodePtr& child : m_children) {
        unregisterSubtreeFromIndexes(child);
        clearLinks(*child);
    }
    m_children.clear();
    childrenChanged();
    invalidateIndexCachesUp(this);
}

void HtmlNode::detachFromCurrentParent(const HtmlNodePtr& child)
{
    if (!child)
        return;
    const HtmlNodePtr parent = child->m_parent.lock();
    if (!parent)
        return;
    const size_t position = parent->findChild(child.get());
    if (position < parent->m_children.size())
        parent->unlinkAt(position);
    clearLinks(*child);
    invalidateIndexCachesUp(parent.get());
}

HtmlNodePtr HtmlNode::clone(bool deep) const
{
    // The copy is under a shared pointer from the start because linkAt takes the children's parent
    // link from weak_from_this. The processed mark is not copied, so the copy starts as not yet
    // styled.
    auto copy = std::shared_ptr<HtmlNode>(new HtmlNode(m_type, m_tag, m_text));
    copy->m_attributes = m_attributes;
    copy->m_classes = m_classes;
    copy->m_styles = m_styles;
    copy->m_propagatedStyles = m_propagatedStyles;
    copy->m_inlineStyle = m_inlineStyle;
    copy->m_hovered = m_hovered;
    copy->m_focused = m_focused;
    copy->m_active = m_active;
    copy->m_interpolation = m_interpolation;
    if (deep) {
        copy->m_children.reserve(m_children.size());
        // linkAt is enough here: attachChild would also register each child and run widget id
        // checks, and the copies have no widgets.
        for (const HtmlNodePtr& child : m_children)
            copy->linkAt(child->clone(true), copy->m_children.size());
    }
    // Runs after the children are linked, so that the index covers the whole copied subtree.
    rebuildIndexes(copy);
    return copy;
}

namespace {

HtmlNodePtr asHtmlNode(const WidgetHtmlNodePtr& node)
{
    // A null node, or one of another class, becomes null, which attachChild and remove ignore.
    return std::dynamic_pointer_cast<HtmlNode>(node);
}

} // namespace

void HtmlNode::append(const WidgetHtmlNodePtr& child)
{
    append(asHtmlNode(child));
}

void HtmlNode::insert(const WidgetHtmlNodePtr& child, size_t position)
{
    insert(asHtmlNode(child), position);
}

void HtmlNode::prepend(const WidgetHtmlNodePtr& child)
{
    prepend(asHtmlNode(child));
}

void HtmlNode::remove(const WidgetHtmlNodePtr& child)
{
    remove(asHtmlNode(child));
}

bool HtmlNode::documentGivesIdTo(const std::string& id, const WidgetHtmlNode& node) const
{
    const HtmlIdIndex& ids = documentRoot()->m_idIndex;
    const auto entry = ids.find(id);
    // The index holds one node per id, so of two elements sharing an id at most one gets true. An
    // expired entry locks to null and matches no node.
    return entry != ids.end() && entry->second.lock().get() == &node;
}

bool HtmlNode::sharesDocumentWith(const WidgetHtmlNode& other) const
{
    const auto* otherNode = dynamic_cast<const HtmlNode*>(&other);
    // Two nodes share a document when their top nodes are the same, so a detached subtree counts
    // as a document of its own.
    return otherNode && otherNode->documentRoot() == documentRoot();
}

bool HtmlNode::startsWithInterpolation() const
{
    // Only the very first child counts; plain text ahead of the interpolation, even a blank, makes
    // this false.
    return !m_children.empty() && m_children.front()->m_type == HtmlNodeType::Text &&
           m_children.front()->m_interpolation;
}
