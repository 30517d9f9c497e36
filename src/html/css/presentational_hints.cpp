#include "html/css/presentational_hints.h"

#include "html/dom/html_node.h"

namespace css {

std::unordered_set<std::string> applyPresentationalHints(UIWidget*, HtmlNode*)
{
    return {};
}

std::string toCssLength(std::string text)
{
    return text;
}

} // namespace css
