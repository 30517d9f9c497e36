/*
 * Holds the tag rules and the attribute reader that the tree builder relies on. The tag questions
 * are plain lookups in constant tables and compare exactly, so names have to come in lower case.
 * Attribute reading works on the whole text with a position passed by reference: each helper moves
 * it past what it consumed, and the next one goes on from there. Repairs go through a note object
 * that may have no list behind it.
 */
#include "html/dom/html_parser_rules.h"

#include <algorithm>
#include <array>

#include "core/stdext/string.h"
#include "html/dom/html_bytes.h"
#include "html/dom/html_entities.h"

namespace htmlparse {

namespace {

constexpr std::array<std::string_view, 13> kVoid = {
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr",
};

// A start tag of one of these closes an open p.
constexpr std::array<std::string_view, 29> kPCloseOn = {
    "address", "article", "aside", "blockquote", "div",   "dl",     "fieldset", "footer",     "form", "h1",
    "h2",      "h3",      "h4",    "h5",         "h6",    "header", "hgroup",   "hr",         "main", "nav",
    "ol",      "p",       "pre",   "section",    "table", "ul",     "figure",   "figcaption", "menu",
};

// All five keep their text in the element itself, but only script and style are also read raw,
// without looking for tags inside.
constexpr std::array<std::string_view, 5> kTextOnly = {"script", "style", "title", "textarea", "option"};

// Each open element that a start tag ends, beside the names that end it.
struct ImpliedEnd
{
    std::string_view current;
    // Shorter lists are filled up with empty views, which an empty name would match. Start tags
    // are read only where a letter follows the "<".
    std::array<std::string_view, 4> closedBy;
};

constexpr std::array<ImpliedEnd, 8> kImpliedEnds = {{
    {"li", {"li"}},
    {"dt", {"dt", "dd"}},
    {"dd", {"dt", "dd"}},
    {"tr", {"tr", "tbody", "thead", "tfoot"}},
    {"th", {"th", "td"}},
    {"td", {"td", "th"}},
    {"option", {"option", "optgroup"}},
    {"optgroup", {"optgroup"}},
}};

template<size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

size_t skipSpace(std::string_view html, size_t pos)
{
    while (pos < html.size() && htmlbytes::isSpace(html[pos]))
        ++pos;
    return pos;
}

// The position must lie inside the text; both callers check that first. A "/" counts only directly
// before ">".
bool endsTagAt(std::string_view html, size_t pos)
{
    return html[pos] == '>' || (html[pos] == '/' && pos + 1 < html.size() && html[pos + 1] == '>');
}

std::string readQuoted(std::string_view html, size_t& pos, const RepairNotes& notes)
{
    const char quote = html[pos++];
    const size_t close = html.find(quote, pos);
    if (close == std::string_view::npos) {
        // The position has already moved past the quote, so the note steps back to it.
        notes.note(pos - 1, "an attribute value without its closing quote runs to the end");
        std::string value(html.substr(pos));
        pos = html.size();
        return value;
    }
    std::string value(html.substr(pos, close - pos));
    pos = close + 1;
    return value;
}

// An unquoted value runs to white space or ">"; a "/" ends it only right
// before ">", so that a path keeps all its segments.
std::string readUnquoted(std::string_view html, size_t& pos)
{
    // For "href=a/b/>" the first "/" is followed by "b" and stays, while the second stands before
    // ">" and stops the loop, giving "a/b".
    const size_t start = pos;
    while (pos < html.size() && !htmlbytes::isSpace(html[pos]) && !endsTagAt(html, pos))
        ++pos;
    return std::string(html.substr(start, pos - start));
}

// An attribute without "=", such as "disabled", gets an empty value, and so does one whose "=" is
// followed by nothing but white space or the end of the tag.
std::string readValue(std::string_view html, size_t& pos, const RepairNotes& notes)
{
    if (pos >= html.size() || html[pos] != '=')
        return {};
    pos = skipSpace(html, pos + 1);
    if (pos >= html.size())
        return {};
    if (html[pos] == '"' || html[pos] == '\'')
        return readQuoted(html, pos, notes);
    return readUnquoted(html, pos);
}

void addClassTokens(HtmlNode& element, std::string_view value)
{
    size_t pos = 0;
    while ((pos = skipSpace(value, pos)) < value.size()) {
        const size_t start = pos;
        while (pos < value.size() && !htmlbytes::isSpace(value[pos]))
            ++pos;
        element.addClass(std::string(value.substr(start, pos - start)));
    }
}

} // namespace

// Without a list the note is dropped, so readers can report repairs without asking whether anyone
// collects them.
void RepairNotes::note(size_t offset, std::string what) const
{
    if (m_list)
        m_list->push_back({offset, std::move(what)});
}

bool isVoidElement(std::string_view tag)
{
    return listed(kVoid, tag);
}

bool isTextOnlyElement(std::string_view tag)
{
    return listed(kTextOnly, tag);
}

bool isRawTextElement(std::string_view tag)
{
    return tag == "script" || tag == "style";
}

// A p has its own long list; for other elements the first rule with their name decides. An element
// in neither place is not ended by any start tag.
bool impliesEndOf(std::string_view current, std::string_view name)
{
    if (current == "p")
        return listed(kPCloseOn, name);
    for (const ImpliedEnd& rule : kImpliedEnds) {
        if (rule.current == current)
            return listed(rule.closedBy, name);
    }
    return false;
}

void readAttributes(HtmlNode& element, std::string_view html, size_t& pos, const RepairNotes& notes)
{
    while ((pos = skipSpace(html, pos)) < html.size() && !endsTagAt(html, pos)) {
        const size_t start = pos;
        while (pos < html.size() && htmlbytes::isAttributeNameChar(html[pos]))
            ++pos;
        // No name could be read here, so one byte is skipped; without that step the loop would
        // stay at this position for good.
        if (pos == start) {
            notes.note(pos, "a stray byte in the tag <" + element.getTag() + "> is skipped");
            ++pos;
            continue;
        }
        std::string name(html.substr(start, pos - start));
        stdext::tolower(name);
        // Allows white space before the "=", so "a = b" reads like "a=b".
        pos = skipSpace(html, pos);
        // References are decoded after the end of the value is found, so a "&quot;" inside double
        // quotes does not close them.
        std::string value = html_entity_decode(readValue(html, pos, notes));
        // The tokens must be taken before setAttr moves the value away. The class text is thus
        // kept as an attribute as well as in single tokens, which the class index is built from.
        if (name == "class")
            addClassTokens(element, value);
        element.setAttr(name, std::move(value));
    }
}

} // namespace htmlparse
