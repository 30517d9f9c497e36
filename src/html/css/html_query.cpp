/*
 * Runs selector queries in two stages: forEachCandidate proposes nodes for the subject compound,
 * and matchFrom then tests each against the whole selector from step 0. Candidates come from the
 * document's id, class or tag index where one helps, else from a walk of the subtree, so index
 * entries are filtered by the scope that QueryScope sets for the length of a query. A visitor's
 * false return ends the search early, which the single-node query uses to stop at its first match.
 * The HtmlNode methods wrap the free functions.
 */
#include "html/css/html_query.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "html/css/selector_matching.h"
#include "html/dom/html_walk.h"

namespace {

// The indexes belong to the whole document, so this drops entries outside the queried subtree;
// with no scope set every node passes.
bool inScope(const HtmlNodePtr& node)
{
    return !queryScope() || isDescendantOf(node, queryScope());
}

bool isElementInScope(const HtmlNodePtr& node)
{
    return node && node->isElement() && inScope(node);
}

// Every element below root (text nodes too when widened), root included.
template<typename Visit>
bool walkCandidates(const HtmlNodePtr& root, bool withText, Visit& visit)
{
    return htmlwalk::walkSubtree(root, [&](const HtmlNodePtr& node) {
        const bool wanted = node->isElement() || (withText && node->getType() == HtmlNodeType::Text);
        return !wanted || visit(node);
    });
}

// The id entry when it is live, in scope and passes the compound; an id the
// index lost (the named one of two taken out, an id set after entry) is
// found by the walk instead.
HtmlNodePtr indexedById(const HtmlNode& document, const SimpleSelector& subject)
{
    const auto entry = document.getIdIndex().find(subject.id);
    if (entry == document.getIdIndex().end())
        return nullptr;
    HtmlNodePtr node = entry->second.lock();
    return isElementInScope(node) && Selector::matchesSimple(node, subject) ? node : nullptr;
}

// The class index entry of the first class, the tag kept to the compound's.
// Returns nullopt when the index gave no live element in scope at all.
template<typename Visit>
std::optional<bool> visitByClass(const HtmlNode& document, const SimpleSelector& subject, Visit& visit)
{
    const auto entries = document.getClassIndex().find(subject.classes.front());
    if (entries == document.getClassIndex().end())
        return std::nullopt;
    const bool anyTag = subject.tag.empty() || subject.tag == "*";
    bool found = false;
    for (const HtmlNodeWeakPtr& entry : entries->second) {
        const HtmlNodePtr node = entry.lock();
        if (!isElementInScope(node))
            continue;
        // Counted before the tag test: for "p.note" where just div elements have the class,
        // nothing is visited but the result is true, so the caller makes no needless walk.
        found = true;
        if ((anyTag || node->getTag() == subject.tag) && !visit(node))
            return false;
    }
    return found ? std::optional<bool>(true) : std::nullopt;
}

template<typename Visit>
std::optional<bool> visitByTag(const HtmlNode& document, const std::string& tag, Visit& visit)
{
    bool found = false;
    for (const HtmlNodePtr& node : document.getByTag(tag)) {
        if (!isElementInScope(node))
            continue;
        found = true;
        if (!visit(node))
            return false;
    }
    return found ? std::optional<bool>(true) : std::nullopt;
}

// Hands each candidate to visit, which returns false to stop; returns false
// when it stopped.
template<typename Visit>
bool forEachCandidate(const HtmlNodePtr& root, const Selector& selector, Visit&& visit)
{
    if (selector.steps.empty())
        return true;
    const SimpleSelector& subject = selector.steps.front().simple;
    const HtmlNodePtr document = root->documentRoot();
    const auto& pseudos = subject.pseudos;
    // These pseudo-classes also want text nodes, which the index lookups reject as non-elements,
    // so they must be handled before the id, class and tag shortcuts.
    if (std::any_of(pseudos.begin(), pseudos.end(),
                    [](const std::string& p) { return p == "nodes" || p == "node-all" || p == "all-node"; }))
        return walkCandidates(root, true, visit);
    if (!subject.id.empty()) {
        if (const HtmlNodePtr node = indexedById(*document, subject))
            return visit(node);
        return walkCandidates(root, false, visit);
    }
    if (!subject.classes.empty()) {
        if (const std::optional<bool> done = visitByClass(*document, subject, visit))
            return *done;
    }
    if (!subject.tag.empty() && subject.tag != "*") {
        if (const std::optional<bool> done = visitByTag(*document, subject.tag, visit))
            return *done;
    }
    return walkCandidates(root, false, visit);
}

} // namespace

