#pragma once

// Widgets from HTML nodes, in the two passes of a document build. The first
// pass makes one widget per element and text node, with the style its tag
// asks for, except for "*for" templates and the options of a select, which
// the scripts take over. The second pass, after the stylesheets reached the
// nodes, hands each widget what its node carries: inline style, hints, text,
// cascaded styles, radio group and attributes.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/dom/html_node.h"

namespace html {

using RadioGroups = std::unordered_map<std::string, UIWidgetPtr>;

// Builds the widget of node and of its subtree under parent; every widget
// built goes to widgets in creation order (the node first, then its subtree
// depth first). Null when the node makes no widget.
UIWidgetPtr createWidgetFromNode(const HtmlNodePtr& node, const UIWidgetPtr& parent, uint32_t htmlId,
                                 const std::string& moduleName, std::vector<UIWidgetPtr>& widgets);

// False when the node is handed to the scripts instead of becoming a
// widget: a "*for" template or an option of a select, under a parent built
// from HTML.
bool checkSpecialCase(const HtmlNodePtr& node, const UIWidgetPtr& parent, const std::string& moduleName);

// The second pass for one widget; marks the node as styled.
void applyAttributesAndStyles(UIWidget* widget, HtmlNode* node, RadioGroups& radioGroups,
                              const std::string& moduleName);

// "name: value; name: value" into out (later names replace earlier ones).
// Each piece is split at its first colon only, so a value may hold colons;
// pieces without a name or a value are skipped. Nothing is lower-cased.
void parseAttrPropList(std::string_view text, std::map<std::string, std::string>& out);

} // namespace html
