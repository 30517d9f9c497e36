// Replacing a node's content, or the node itself, by the nodes parsed from
// HTML text. The text is parsed inside a wrapper element of its own, and
// deep copies of the wrapper's children are attached, so the document's
// indexes enter them the usual way; the parsed tree is then dropped.

#include <algorithm>
#include <array>
#include <string_view>

#include "html/dom/html_node.h"
#include "html/dom/html_parser.h"

namespace {

// Elements whose content is their own text, never parsed.
bool holdsTextOnly(const std::string& tag)
{
    static constexpr std::array<std::string_view, 5> kTextOnly = {"script", "style", "title", "textarea", "option"};
    return std::find(kTextOnly.begin(), kTextOnly.end(), tag) != kTextOnly.end();
}

} // namespace

void HtmlNode::setInnerHTML(const std::string& html)
{
    if (!isElement())
        return;
    if (holdsTextOnly(m_tag)) {
        clear();
        m_text = html;
        invalidateIndexCachesUp(this);
        return;
    }
    const HtmlNodePtr parsed = parseHtml("<html>" + html + "</html>");
    const HtmlNodePtr wrapper = parsed->querySelector("html");
    clear();
    m_text.clear();
    if (!wrapper) {
        invalidateIndexCachesUp(this);
        return;
    }
    for (const HtmlNodePtr& child : wrapper->getChildren())
        attachChild(child->clone(true), m_children.size());
}

void HtmlNode::setOuterHTML(const std::string& html)
{
    const HtmlNodePtr parent = m_parent.lock();
    if (!parent) {
        setInnerHTML(html);
        return;
    }
    const HtmlNodePtr parsed = parseHtml("<div>" + html + "</div>");
    const HtmlNodePtr wrapper = parsed->querySelector("div");
    const size_t position = parent->findChild(this);
    if (position >= parent->m_children.size())
        return;
    const HtmlNodePtr self = shared_from_this(); // the parent's reference goes with remove
    parent->remove(self);
    if (!wrapper)
        return;
    const auto& children = wrapper->getChildren();
    for (size_t k = 0; k < children.size(); ++k)
        parent->attachChild(children[k]->clone(true), std::min(position + k, parent->m_children.size()));
}
