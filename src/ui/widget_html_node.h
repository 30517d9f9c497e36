#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class UIWidget;
class WidgetHtmlNode;
using WidgetHtmlNodePtr = std::shared_ptr<WidgetHtmlNode>;

// What the widget tree asks of the HTML element a widget stands for. Only
// widgets built from an HTML document hold one; every other widget has none,
// and the tree then skips these steps. The HTML layer implements it.
class WidgetHtmlNode
{
public:
    virtual ~WidgetHtmlNode() = default;

    virtual void append(const WidgetHtmlNodePtr& child) = 0;
    // Position counted from 0; beyond the children it appends.
    virtual void insert(const WidgetHtmlNodePtr& child, size_t position) = 0;
    virtual void prepend(const WidgetHtmlNodePtr& child) = 0;
    virtual void remove(const WidgetHtmlNodePtr& child) = 0;
    virtual void clear() = 0;
    // Detaches the node from its parent node and from the document.
    virtual void destroy() = 0;

    // The cascaded value of a CSS property of the element; "" when it has none.
    virtual std::string getStyle(std::string_view name) const = 0;
    // Keeps a value the widget was given in the element's group of styles,
    // replacing what the group held under that name.
    virtual void setStyle(std::string_view group, std::string_view name, std::string value) = 0;

    // The selector queries below the node, answered with the widgets of the
    // matching nodes: the first match's widget (null when it has none), and
    // the widgets of all matches in the query's order, skipping nodes
    // without one.
    virtual std::shared_ptr<UIWidget> querySelectorWidget(const std::string& selectors) = 0;
    virtual std::vector<std::shared_ptr<UIWidget>> querySelectorAllWidgets(const std::string& selectors) = 0;

    // The element's attribute of that name; "" when it has none.
    virtual std::string getAttr(std::string_view name) const = 0;
    // Whether this node's document gives the id to that node in its id index.
    virtual bool documentGivesIdTo(const std::string& id, const WidgetHtmlNode& node) const = 0;
    // Whether both nodes belong to one document tree.
    virtual bool sharesDocumentWith(const WidgetHtmlNode& other) const = 0;

    // Whether the first child is a "{{ }}" text interpolation.
    virtual bool startsWithInterpolation() const = 0;
    virtual std::string textContent() const = 0;
    // The markup of the node, with its descendants when asked.
    virtual std::string toString(bool withChildren) const = 0;
};
