#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/app/logger.h"
#include "core/cvml/cvml_document.h"
#include "core/cvml/cvml_parser.h"
#include "core/cvml/cvml_syntax.h"

namespace {

struct AliasOutcome
{
    // The value is a reference ("$name").
    bool handled = false;
    // Empty when the reference is undefined or circular.
    std::optional<std::string> text;
};

// Trimmed, and without one pair of surrounding quotes; escapes stay.
std::string normalizeValue(std::string_view text)
{
    text = cvml::trimmed(text);
    if (text.size() >= 2 && text.front() == text.back() && (text.front() == '"' || text.front() == '\''))
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// The name a "$name" or "$&name" text refers to.
std::string_view referencedName(std::string_view afterDollar)
{
    if (afterDollar.starts_with('&'))
        afterDollar.remove_prefix(1);
    return cvml::trimmed(afterDollar);
}

// Follows the chain of references from the name; the visited names guard
// against circles.
std::optional<std::string> resolveAliasName(const std::string& name, const CVMLVariableMap& variables,
                                            std::vector<std::string>& visited)
{
    if (name.empty()) {
        g_logger.error("Undefined CVML variable: {}", name);
        return std::nullopt;
    }
    if (std::find(visited.begin(), visited.end(), name) != visited.end()) {
        g_logger.error("Circular CVML variable reference: {}", name);
        return std::nullopt;
    }
    const auto found = variables.find(name);
    if (found == variables.end()) {
        g_logger.error("Undefined CVML variable: {}", name);
        return std::nullopt;
    }

    std::string value = normalizeValue(found->second);
    if (!value.starts_with('$'))
        return value;
    visited.push_back(name);
    auto result = resolveAliasName(std::string(referencedName(std::string_view(value).substr(1))), variables, visited);
    visited.pop_back();
    return result;
}

AliasOutcome resolveAliasValue(std::string_view value, const CVMLVariableMap& variables)
{
    value = cvml::trimmed(value);
    if (!value.starts_with('$'))
        return {};
    const std::string name(referencedName(value.substr(1)));
    if (name.empty())
        return {};
    if (!variables.contains(name)) {
        g_logger.error("Undefined CVML variable: {}", name);
        return {true, std::nullopt};
    }
    std::vector<std::string> visited;
    return {true, resolveAliasName(name, variables, visited)};
}

// Cheap test before any copy: most values are no reference.
bool mayBeReference(const std::string& value)
{
    for (const char c : value) {
        if (!stdext::is_space(c))
            return c == '$';
    }
    return false;
}

bool isDefinition(const CVMLNode& node)
{
    return !node.isNull() && node.tag().starts_with('&');
}

// Definitions are unique, as they read back. The parser keeps same-tag
// entries side by side only while none of them is unique, so a definition
// written twice without a separator ("&a" on two lines) arrives here twice.
// It then means what a repeated key means when read: the later entry takes
// the earlier one's place and the earlier one goes, so that the tree, the
// variables and the emitted text agree.
void keepLastDefinitions(CVMLNodeList& children)
{
    bool repeatable = false;
    for (const auto& child : children) {
        if (isDefinition(*child)) {
            repeatable = repeatable || !child->isUnique();
            child->setUnique(true);
        }
    }
    if (!repeatable)
        return;

    CVMLNodeList kept;
    kept.reserve(children.size());
    // The keys view tags of nodes that the old list holds until the end.
    std::unordered_map<std::string_view, size_t> places;
    for (const auto& child : children) {
        if (child->tag().starts_with('&')) {
            const auto [place, added] = places.try_emplace(child->tag(), kept.size());
            if (!added) {
                kept[place->second] = child;
                continue;
            }
        }
        kept.push_back(child);
    }
    children.swap(kept);
}

} // namespace

void CVMLParser::resolveVariables(const CVMLNodePtr& node, const CVMLVariableMap& variables)
{
    resolveVariablesRecursive(*node, variables, nullptr);
}

void CVMLParser::resolveVariablesRecursive(CVMLNode& node, const CVMLVariableMap& variables, CVMLDocument* document)
{
    // Copied only for nodes that define something; the others pass the map on.
    std::optional<CVMLVariableMap> ownVariables;
    const CVMLVariableMap* inForce = &variables;

    keepLastDefinitions(node.m_children);
    for (const auto& child : node.m_children) {
        if (!isDefinition(*child))
            continue;
        const std::string name(cvml::trimmed(std::string_view(child->m_tag).substr(1)));
        if (name.empty()) {
            g_logger.error("Malformed CVML variable: {}", child->m_tag);
            continue;
        }

        std::string text = normalizeValue(child->m_value);
        AliasOutcome outcome = resolveAliasValue(text, *inForce);
        if (outcome.text)
            text = std::move(*outcome.text);
        const bool unresolved = outcome.handled && !outcome.text;

        if (!ownVariables) {
            ownVariables = *inForce;
            inForce = &*ownVariables;
        }
        (*ownVariables)[name] = text;

        if (document && !unresolved) {
            auto& aliases = document->globalAliases();
            if (aliases.contains(name))
                g_logger.warning("Overriding global CVML variable: {}", name);
            aliases[name] = std::move(text);
        }
    }

    for (const auto& child : node.m_children) {
        if (child->m_null)
            continue;
        if (!isDefinition(*child) && mayBeReference(child->m_value)) {
            AliasOutcome outcome = resolveAliasValue(child->m_value, *inForce);
            if (outcome.text)
                child->m_value = normalizeValue(*outcome.text);
        }
        resolveVariablesRecursive(*child, *inForce, nullptr);
    }
}
