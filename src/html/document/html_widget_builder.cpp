/*
 * Builds the widget tree by walking the node tree depth first. Each node passes checkSpecialCase,
 * gets a widget in the style its tag leads to, is linked to that widget, and then has its children
 * built beneath it. The link has to come before the children, because checkSpecialCase finds a
 * child's parent node through the parent widget. The declaration splitter at the end stands apart
 * from this walk and only fills a map.
 */
#include "html/document/html_widget_builder.h"

#include <cstddef>

#include "core/stdext/string.h"
#include "script/lua_interface.h"
#include "script/lua_object_templates.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace html {

namespace {

constexpr std::string_view kFallbackStyle = "UIHTML";

// The widget style an element's tag asks for; a text node asks for its own
// empty tag and so gets the fallback.
std::string requestedStyle(const HtmlNode& node)
{
    const std::string& tag = node.getTag();
    if (!node.isElement())
        return tag;
    if (tag == "select")
        return "HtmlComboBox";
    if (tag == "hr")
        return "HorizontalSeparator";
    if (tag == "input") {
        // Any type other than these two, "password" for instance, becomes a text edit.
        const std::string type = node.getAttr("type");
        return type == "checkbox" || type == "radio" ? "HtmlCheckBox" : "TextEdit";
    }
    if (tag == "textarea")
        return "MultilineTextEdit";
    if (tag == "table")
        return std::string(kFallbackStyle);
    return tag;
}

std::string styleNameFor(const HtmlNode& node)
{
    // An empty answer from the style lookup turns into the fallback, so createWidget is handed a
    // name that is not empty.
    std::string name = g_ui.getStyleName(requestedStyle(node));
    return name.empty() ? std::string(kFallbackStyle) : name;
}

void linkWidget(const UIWidgetPtr& widget, const HtmlNodePtr& node, uint32_t htmlId)
{
    // The node becomes an owner of the widget, and setHtmlNode gives the way back that htmlNodeOf
    // follows when the children are built.
    node->setWidget(widget);
    widget->setHtmlNode(node);
    widget->setHtmlRootId(htmlId);
    widget->ensureUniqueId();
    // Inline runs start at the top left, as text does in a page.
    widget->setTextAlign(Fw::AlignTopLeft);
    if (node->getType() == HtmlNodeType::Text) {
        widget->setFocusable(false);
        widget->setPhantom(true);
    }
    // The scripts resolve the expression as they resolve "*text".
    if (node->isInterpolation())
        node->setAttr("*text", node->getText());
}

HtmlNode* htmlNodeOf(const UIWidgetPtr& widget)
{
    // The cast is unchecked and relies on a widget's node being an HtmlNode. Null means the widget
    // is missing or was not built from HTML.
    return widget ? static_cast<HtmlNode*>(widget->getHtmlNode().get()) : nullptr;
}

} // namespace

UIWidgetPtr createWidgetFromNode(const HtmlNodePtr& node, const UIWidgetPtr& parent, uint32_t htmlId,
                                 const std::string& moduleName, std::vector<UIWidgetPtr>& widgets)
{
    if (!checkSpecialCase(node, parent, moduleName))
        return nullptr;
    if (node->getType() == HtmlNodeType::Comment || node->getType() == HtmlNodeType::Declaration)
        return nullptr;

    const UIWidgetPtr widget = g_ui.createWidget(styleNameFor(*node), parent);
    // Without a widget there is no parent for the children, so the whole subtree is dropped.
    if (!widget)
        return nullptr;
    widgets.push_back(widget);
    linkWidget(widget, node, htmlId);

    // A copy: a script hook may change the child list while it is walked.
    const std::vector<HtmlNodePtr> children = node->getChildren();
    for (const HtmlNodePtr& child : children)
        createWidgetFromNode(child, widget, htmlId, moduleName, widgets);
    return widget;
}

bool checkSpecialCase(const HtmlNodePtr& node, const UIWidgetPtr& parent, const std::string& moduleName)
{
    const HtmlNode* parentNode = htmlNodeOf(parent);
    if (!parentNode)
        return true;

    // Loops are tested before options, so an option that carries "*for" goes to __childFor and not
    // to addOptionFromHtml.
    if (const std::string each = node->getAttr("*for"); !each.empty()) {
        const std::string finished = node->getAttr("*for-finished");
        // Both attributes leave the node before outerHTML is taken; otherwise the markup given to
        // the scripts would still carry "*for" and name itself a template again.
        node->removeAttr("*for");
        node->removeAttr("*for-finished");
        // Counts the widgets present at this moment: under a parent that began empty, a template
        // after two built siblings passes 2.
        const auto count = uint64_t(parent->getChildCount());
        parent->callLuaField("__childFor", moduleName, each, node->outerHTML(), count, finished);
        return false;
    }
    if (parentNode->getTag() == "select") {
        parent->callLuaField("addOptionFromHtml", node->textContent(), node->getAttr("value"));
        return false;
    }
    return true;
}

void parseAttrPropList(std::string_view text, std::map<std::string, std::string>& out)
{
    for (std::string piece : stdext::split(text, ";")) {
        const size_t colon = piece.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = piece.substr(0, colon);
        std::string value = piece.substr(colon + 1);
        stdext::trim(name);
        stdext::trim(value);
        // Tested after trimming, so a value of blanks counts as missing. From "color : red;;top: "
        // only "color" with "red" is stored.
        if (name.empty() || value.empty())
            continue;
        out[std::move(name)] = std::move(value);
    }
}

} // namespace html
