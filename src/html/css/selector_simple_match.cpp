// One compound against one node: type, tag, id, classes, attribute
// conditions and the pseudo-classes, each pseudo-class a row of a table.
// Names are compared exactly; a pseudo-class the table does not hold (or a
// functional one without its ")") holds for every element. Selector lists
// inside pseudo-classes nest at most kMaxListNesting deep: each level is one
// more call on this thread's stack, and a deeper one holds for no element.

#include <algorithm>
#include <string_view>

#include "html/css/selector.h"
#include "html/css/selector_matching.h"
#include "html/dom/html_bytes.h"

namespace {

using Node = HtmlNodePtr;

// Names that let a compound match text nodes as well as elements; matchesSimple looks for them
// before it turns other nodes away.
bool isNodeWidening(const std::string& pseudo)
{
    return pseudo == "nodes" || pseudo == "node-all" || pseudo == "all-node";
}

// Pseudo-classes do not count as conditions here.
bool hasNoConditions(const SimpleSelector& simple)
{
    return (simple.tag.empty() || simple.tag == "*") && simple.id.empty() && simple.classes.empty() &&
           simple.attrs.empty();
}

// Compares whole words: "a bc" includes "bc" but not "b". Runs of white space give no word, so an
// empty word is never found.
bool includesWord(std::string_view value, std::string_view word)
{
    size_t at = 0;
    while (at < value.size()) {
        while (at < value.size() && htmlbytes::isSelectorSpace(value[at]))
            ++at;
        const size_t start = at;
        while (at < value.size() && !htmlbytes::isSelectorSpace(value[at]))
            ++at;
        if (at > start && value.substr(start, at - start) == word)
            return true;
    }
    return false;
}

bool matchesAttr(const HtmlNode& node, const AttrSelector& attr)
{
    if (attr.op == AttrOp::Exists)
        return node.hasAttr(attr.name);
    const std::string v = node.getAttr(attr.name);
    const std::string& w = attr.value;
    switch (attr.op) {
        case AttrOp::Equals:
            return v == w;
        case AttrOp::Includes:
            return includesWord(v, w);
        case AttrOp::Prefix:
            return v.starts_with(w);
        case AttrOp::Suffix:
            return v.ends_with(w);
        case AttrOp::Substring:
            return v.find(w) != std::string::npos;
        case AttrOp::DashMatch:
            // "en" matches "en" and "en-US" but not "english". The size test comes first so that
            // the character after the prefix exists when it is read.
            return v == w || (v.size() > w.size() && v.starts_with(w) && v[w.size()] == '-');
        case AttrOp::Exists:
            break;
    }
    return false;
}

// The parent's element children, optionally only those of the node's tag.
std::vector<const HtmlNode*> elementSiblings(const HtmlNode& parent, const std::string* tag)
{
    // Bare pointers into the parent's child list, for use while the parent keeps those children.
    std::vector<const HtmlNode*> elements;
    for (const HtmlNodePtr& child : parent.getChildren()) {
        if (child->isElement() && (!tag || child->getTag() == *tag))
            elements.push_back(child.get());
    }
    return elements;
}

// first (or last) among the parent's element children (of the node's tag).
bool standsAtEnd(const Node& node, bool sameTag, bool first)
{
    const HtmlNodePtr parent = node->getParent();
    if (!parent)
        return false;
    const auto elements = elementSiblings(*parent, sameTag ? &node->getTag() : nullptr);
    // front and back need a list that is not empty, hence the first test.
    return !elements.empty() && (first ? elements.front() : elements.back()) == node.get();
}

// The node is in the list itself, so a count of 1 means that no other sibling shares its tag. A
// node without a parent does not hold.
bool onlyOfType(const Node& node)
{
    const HtmlNodePtr parent = node->getParent();
    return parent && elementSiblings(*parent, &node->getTag()).size() == 1;
}

// The 1-based position among the element siblings (of the node's tag),
// counted from the last with fromLast; 1 without a parent.
int nthPosition(const Node& node, bool sameTag, bool fromLast)
{
    const HtmlNodePtr parent = node->getParent();
    if (!parent)
        return 1;
    const int position = sameTag ? node->indexAmongType() : node->indexAmongElements();
    if (!fromLast)
        return position;
    const auto count = int(elementSiblings(*parent, sameTag ? &node->getTag() : nullptr).size());
    // Second of five siblings gives 5 - 2 + 1 = 4, the fourth from the last.
    return count - position + 1;
}

// The comparison is exact: "TRUE" or an empty value does not count as true.
bool attrIsTrue(const HtmlNode& node, std::string_view name)
{
    const std::string value = node.getAttr(name);
    return value == "true" || value == "1";
}

// The plain attribute counts by its presence, whatever its value, while the aria one is judged by
// its value.
bool isDisabled(const Node& node)
{
    return node->hasAttr("disabled") || attrIsTrue(*node, "aria-disabled");
}

// Depth first over the element descendants, the last child first.
template<typename Test>
bool anyElementDescendant(const Node& node, Test&& test)
{
    bool found = false;
    // A stack of its own instead of recursion, so a deep tree does not use up the thread's call
    // stack. The node itself is never put on it, so the test sees descendants only.
    std::vector<HtmlNodePtr> stack;
    for (const HtmlNodePtr& child : node->getChildren()) {
        if (child->isElement())
            stack.push_back(child);
    }
    while (!stack.empty() && !found) {
        HtmlNodePtr at = std::move(stack.back());
        stack.pop_back();
        found = test(at);
        for (const HtmlNodePtr& child : at->getChildren()) {
            if (child->isElement())
                stack.push_back(child);
        }
    }
    return found;
}

// The items of a pseudo-class's selector list that have steps.
std::vector<const Selector*> listItems(std::string_view list)
{
    // The pointers lead into the selector cache, whose entries are never evicted, so they stay
    // valid after this call. Blank pieces parse to no steps and are left out, which lets callers
    // read steps[0] without a check.
    std::vector<const Selector*> items;
    for (const std::string& piece : Selector::splitSelectorList(std::string(list))) {
        const Selector& item = getOrParseSelector(piece);
        if (!item.steps.empty())
            items.push_back(&item);
    }
    return items;
}

// Only the subject compound of each item is tested.
bool anySubjectMatches(const Node& node, std::string_view list)
{
    // ":is(.a .b)" tests the same as ":is(.b)", because step 0 is the rightmost compound. With no
    // items any_of gives false, so ":is()" fails while ":not()" holds.
    const auto items = listItems(list);
    return std::any_of(items.begin(), items.end(),
                       [&node](const Selector* item) { return Selector::matchesSimple(node, item->steps[0].simple); });
}

bool hasMatchingDescendant(const Node& node, std::string_view list)
{
    const auto items = listItems(list);
    // Without items nothing could match, so the walk over the subtree is spared.
    if (items.empty())
        return false;
    // Here the whole item is matched from its subject outwards, combinators included, with each
    // descendant tried as the subject.
    return anyElementDescendant(node, [&items](const HtmlNodePtr& descendant) {
        return std::any_of(items.begin(), items.end(),
                           [&descendant](const Selector* item) { return matchFrom(descendant, *item, 0); });
    });
}

struct NamedPseudo
{
    std::string_view name;
    bool (*holds)(const Node&);
};

// Names are compared whole, so the order of the rows does not matter. The first three hold for
// elements too, which lets a compound with one of them match both kinds of node.
const NamedPseudo kNamedPseudos[] = {
    {"nodes", [](const Node&) { return true; }},
    {"node-all", [](const Node&) { return true; }},
    {"all-node", [](const Node&) { return true; }},
    {"hover", [](const Node& n) { return n->isHovered(); }},
    {"focus", [](const Node& n) { return n->isFocused(); }},
    {"focus-visible", [](const Node& n) { return n->isFocused(); }},
    {"active", [](const Node& n) { return n->isActive(); }},
    {"focus-within",
     [](const Node& n) {
         // The node's own state is asked first, so the subtree is walked only when the node is not
         // focused.
         return n->isFocused() || anyElementDescendant(n, [](const HtmlNodePtr& d) { return d->isFocused(); });
     }},
    {"disabled", isDisabled},
    {"enabled", [](const Node& n) { return !isDisabled(n); }},
    {"checked", [](const Node& n) { return attrIsTrue(*n, "aria-checked") || n->hasAttr("checked"); }},
    {"root", [](const Node& n) { return !n->getParent(); }},
    {"scope", [](const Node& n) { return queryScope() && queryScope() == n.get(); }},
    {"first-child", [](const Node& n) { return standsAtEnd(n, false, true); }},
    {"last-child", [](const Node& n) { return n->isLastChild(); }},
    {"only-child", [](const Node& n) { return n->isOnlyChild(); }},
    {"only-of-type", onlyOfType},
    {"empty", [](const Node& n) { return n->isEmpty(); }},
    {"first-of-type", [](const Node& n) { return standsAtEnd(n, true, true); }},
    {"last-of-type", [](const Node& n) { return standsAtEnd(n, true, false); }},
};

// A pseudo-class with an argument, found by how its text begins.
struct FunctionalPseudo
{
    std::string_view prefix; // the name and "("
    bool (*holds)(const Node&, std::string_view argument);
};

// The "(" in each prefix keeps "nth-child(" from matching a longer name. In the nth rows the two
// flags are sameTag and then fromLast, so "nth-last-of-type(" passes true for both.
const FunctionalPseudo kFunctionalPseudos[] = {
    {"nth-child(",
     [](const Node& n, std::string_view f) {
         return Selector::matchesNth(nthPosition(n, false, false), std::string(f));
     }},
    {"nth-last-child(",
     [](const Node& n, std::string_view f) {
         return Selector::matchesNth(nthPosition(n, false, true), std::string(f));
     }},
    {"nth-of-type(",
     [](const Node& n, std::string_view f) {
         return Selector::matchesNth(nthPosition(n, true, false), std::string(f));
     }},
    {"nth-last-of-type(",
     [](const Node& n, std::string_view f) {
         return Selector::matchesNth(nthPosition(n, true, true), std::string(f));
     }},
    {"not(", [](const Node& n, std::string_view l) { return !anySubjectMatches(n, l); }},
    {"is(", anySubjectMatches},
    {"where(", anySubjectMatches},
    {"has(", hasMatchingDescendant},
};

constexpr int kMaxListNesting = 32;
// Kept per thread and not passed along, because the recursion runs back through matchesSimple and
// matchFrom, which take no depth.
thread_local int s_listNesting = 0;

// Counts one level for as long as it lives, so the count goes down again on every way out, an
// exception included.
struct ListNesting
{
    ListNesting() { ++s_listNesting; }
    ~ListNesting() { --s_listNesting; }
    ListNesting(const ListNesting&) = delete;
    ListNesting& operator=(const ListNesting&) = delete;
};

// Takes the text as the parser stored it, without the colon but with any argument, such as
// "not(.a)".
bool pseudoHolds(const Node& node, const std::string& pseudo)
{
    for (const NamedPseudo& row : kNamedPseudos) {
        if (pseudo == row.name)
            return row.holds(node);
    }
    for (const FunctionalPseudo& row : kFunctionalPseudos) {
        if (pseudo.starts_with(row.prefix) && pseudo.size() > row.prefix.size() && pseudo.ends_with(')')) {
            // Tested before the row runs, so a "not(" at this depth gives false as well and does
            // not turn a refusal into a match.
            if (s_listNesting >= kMaxListNesting)
                return false;
            // Needs its name: a nameless temporary would end with this statement, before the row
            // is called.
            const ListNesting nesting;
            // For "not(.a)" the prefix takes 4 of the 7 characters and the ")" one, leaving the 2
            // of ".a".
            return row.holds(node,
                             std::string_view(pseudo).substr(row.prefix.size(), pseudo.size() - row.prefix.size() - 1));
        }
    }
    return true;
}

} // namespace

