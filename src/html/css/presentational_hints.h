#pragma once

// The old presentational attributes of tables, cells, images and blocks
// ("width", "bgcolor", "align", "border", ...) as CSS declarations of the
// element's inline style with the lowest rank.

#include <string>
#include <unordered_set>

class HtmlNode;
class UIWidget;

namespace css {

// Writes the node's hints into its inline style where neither its "style"
// attribute nor an own stylesheet value set the property; answers the names
// of the attributes consumed, which are then not forwarded to scripts.
std::unordered_set<std::string> applyPresentationalHints(UIWidget* widget, HtmlNode* node);

// An HTML length as a CSS one: digits only gain "px"; anything else is kept.
std::string toCssLength(std::string text);

} // namespace css
