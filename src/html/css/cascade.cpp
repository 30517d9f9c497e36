#include "html/css/cascade.h"

#include "html/dom/html_node.h"

namespace css {

bool isInheritable(std::string_view)
{
    return false;
}

void applyStyleSheet(HtmlNode*, std::string_view, const StyleSheet&, bool) {}

void setChildrenStyles(std::string_view, HtmlNode*, const std::string&, const std::string&, const std::string&) {}

} // namespace css
