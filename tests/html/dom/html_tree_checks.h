#pragma once

// What the HTML tests and the parser's fuzz target check of a node tree: the
// links, the document's tag index and the cached positions agree with the
// children lists, and a compact dump of tags, attributes (in their order)
// and texts.

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "html/dom/html_node.h"

namespace htmltest {

// Every node below top (top included) with its depth, pre-order. Stops
// descending at maxNodes so that a cyclic tree is reported, not walked forever.
inline std::vector<std::pair<HtmlNodePtr, size_t>> nodesOf(const HtmlNodePtr& top, size_t maxNodes = 1 << 22)
{
    std::vector<std::pair<HtmlNodePtr, size_t>> nodes;
    std::vector<std::pair<HtmlNodePtr, size_t>> stack{{top, 0}};
    while (!stack.empty() && nodes.size() < maxNodes) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        nodes.emplace_back(node, depth);
        const auto& children = node->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.emplace_back(*it, depth + 1);
    }
    return nodes;
}

inline size_t depthOf(const HtmlNodePtr& top)
{
    size_t depth = 0;
    for (const auto& [node, at] : nodesOf(top))
        depth = std::max(depth, at);
    return depth;
}

inline std::string linkFaults(const HtmlNode& parent)
{
    const auto& children = parent.getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        const HtmlNode& child = *children[i];
        const std::string where = "child " + std::to_string(i) + " of <" + parent.getTag() + ">";
        if (child.getParent().get() != &parent)
            return where + " names another parent";
        if (child.getPrevSibling() != (i > 0 ? children[i - 1] : nullptr))
            return where + " has a wrong previous sibling";
        if (child.getNextSibling() != (i + 1 < children.size() ? children[i + 1] : nullptr))
            return where + " has a wrong next sibling";
    }
    return {};
}

// The positions as they are now, counted the slow way.
inline std::pair<int32_t, int32_t> positionsOf(const HtmlNode& node)
{
    const HtmlNodePtr parent = node.getParent();
    if (!parent)
        return {0, 0};
    int32_t elements = 0;
    int32_t sameTag = 0;
    for (const HtmlNodePtr& sibling : parent->getChildren()) {
        elements += sibling->isElement() ? 1 : 0;
        sameTag += sibling->isElement() && sibling->getTag() == node.getTag() ? 1 : 0;
        if (sibling.get() == &node)
            break;
    }
    return {elements, sameTag};
}

inline std::string cacheFaults(const HtmlNode& node)
{
    const auto [elements, sameTag] = positionsOf(node);
    const int32_t cachedElement = node.getCachedElementIndex();
    const int32_t cachedType = node.getCachedTypeIndex();
    if (cachedElement != -1 && cachedElement != elements)
        return "<" + node.getTag() + "> caches element position " + std::to_string(cachedElement) + " at " +
               std::to_string(elements);
    if (cachedType != -1 && cachedType != sameTag)
        return "<" + node.getTag() + "> caches type position " + std::to_string(cachedType) + " at " +
               std::to_string(sameTag);
    return {};
}

inline bool listedUnderTag(const HtmlNode& document, const HtmlNodePtr& element)
{
    std::string key = element->getTag();
    for (char& c : key)
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    const auto entries = document.getTagIndex().find(key);
    if (entries == document.getTagIndex().end())
        return false;
    return std::any_of(entries->second.begin(), entries->second.end(),
                       [&element](const HtmlNodeWeakPtr& entry) { return entry.lock() == element; });
}

// Empty when the tree below top holds together. With indexed, every element
// below top is also required in top's tag index (true of a document that
// was parsed, cloned, or built only by attaching into it).
inline std::string treeFaults(const HtmlNodePtr& top, bool indexed)
{
    if (top->getParent())
        return "the top node has a parent";
    const auto nodes = nodesOf(top);
    for (const auto& [node, depth] : nodes) {
        if (std::string fault = linkFaults(*node); !fault.empty())
            return fault;
        if (std::string fault = cacheFaults(*node); !fault.empty())
            return fault;
        if (indexed && node != top && node->isElement() && !node->getTag().empty() && node->getTag() != "root" &&
            !listedUnderTag(*top, node))
            return "<" + node->getTag() + "> is missing from the tag index";
    }
    return {};
}

inline std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

// tag[name=value]...{own text}(children), texts quoted, interpolations in
// braces, comments and declarations as written.
inline std::string dump(const HtmlNode& node)
{
    std::string out;
    switch (node.getType()) {
        case HtmlNodeType::Text:
            return node.isInterpolation() ? "{{" + node.getText() + "}}" : quoted(node.getText());
        case HtmlNodeType::Comment:
            return "<!--" + node.getText() + "-->";
        case HtmlNodeType::Declaration:
            return "<!" + node.getText() + ">";
        case HtmlNodeType::Element:
            break;
    }
    out = node.getTag();
    for (const auto& [name, value] : node.getAttributes())
        out += "[" + name + (value.empty() ? "" : "=" + value) + "]";
    if (!node.getText().empty())
        out += "{" + node.getText() + "}";
    if (!node.getChildren().empty()) {
        out += "(";
        for (size_t i = 0; i < node.getChildren().size(); ++i)
            out += (i ? " " : "") + dump(*node.getChildren()[i]);
        out += ")";
    }
    return out;
}

// The top-level nodes of a parsed document, without the root around them.
inline std::string dumpChildren(const HtmlNode& root)
{
    std::string out;
    for (size_t i = 0; i < root.getChildren().size(); ++i)
        out += (i ? " " : "") + dump(*root.getChildren()[i]);
    return out;
}

} // namespace htmltest
