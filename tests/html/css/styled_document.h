#pragma once

// A small parsed document whose elements and text nodes each carry a plain
// widget, as the document builder leaves them before the cascade runs. An
// element's html id is its "id" attribute (else its tag); a text node's is
// "text of " and its parent's.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/css/cascade.h"
#include "html/dom/html_parser.h"
#include "ui/ui_widget.h"

namespace testsupport {

// A cascaded value as short text: the value, "<origin" when inherited, "!"
// when important, "*" when universal; empty when the group has none.
inline std::string describeStyle(const HtmlNode& node, const std::string& group, const std::string& property)
{
    const auto values = node.getStyles().find(group);
    if (values == node.getStyles().end())
        return {};
    const auto found = values->second.find(property);
    if (found == values->second.end())
        return {};
    const StyleValue& value = found->second;
    std::string out = value.value;
    if (!value.inheritedFrom.empty())
        out += " <" + value.inheritedFrom;
    if (value.important)
        out += " !";
    if (value.universal)
        out += " *";
    return out;
}

// The widget id the test documents give a node: an element's "id" (else
// its tag), "text of " and the parent's id for a text node.
inline std::string testWidgetId(const HtmlNode& node, const std::string& parentId)
{
    if (!node.isElement())
        return "text of " + parentId;
    return node.hasAttr("id") ? node.getAttr("id") : node.getTag();
}

class StyledDocument
{
public:
    explicit StyledDocument(const std::string& html) : m_root(parseHtml(html)) { giveWidgets(m_root, ""); }

    const HtmlNodePtr& root() const { return m_root; }

    HtmlNode& element(const std::string& id) const
    {
        const HtmlNodePtr node = m_root->querySelector("#" + id);
        EXPECT_TRUE(node) << "no element #" << id;
        return node ? *node : *m_root;
    }

    // An element by id, or "text of " and an id for the element's first
    // child, a text node in these documents.
    HtmlNode& node(const std::string& name) const
    {
        const std::string_view kText = "text of ";
        if (!name.starts_with(kText))
            return element(name);
        return *element(name.substr(kText.size())).getChildren().at(0);
    }

    void applyCss(const std::string& text, bool checkRuleExist = false) const
    {
        const css::StyleSheet sheet{css::parse(text)};
        css::applyStyleSheet(m_root.get(), "test.css", sheet, checkRuleExist);
    }

    // Every node below the root, each before its children, in document order.
    std::vector<HtmlNode*> inOrder() const
    {
        std::vector<HtmlNode*> out;
        collect(*m_root, out);
        return out;
    }

private:
    static void giveWidgets(const HtmlNodePtr& node, const std::string& parentId)
    {
        for (const HtmlNodePtr& child : node->getChildren()) {
            const std::string id = testWidgetId(*child, parentId);
            auto widget = std::make_shared<UIWidget>();
            widget->setHtmlId(id);
            child->setWidget(widget);
            giveWidgets(child, id);
        }
    }

    static void collect(HtmlNode& node, std::vector<HtmlNode*>& out)
    {
        for (const HtmlNodePtr& child : node.getChildren()) {
            out.push_back(child.get());
            collect(*child, out);
        }
    }

    HtmlNodePtr m_root;
};

} // namespace testsupport
