/*
 * Decides whether a node satisfies a parsed selector, starting at the subject (step 0) and working
 * out to the leftmost compound. matchFrom tests one step on one node, then follows that step's
 * combinator to ancestors, the parent or earlier siblings and calls itself there, trying the next
 * candidate when one fails. Parsed selectors live in one cache for the program, while the query
 * scope is a separate pointer for each thread.
 */
#include "html/css/selector_matching.h"

#include <unordered_map>

namespace {

// Owns nothing: the node must outlive the QueryScope that set it.
thread_local const HtmlNode* s_queryScope = nullptr;

// The element before position among the parent's children, nearest first.
template<typename Try>
bool anyEarlierElement(const HtmlNode& parent, size_t position, bool nearestOnly, Try&& attempt)
{
    const auto& children = parent.getChildren();
    for (size_t at = position; at-- > 0;) {
        if (!children[at]->isElement())
            continue;
        if (attempt(children[at]))
            return true;
        // Other kinds of node were skipped above, so "+" looks past text to the nearest element
        // and stops there.
        if (nearestOnly)
            return false;
    }
    return false;
}

bool matchSiblings(const HtmlNodePtr& node, const Selector& selector, uint64_t next, bool nearestOnly)
{
    const HtmlNodePtr parent = node->getParent();
    if (!parent)
        return false;
    const size_t position = node->indexInParent();
    if (position >= parent->getChildren().size())
        return false;
    return anyEarlierElement(*parent, position, nearestOnly,
                             [&](const HtmlNodePtr& sibling) { return matchFrom(sibling, selector, next); });
}

} // namespace

const HtmlNode* queryScope()
{
    return s_queryScope;
}

QueryScope::QueryScope(const HtmlNode* node) : m_previous(s_queryScope)
{
    s_queryScope = node;
}

QueryScope::~QueryScope()
{
    s_queryScope = m_previous;
}

const Selector& getOrParseSelector(const std::string& text)
{
    // Growing an unordered_map does not move its elements, so references handed out earlier
    // survive later insertions.
    static std::unordered_map<std::string, Selector> s_cache;
    const auto found = s_cache.find(text);
    if (found != s_cache.end())
        return found->second;
    return s_cache.emplace(text, Selector::parse(text)).first->second;
}

bool matchFrom(const HtmlNodePtr& node, const Selector& selector, uint64_t index)
{
    if (!node || index >= selector.steps.size())
        return false;
    const SelectorStep& step = selector.steps[index];
    if (!Selector::matchesSimple(node, step.simple))
        return false;
    const uint64_t next = index + 1;
    if (next == selector.steps.size())
        return true;
    switch (step.combinator) {
        case Combinator::Descendant:
            // For "a > b c" the nearest "b" may lack an "a" parent; the loop then goes on to
            // ancestors further out.
            for (HtmlNodePtr ancestor = node->getParent(); ancestor; ancestor = ancestor->getParent()) {
                if (matchFrom(ancestor, selector, next))
                    return true;
            }
            return false;
        case Combinator::Child:
            // A node without a parent passes null, which matchFrom answers with false.
            return matchFrom(node->getParent(), selector, next);
        case Combinator::Adjacent:
            return matchSiblings(node, selector, next, true);
        case Combinator::Sibling:
            return matchSiblings(node, selector, next, false);
    }
    return false;
}
