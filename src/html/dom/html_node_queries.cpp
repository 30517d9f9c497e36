// The read-only questions asked of a node: attributes, emptiness, positions,
// root and ancestry, text content and style values.

#include <limits>
#include <utility>

#include "core/stdext/string.h"
#include "html/dom/html_node.h"

namespace {

// Attribute names are matched in lower case, the form in which the parser stores them.
std::string attributeKey(std::string_view name)
{
    std::string key(name);
    stdext::tolower(key);
    return key;
}

} // namespace

// A missing attribute and one with an empty value both give an empty string; hasAttr tells them
// apart.
std::string HtmlNode::getAttr(std::string_view name) const
{
    const std::string* value = m_attributes.find(attributeKey(name));
    return value ? *value : std::string();
}

bool HtmlNode::hasAttr(std::string_view name) const
{
    return m_attributes.contains(attributeKey(name));
}

bool HtmlNode::removeAttr(std::string_view name)
{
    return m_attributes.erase(attributeKey(name));
}

// Comments, declarations and text nodes of no length do not count as content, but a text node of
// white space does.
bool HtmlNode::isEmpty() const
{
    for (const HtmlNodePtr& child : m_children) {
        if (child->isElement() || (child->m_type == HtmlNodeType::Text && !child->m_text.empty()))
            return false;
    }
    return true;
}

// Without a parent the result is the largest size_t, which fails any check against a child count.
size_t HtmlNode::indexInParent() const
{
    const HtmlNodePtr parent = m_parent.lock();
    return parent ? parent->findChild(this) : std::numeric_limits<size_t>::max();
}

bool HtmlNode::isOnlyChild() const
{
    const HtmlNodePtr parent = m_parent.lock();
    if (!parent)
        return false;
    size_t elements = 0;
    for (const HtmlNodePtr& sibling : parent->m_children)
        elements += sibling->isElement() ? 1 : 0;
    return elements == 1 && (!isElement() || parent->findChild(this) < parent->m_children.size());
}

bool HtmlNode::isLastChild() const
{
    const HtmlNodePtr parent = m_parent.lock();
    if (!parent)
        return false;
    // Searching from the back passes over text and comments, so in "<b></b> end" the b still
    // counts as last.
    for (auto it = parent->m_children.rbegin(); it != parent->m_children.rend(); ++it) {
        if ((*it)->isElement())
            return it->get() == this;
    }
    return false;
}

// The node must already be owned by a shared pointer, or shared_from_this() throws, so this cannot
// be used in a constructor. A detached node is its own root and answers from its own indexes.
HtmlNodePtr HtmlNode::documentRoot() const
{
    HtmlNodePtr node = std::const_pointer_cast<HtmlNode>(shared_from_this());
    while (HtmlNodePtr parent = node->m_parent.lock())
        node = std::move(parent);
    return node;
}

// A node counts as its own descendant. A null node or a null ancestor gives false.
bool isDescendantOf(const HtmlNodePtr& node, const HtmlNode* ancestor)
{
    for (HtmlNodePtr at = node; at; at = at->getParent()) {
        if (at.get() == ancestor)
            return true;
    }
    return false;
}

std::string HtmlNode::textContent() const
{
    if (m_type == HtmlNodeType::Text)
        return m_text;
    if (!isElement())
        return {};
    // An element's own text comes before that of its children; the parser puts the content of
    // script, style, title, textarea and option there.
    std::string text = m_text;
    for (const HtmlNodePtr& child : m_children)
        text += child->textContent();
    return text;
}

void HtmlNode::setStyle(std::string_view group, std::string_view name, std::string value)
{
    m_styles[std::string(group)][std::string(name)] = StyleValue{std::move(value), {}, false, false};
}

// An inline value wins even when it is empty. After that the first group holding the name decides,
// in the order in which m_styles is iterated.
std::string HtmlNode::getStyle(std::string_view name) const
{
    const std::string key(name);
    if (const auto inlined = m_inlineStyle.find(key); inlined != m_inlineStyle.end())
        return inlined->second;
    for (const auto& [group, values] : m_styles) {
        if (const auto value = values.find(key); value != values.end())
            return value->second.value;
    }
    return {};
}
