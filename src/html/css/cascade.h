#pragma once

// The cascade: writes the declarations of a stylesheet's rules into the style
// groups of the nodes they select, and hands inheritable values down.

#include <string>
#include <string_view>

#include "html/css/stylesheet.h"

class HtmlNode;
struct StyleValue;

namespace css {

// A value that inherited and universal ones give way to: an important one,
// or one a rule or the element itself set on the node.
bool isStrongValue(const StyleValue& value);

// The node's value of property in group, or null.
const StyleValue* findStyleValue(const HtmlNode& node, const std::string& group, const std::string& property);

// Whether a property inherits; one leading "*" (a Lua-bound key) is ignored.
bool isInheritable(std::string_view name);

// Applies sheet to the nodes the selector engine finds below root. Nodes
// without a widget, or whose styles were applied already, are skipped.
// checkRuleExist logs rules that match nothing, labelled with fileName.
void applyStyleSheet(HtmlNode* root, std::string_view fileName, const StyleSheet& sheet, bool checkRuleExist);

// Hands an inheritable value of node down to its descendants in group, each
// recording fromId (the html id of the declaring element's widget) as origin.
void setChildrenStyles(std::string_view fromId, HtmlNode* node, const std::string& group, const std::string& property,
                       const std::string& value);

} // namespace css