// Opens no QueryScope of its own: index candidates are limited to whatever scope is in force, and
// none is tested with matchFrom.
void seedCandidates(const HtmlNodePtr& root, const Selector& selector, std::vector<HtmlNodePtr>& out)
{
    forEachCandidate(root, selector, [&out](const HtmlNodePtr& node) {
        out.push_back(node);
        return true;
    });
}

HtmlNodePtr querySelector(const HtmlNodePtr& root, const std::string& text)
{
    const std::vector<std::string> items = Selector::splitSelectorList(text);
    if (items.empty())
        return nullptr;
    // Must outlive the loop below, since the candidate filters and the root test read
    // queryScope().
    const QueryScope scope(root.get());
    HtmlNodePtr match;
    for (const std::string& item : items) {
        const Selector& selector = getOrParseSelector(item);
        forEachCandidate(root, selector, [&](const HtmlNodePtr& node) {
            // The walk offers root too, and a query never returns it; true here means keep
            // looking.
            if (node.get() == queryScope() || !matchFrom(node, selector, 0))
                return true;
            match = node;
            return false;
        });
        // List order decides, not document order: for "b, i" a later b wins over an earlier i.
        if (match)
            break;
    }
    return match;
}

std::vector<HtmlNodePtr> querySelectorAll(const HtmlNodePtr& root, const std::string& text)
{
    const std::vector<std::string> items = Selector::splitSelectorList(text);
    std::vector<HtmlNodePtr> result;
    if (items.empty())
        return result;
    const QueryScope scope(root.get());
    std::unordered_set<const HtmlNode*> seen;
    for (const std::string& item : items) {
        const Selector& selector = getOrParseSelector(item);
        forEachCandidate(root, selector, [&](const HtmlNodePtr& node) {
            // Inserting comes last, so only matches are remembered; a node matching both items of
            // "p, .note" is kept once, in the group of p.
            if (node.get() != queryScope() && matchFrom(node, selector, 0) && seen.insert(node.get()).second)
                result.push_back(node);
            return true;
        });
    }
    return result;
}

HtmlNodePtr HtmlNode::querySelector(const std::string& text)
{
    // The leading :: picks the free function, which this member's name would hide;
    // shared_from_this needs the node to be owned by a shared pointer already.
    return ::querySelector(shared_from_this(), text);
}

std::vector<HtmlNodePtr> HtmlNode::querySelectorAll(const std::string& text)
{
    return ::querySelectorAll(shared_from_this(), text);
}

UIWidgetPtr HtmlNode::querySelectorWidget(const std::string& text)
{
    const HtmlNodePtr match = querySelector(text);
    // Null also when the first match has no widget; later matches are not tried.
    return match ? match->getWidget() : nullptr;
}

std::vector<UIWidgetPtr> HtmlNode::querySelectorAllWidgets(const std::string& text)
{
    const std::vector<HtmlNodePtr> matches = querySelectorAll(text);
    std::vector<UIWidgetPtr> widgets;
    widgets.reserve(matches.size());
    for (const HtmlNodePtr& match : matches) {
        // Nodes without a widget drop out, so positions need not line up with those of
        // querySelectorAll.
        if (match->getWidget())
            widgets.push_back(match->getWidget());
    }
    return widgets;
}
