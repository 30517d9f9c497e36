#include "html/css/cascade.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/app/logger.h"
#include "core/stdext/string.h"
#include "html/css/html_query.h"
#include "html/css/selector_matching.h"
#include "html/dom/html_node.h"
#include "ui/ui_widget.h"

namespace css {
namespace {

constexpr std::string_view kPlainGroup = "styles";

// Built on first use; the views point at literals, so a lookup allocates nothing.
const std::unordered_set<std::string_view>& inheritableNames()
{
    static const std::unordered_set<std::string_view> s_names = {
        "color",          "cursor",       "direction",   "font",           "font-family",  "font-scale", "font-size",
        "font-style",     "font-variant", "font-weight", "letter-spacing", "line-height",  "text-align", "text-indent",
        "text-transform", "unicode-bidi", "white-space", "word-spacing",   "writing-mode", "hyphens",    "text-lang",
    };
    return s_names;
}

// Whether a declaration of the given rank replaces the group's current value:
// an important value of an own rule is final, universal and inherited values
// are weak, and a universal rule only overrides its own rank or a weaker
// value with an important declaration.
bool replaces(const StyleValue* current, bool important, bool universal)
{
    if (!current)
        return true;
    if (!universal)
        return !current->important || (current->universal && important);
    if (current->universal)
        return !current->important || important;
    return important && !current->important;
}

std::string stateGroupKey(const PseudoInfo& pseudo)
{
    return (pseudo.negated ? "$!" : "$") + pseudo.name;
}

// The parsed pieces of each selector of a rule's list, cut as the query cuts
// the joined list, so a node the query found matches at least one of them.
class RuleSelectors
{
public:
    explicit RuleSelectors(const Rule& rule) : m_rule(rule)
    {
        for (const std::string& selector : rule.selectors) {
            std::vector<const Selector*> pieces;
            for (const std::string& piece : Selector::splitSelectorList(selector))
                pieces.push_back(&getOrParseSelector(piece));
            m_pieces.push_back(std::move(pieces));
        }
    }

    // The groups the rule writes on node: those of the event pseudo-classes
    // of each selector that matches it, "styles" for a matching selector
    // without any; each once, in the order they come.
    std::vector<std::string> groupsFor(const HtmlNodePtr& root, const HtmlNodePtr& node) const
    {
        const QueryScope scope(root.get());
        std::vector<std::string> groups;
        const auto add = [&groups](std::string key) {
            if (std::find(groups.begin(), groups.end(), key) == groups.end())
                groups.push_back(std::move(key));
        };
        for (size_t index = 0; index < m_pieces.size(); ++index) {
            // A lone selector matched already, or the query would not have found the node.
            if (m_pieces.size() > 1 && !matchesAny(node, m_pieces[index]))
                continue;
            const bool hasPseudos = index < m_rule.pseudos.size() && !m_rule.pseudos[index].empty();
            if (!hasPseudos) {
                add(std::string(kPlainGroup));
                continue;
            }
            for (const PseudoInfo& pseudo : m_rule.pseudos[index])
                add(stateGroupKey(pseudo));
        }
        return groups;
    }

private:
    static bool matchesAny(const HtmlNodePtr& node, const std::vector<const Selector*>& pieces)
    {
        return std::any_of(pieces.begin(), pieces.end(),
                           [&node](const Selector* piece) { return matchFrom(node, *piece, 0); });
    }

    const Rule& m_rule;
    std::vector<std::vector<const Selector*>> m_pieces;
};

void writeDeclarations(HtmlNode& node, const std::string& group, const Rule& rule, bool universal)
{
    auto& values = node.getStyles()[group];
    for (const Declaration& declaration : rule.declarations) {
        const auto current = values.find(declaration.property);
        if (!replaces(current == values.end() ? nullptr : &current->second, declaration.important, universal))
            continue;
        values[declaration.property] = StyleValue{declaration.value, {}, declaration.important, universal};
        if (!universal && isInheritable(declaration.property))
            setChildrenStyles(node.getWidget()->getHtmlId(), &node, group, declaration.property, declaration.value);
    }
}

void applyRule(const HtmlNodePtr& root, std::string_view fileName, const Rule& rule, bool checkRuleExist)
{
    const std::string selector = stdext::join(rule.selectors, ",");
    const bool universal = selector == "*";
    const std::vector<HtmlNodePtr> nodes = querySelectorAll(root, selector);
    if (nodes.empty()) {
        if (checkRuleExist)
            g_logger.warning("[{}][style] selector({}) no element was found.", fileName, selector);
        return;
    }
    const RuleSelectors selectors(rule);
    for (const HtmlNodePtr& node : nodes) {
        if (!node->getWidget() || node->isProcessed())
            continue;
        for (const std::string& group : selectors.groupsFor(root, node))
            writeDeclarations(*node, group, rule, universal);
    }
}

} // namespace

bool isStrongValue(const StyleValue& value)
{
    return value.important || (!value.universal && value.inheritedFrom.empty());
}

const StyleValue* findStyleValue(const HtmlNode& node, const std::string& group, const std::string& property)
{
    const auto values = node.getStyles().find(group);
    if (values == node.getStyles().end())
        return nullptr;
    const auto value = values->second.find(property);
    return value == values->second.end() ? nullptr : &value->second;
}

bool isInheritable(std::string_view name)
{
    if (!name.empty() && name.front() == '*')
        name.remove_prefix(1);
    return inheritableNames().contains(name);
}

void applyStyleSheet(HtmlNode* root, std::string_view fileName, const StyleSheet& sheet, bool checkRuleExist)
{
    if (!root)
        return;
    const HtmlNodePtr owner = root->shared_from_this();
    for (const Rule& rule : sheet.rules)
        applyRule(owner, fileName, rule, checkRuleExist);
}

void setChildrenStyles(std::string_view fromId, HtmlNode* node, const std::string& group, const std::string& property,
                       const std::string& value)
{
    if (!node)
        return;
    // A walk with its own stack: trees built by attaching have no depth bound.
    std::vector<HtmlNode*> pending{node};
    while (!pending.empty()) {
        HtmlNode* current = pending.back();
        pending.pop_back();
        if (current->isElement())
            current->getPropagatedStyles()[group][property] = value;
        for (const HtmlNodePtr& child : current->getChildren()) {
            // A child's own or important value stays, and shields its subtree.
            auto& values = child->getStyles()[group];
            if (const auto own = values.find(property); own != values.end() && isStrongValue(own->second))
                continue;
            values[property] = StyleValue{value, std::string(fromId), false, false};
            pending.push_back(child.get());
        }
    }
}

} // namespace css
