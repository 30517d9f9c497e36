// Writing a node back as HTML text. Text and attribute values are escaped so
// that parsing the result gives the same tree: "&", "<" and ">" in text, and
// "{" in plain text, so that braces that were text never form an
// interpolation; "&" and the double quote in attribute values. The raw text
// of script and style is written as it is.

#include "html/dom/html_node.h"
#include "html/dom/html_parser_rules.h"

namespace {

void appendEscaped(std::string& out, std::string_view text, bool escapeBraces)
{
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '{':
                out += escapeBraces ? "&#123;" : "{";
                break;
            default:
                out += c;
        }
    }
}

void appendAttributeValue(std::string& out, std::string_view value)
{
    for (const char c : value) {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
}

void appendOwnText(std::string& out, const HtmlNode& element)
{
    if (htmlparse::isRawTextElement(element.getTag()))
        out += element.getText();
    else
        appendEscaped(out, element.getText(), false);
}

void appendInterpolation(std::string& out, const std::string& expression)
{
    out += "{{";
    out += expression;
    // An expression ending in a brace would close one byte early.
    if (!expression.empty() && expression.back() == '}')
        out += ' ';
    out += "}}";
}

void appendNode(std::string& out, const HtmlNode& node, bool withChildren);

void appendElement(std::string& out, const HtmlNode& element, bool withChildren)
{
    // The document writes its children only; an element that the text named
    // "root" keeps its tags.
    if (element.getTag() == "root" && !element.getParent()) {
        for (const HtmlNodePtr& child : element.getChildren())
            appendNode(out, *child, withChildren);
        return;
    }
    out += '<';
    out += element.getTag();
    for (const auto& [name, value] : element.getAttributes()) {
        out += ' ';
        out += name;
        if (!value.empty()) {
            out += "=\"";
            appendAttributeValue(out, value);
            out += '"';
        }
    }
    if (element.getChildren().empty() && element.getText().empty()) {
        out += " />";
        return;
    }
    out += '>';
    if (withChildren) {
        for (const HtmlNodePtr& child : element.getChildren())
            appendNode(out, *child, true);
    }
    appendOwnText(out, element);
    out += "</";
    out += element.getTag();
    out += '>';
}

void appendNode(std::string& out, const HtmlNode& node, bool withChildren)
{
    switch (node.getType()) {
        case HtmlNodeType::Element:
            appendElement(out, node, withChildren);
            break;
        case HtmlNodeType::Text:
            if (node.isInterpolation())
                appendInterpolation(out, node.getText());
            else
                appendEscaped(out, node.getText(), true);
            break;
        case HtmlNodeType::Comment:
            out += "<!--";
            out += node.getText();
            out += "-->";
            break;
        case HtmlNodeType::Declaration:
            out += "<!";
            out += node.getText();
            out += '>';
            break;
    }
}

} // namespace

std::string HtmlNode::toString(bool withChildren) const
{
    std::string out;
    appendNode(out, *this, withChildren);
    return out;
}

std::string HtmlNode::innerHTML() const
{
    if (!isElement())
        return toString(true);
    std::string out;
    out.reserve(128);
    for (const HtmlNodePtr& child : m_children)
        appendNode(out, *child, true);
    appendOwnText(out, *this);
    return out;
}
