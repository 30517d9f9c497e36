#pragma once

// A parsed document whose nodes each carry a widget in HTML mode, parented
// as the nodes are, under a plain root widget with an anchor layout. A
// widget's id is its element's "id" (else its tag); a text node's is "text
// of " and its parent's. The HTML layout is installed while a tree lives.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "core/app/event_dispatcher.h"
#include "core/cvml/cvml_node.h"
#include "html/css/styled_document.h"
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

    // Style keys as a style file gives them.
    void style(const std::string& id, std::initializer_list<std::pair<const char*, const char*>> keys) const
    {
        const auto node = CVMLNode::create("style");
        for (const auto& [key, value] : keys)
            node->addChild(CVMLNode::create(key, value));
        (*this)[id].parseBaseStyle(node);
    }

    // The widget's anchors in its parent's layout, as "L>parent.L T>a.B":
    // the anchored edge, the hook and its edge.
    std::string anchors(const std::string& id) const
    {
        UIWidget& w = (*this)[id];
        const UIAnchorLayoutPtr layout = w.getAnchoredLayout();
        const UIAnchorGroupPtr group = layout ? layout->getAnchorsGroup(w.static_self_cast<UIWidget>()) : nullptr;
        std::string out;
        for (const UIAnchorPtr& a : group ? group->getAnchors() : UIAnchorList{}) {
            if (a->getHookedEdge() == Fw::AnchorNone)
                continue;
            out += std::string(out.empty() ? "" : " ") + edge(a->getAnchoredEdge()) + ">" + a->getHookedWidgetId() +
                   "." + edge(a->getHookedEdge());
        }
        return out;
    }

private:
    static constexpr int kRootSide = 1000;

    static char edge(Fw::AnchorEdge e)
    {
        constexpr const char* kLetters = "-TBLRVH";
        return e <= Fw::AnchorHorizontalCenter ? kLetters[e] : '?';
    }

    static void giveWidgets(const HtmlNodePtr& node, const UIWidgetPtr& parent, const std::string& parentId)
    {
        // Adding a widget whose node is set would move the node to the end
        // of its parent's children: the node follows once the widget is in.
        for (const HtmlNodePtr& child : node->getChildren()) {
            const std::string id = testWidgetId(*child, parentId);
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
