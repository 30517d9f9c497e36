#pragma once

// A parsed document whose nodes each carry a widget in HTML mode, parented
// as the nodes are, under a plain root widget with an anchor layout. A
// widget's id is its element's "id" (else its tag); a text node's is "text
// of " and its parent's. The HTML layout is installed while a tree lives.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/app/event_dispatcher.h"
#include "html/dom/html_node.h"
#include "html/dom/html_parser.h"
#include "html/layout/html_layout.h"
#include "ui/ui_widget.h"

namespace testsupport {

class FlowTree
{
public:
    explicit FlowTree(const std::string& html) : m_document(parseHtml(html))
    {
        html::layout::installHtmlLayout();
        m_root->setId("root");
        m_root->resize(kRootSide, kRootSide);
        giveWidgets(m_document, m_root, "");
    }
    ~FlowTree()
    {
        m_root->destroy();
        g_dispatcher.poll();
        html::layout::removeHtmlLayout();
    }
    FlowTree(const FlowTree&) = delete;
    FlowTree& operator=(const FlowTree&) = delete;

    UIWidget& operator[](const std::string& id) const
    {
        const UIWidgetPtr found = m_root->recursiveGetChildById(id);
        EXPECT_TRUE(found) << "no widget " << id;
        return found ? *found : *m_root;
    }
    HtmlNode& node(const std::string& id) const
    {
        return *std::dynamic_pointer_cast<HtmlNode>((*this)[id].getHtmlNode());
    }
    const UIWidgetPtr& root() const { return m_root; }

private:
    static constexpr int kRootSide = 1000;

    static void giveWidgets(const HtmlNodePtr& node, const UIWidgetPtr& parent, const std::string& parentId)
    {
        // Adding a widget whose node is set would move the node to the end
        // of its parent's children: the node follows once the widget is in.
        for (const HtmlNodePtr& child : node->getChildren()) {
            std::string id;
            if (child->isElement())
                id = child->hasAttr("id") ? child->getAttr("id") : child->getTag();
            else
                id = "text of " + parentId;
            auto widget = std::make_shared<UIWidget>();
            widget->setId(id);
            parent->addChild(widget);
            widget->setHtmlNode(child);
            child->setWidget(widget);
            if (child->getType() == HtmlNodeType::Text)
                widget->setText(child->getText());
            giveWidgets(child, widget, id);
        }
    }

    HtmlNodePtr m_document;
    UIWidgetPtr m_root = std::make_shared<UIWidget>();
};

} // namespace testsupport