bool Selector::matchesSimple(const HtmlNodePtr& node, const SimpleSelector& simple)
{
    if (!node)
        return false;
    // A text node passes for ":nodes" but not for "p:nodes" or ".x:nodes". An element falls
    // through to the usual tests, so its tag, id, classes and attributes still count.
    if (std::any_of(simple.pseudos.begin(), simple.pseudos.end(), isNodeWidening)) {
        if (node->getType() == HtmlNodeType::Text)
            return hasNoConditions(simple);
    }
    if (!node->isElement())
        return false;
    // The parser lowers the selector's tag, so the node's tag has to be in lower case to match.
    if (!simple.tag.empty() && simple.tag != "*" && simple.tag != node->getTag())
        return false;
    if (!simple.id.empty() && simple.id != node->getAttr("id"))
        return false;
    const auto& classes = node->getClasses();
    // Each wanted class must be present; their order and any further classes on the node play no
    // part.
    for (const std::string& wanted : simple.classes) {
        if (std::find(classes.begin(), classes.end(), wanted) == classes.end())
            return false;
    }
    for (const AttrSelector& attr : simple.attrs) {
        if (!matchesAttr(*node, attr))
            return false;
    }
    // Left to the end because a row may walk a subtree or match a nested list, which the cheaper
    // tests above often spare. Without pseudo-classes all_of gives true, so a bare "*" holds for
    // any element.
    return std::all_of(simple.pseudos.begin(), simple.pseudos.end(),
                       [&node](const std::string& pseudo) { return pseudoHolds(node, pseudo); });
}
