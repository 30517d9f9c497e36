/*
 * Applies the CSS white-space value of a node to the widget that shows it. applyWhiteSpace drives
 * the pass: it maps the style's word to a mode, resets the wrap options the style leaves unset,
 * sets the wrap and auto-resize flags, then rewrites the text and has it measured. Which edge
 * spaces must survive is read from the text before it collapses, because collapsing trims both
 * ends.
 */
#include "html/layout/white_space.h"

#include "html/dom/html_node.h"
#include "ui/ui_widget.h"

namespace html::layout {

namespace {

constexpr uint64_t kTextAutoResize = PropTextHorizontalAutoResize | PropTextVerticalAutoResize;
constexpr size_t kInlineWordMinLength = 6;

struct Neighbours
{
    bool keepLeading = false;
    bool keepTrailing = false;
};

// One separating space stays next to an inline neighbour, so that words of
// neighbouring runs do not join.
Neighbours neighboursOf(const HtmlNode& node, const std::string& text)
{
    Neighbours out;
    if (text.empty() || !node.getParent())
        return out;
    out.keepLeading = isWhiteSpace(text.front()) && isInlineHtmlNode(node.getPrevSibling());
    out.keepTrailing = isWhiteSpace(text.back()) && isInlineHtmlNode(node.getNextSibling());
    return out;
}

std::string withNeighbourSpaces(std::string text, const Neighbours& n)
{
    // Text of nothing but white space collapses to an empty string. Beside an inline neighbour it
    // still has to separate words, so it comes back as one space, not two, even when both sides
    // ask for one.
    if (text.empty())
        return n.keepLeading || n.keepTrailing ? " " : "";
    if (n.keepLeading)
        text.insert(text.begin(), ' ');
    if (n.keepTrailing)
        text.push_back(' ');
    return text;
}

// The wrap options a text node's widget uses are its parent's.
WrapOptions& wrapOptionsOf(UIWidget& widget, const HtmlNode& node)
{
    const UIWidgetPtr parent = widget.getParent();
    if (node.getType() == HtmlNodeType::Text && parent)
        return parent->editTextWrapOptions();
    return widget.editTextWrapOptions();
}

// An empty style means the property is not set, so the option returns to 0 instead of keeping a
// value from an earlier pass. For a text node this changes the parent's options.
void resetUnsetWrapOptions(UIWidget& widget, const HtmlNode& node)
{
    WrapOptions& options = wrapOptionsOf(widget, node);
    if (node.getStyle("overflow-wrap").empty())
        options.overflowWrap = 0;
    if (node.getStyle("word-break").empty())
        options.wordBreak = 0;
}

} // namespace

WhiteSpace whiteSpaceOf(std::string_view word)
{
    if (word == "nowrap")
        return WhiteSpace::NoWrap;
    if (word == "pre")
        return WhiteSpace::Pre;
    if (word == "pre-wrap")
        return WhiteSpace::PreWrap;
    if (word == "pre-line")
        return WhiteSpace::PreLine;
    return WhiteSpace::Normal;
}

std::string collapseWhiteSpace(std::string_view text, bool keepLineFeeds)
{
    std::string out;
    out.reserve(text.size());
    // True once the current run has put out its space. With keepLineFeeds, "a", space, tab, line
    // feed, space, "b" becomes "a", space, line feed, space, "b": the feed ends the run, so the
    // space after it counts again.
    bool inRun = false;
    for (const char c : text) {
        if (keepLineFeeds && c == '\n') {
            out.push_back(c);
            inRun = false;
        } else if (isWhiteSpace(c)) {
            if (!inRun)
                out.push_back(' ');
            inRun = true;
        } else {
            out.push_back(c);
            inRun = false;
        }
    }
    const std::string_view trim = keepLineFeeds ? " \t\r\f\v" : " \t\r\n\f\v";
    const size_t first = out.find_first_not_of(trim);
    if (first == std::string::npos)
        return {};
    const size_t last = out.find_last_not_of(trim);
    return out.substr(first, last - first + 1);
}

void stripPreStartNewline(std::string& text)
{
    if (text.starts_with("\r\n"))
        text.erase(0, 2);
    else if (text.starts_with('\n'))
        text.erase(0, 1);
}

bool isInlineHtmlNode(const std::shared_ptr<HtmlNode>& node)
{
    if (!node)
        return false;
    if (node->getType() == HtmlNodeType::Text)
        return true;
    if (!node->isElement())
        return false;
    const std::string display = node->getStyle("display");
    return display.empty() || (display.size() >= kInlineWordMinLength && display.starts_with("inline"));
}

void applyWhiteSpace(UIWidget& widget)
{
    const auto node = std::dynamic_pointer_cast<HtmlNode>(widget.getHtmlNode());
    if (!node)
        return;
    const WhiteSpace mode = whiteSpaceOf(node->getStyle("white-space"));
    resetUnsetWrapOptions(widget, *node);
    widget.setProp(kTextAutoResize, false);
    const Neighbours neighbours = neighboursOf(*node, widget.getText());

    const bool preserving = mode == WhiteSpace::Pre || mode == WhiteSpace::PreWrap;
    widget.setProp(PropTextWrap, mode != WhiteSpace::NoWrap && mode != WhiteSpace::Pre);
    // Text that does not wrap sizes its widget; the wrapping modes leave both flags off.
    widget.setProp(kTextAutoResize, mode == WhiteSpace::NoWrap || mode == WhiteSpace::Pre);
    std::string text = widget.getText();
    // Pre-line needs this before the collapse, whose trim would leave a leading line feed in
    // place.
    if (mode == WhiteSpace::Pre || mode == WhiteSpace::PreWrap || mode == WhiteSpace::PreLine)
        stripPreStartNewline(text);
    if (!preserving)
        text = withNeighbourSpaces(collapseWhiteSpace(text, mode == WhiteSpace::PreLine), neighbours);
    widget.replaceTextQuietly(std::move(text));
    // Measured last, when the text, the flags and the wrap options have their final values.
    widget.computeHtmlTextIntrinsicSize();
}

} // namespace html::layout
