#pragma once

// The CSS "white-space" rules on the text of an HTML widget: how runs of
// white space collapse, whether line breaks stay, and whether the text wraps
// or sizes the widget.

#include <memory>
#include <string>
#include <string_view>

class HtmlNode;
class UIWidget;

namespace html::layout {

enum class WhiteSpace { Normal, NoWrap, Pre, PreWrap, PreLine };

// The computed word; words it does not know behave as "normal".
WhiteSpace whiteSpaceOf(std::string_view word);

// Tab, line feed, vertical tab, form feed, carriage return and space.
constexpr bool isWhiteSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Every run of white space becomes one space and the ends are trimmed; with
// keepLineFeeds a line feed stays, ends its run and survives the trim.
std::string collapseWhiteSpace(std::string_view text, bool keepLineFeeds);

// Drops one leading line break: a CR LF pair, else one line feed.
void stripPreStartNewline(std::string& text);

// A text node, or an element whose display is empty or starts an inline
// kind ("inline", "inline-block" ...); never a comment or declaration.
bool isInlineHtmlNode(const std::shared_ptr<HtmlNode>& node);

// The widget's text through the rules of its node's "white-space", its
// wrap and auto-resize flags, then its natural size.
void applyWhiteSpace(UIWidget& widget);

} // namespace html::layout
