/*
 * Turns old HTML attributes into inline style entries that rank below the element's own styles.
 * applyPresentationalHints sorts the node into a HintKind, lets collectHints gather property and
 * value pairs through a HintReader, and writes those that cascadeKeeps does not hold back, passing
 * inheritable ones to the descendants. The reader also records which attributes were used, and
 * that set is the result. The check looks at the inline style and the cascaded values as they are
 * at that moment, so both must be in place before the call.
 */
#include "html/css/presentational_hints.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/stdext/string.h"
#include "html/css/cascade.h"
#include "html/dom/html_node.h"
#include "ui/ui_widget.h"

namespace css {
namespace {

constexpr const char* kBorderColor = "#808080";

enum class HintKind {
    None,
    Table,
    Cell, // td, th
    Row,
    Image,
    Block, // p, div, h1 to h6
};

bool isHeading(const std::string& tag)
{
    return tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6';
}

HintKind hintKind(const HtmlNode& node)
{
    if (!node.isElement())
        return HintKind::None;
    const std::string& tag = node.getTag();
    if (tag == "table")
        return HintKind::Table;
    if (tag == "td" || tag == "th")
        return HintKind::Cell;
    if (tag == "tr")
        return HintKind::Row;
    if (tag == "img")
        return HintKind::Image;
    if (tag == "p" || tag == "div" || isHeading(tag))
        return HintKind::Block;
    return HintKind::None;
}

bool isOneOf(const std::string& value, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), value) != words.end();
}

using Declarations = std::vector<std::pair<std::string, std::string>>;

// Reads the attributes of one node, trimmed and lower-cased, noting the
// ones it consumes.
class HintReader
{
public:
    explicit HintReader(const HtmlNode& node) : m_node(node) {}

    std::string consume(std::string_view name)
    {
        // An absent attribute is not recorded, while a present but blank one is; both give an
        // empty string, which callers take as no hint.
        if (!m_node.hasAttr(name))
            return {};
        m_consumed.emplace(name);
        return peek(m_node, name);
    }

    static std::string peek(const HtmlNode& node, std::string_view name)
    {
        std::string value = node.getAttr(name);
        stdext::trim(value);
        stdext::tolower(value);
        return value;
    }

    // Moves the set out, so call it last, after every consume.
    std::unordered_set<std::string> takeConsumed() { return std::move(m_consumed); }

private:
    const HtmlNode& m_node;
    std::unordered_set<std::string> m_consumed;
};

void addLength(Declarations& out, const std::string& property, const std::string& value)
{
    if (!value.empty())
        out.emplace_back(property, toCssLength(value));
}

void addAlign(HintKind kind, const std::string& align, Declarations& out)
{
    if (align.empty())
        return;
    // On a table or image align places the box itself, so this branch returns before text-align:
    // "center" centres a table through auto margins and does nothing on an image.
    if (kind == HintKind::Table || kind == HintKind::Image) {
        if (isOneOf(align, {"left", "right"}))
            out.emplace_back("float", align);
        else if (kind == HintKind::Table && align == "center") {
            out.emplace_back("margin-left", "auto");
            out.emplace_back("margin-right", "auto");
        } else if (kind == HintKind::Image && isOneOf(align, {"middle", "top", "bottom"}))
            out.emplace_back("vertical-align", align);
        return;
    }
    if (isOneOf(align, {"left", "right", "center", "justify"}))
        out.emplace_back("text-align", align);
}

// Image sizes stay unconsumed: scripts get them as the image's own size too.
void addImageHints(const HtmlNode& node, HintReader& reader, Declarations& out)
{
    for (const char* name : {"width", "height"}) {
        const std::string value = HintReader::peek(node, name);
        if (!value.empty() && stdext::to_number(value) > 0)
            out.emplace_back(name, toCssLength(value));
    }
    const std::string hspace = reader.consume("hspace");
    addLength(out, "margin-left", hspace);
    addLength(out, "margin-right", hspace);
    const std::string vspace = reader.consume("vspace");
    addLength(out, "margin-top", vspace);
    addLength(out, "margin-bottom", vspace);
}

void addTableHints(HintReader& reader, Declarations& out)
{
    // The table's own box takes no spacing; its cells read the padding.
    reader.consume("cellpadding");
    reader.consume("cellspacing");
    const std::string border = reader.consume("border");
    if (stdext::to_number(border) > 0) {
        out.emplace_back("border-width", toCssLength(border));
        out.emplace_back("border-color", kBorderColor);
    }
}

void addCellTableHints(const HtmlNode& cell, Declarations& out)
{
    HtmlNodePtr table = cell.getParent();
    // Stops at the nearest table, so a cell in a nested table takes its hints from the inner one.
    while (table && !(table->isElement() && table->getTag() == "table"))
        table = table->getParent();
    if (!table)
        return;
    // Peeked, not consumed: the attribute belongs to the table, and the reader's set is about the
    // cell.
    addLength(out, "padding", HintReader::peek(*table, "cellpadding"));
    if (stdext::to_number(HintReader::peek(*table, "border")) > 0) {
        // The cell's width does not follow the table's: border="5" makes 5px around the table but
        // 1px on each cell.
        out.emplace_back("border-width", "1px");
        out.emplace_back("border-color", kBorderColor);
    }
}

Declarations collectHints(const HtmlNode& node, HintKind kind, HintReader& reader)
{
    Declarations out;
    const bool tableOrCell = kind == HintKind::Table || kind == HintKind::Cell;
    const bool tablePart = tableOrCell || kind == HintKind::Row;
    // A row takes no width, so its width attribute stays unconsumed; height and bgcolor apply to
    // all three table kinds.
    if (tableOrCell)
        addLength(out, "width", reader.consume("width"));
    if (tablePart) {
        addLength(out, "height", reader.consume("height"));
        if (const std::string color = reader.consume("bgcolor"); !color.empty())
            out.emplace_back("background-color", color);
    }
    // Consumed for every kind, even when the value yields nothing, such as "justify" on an image.
    addAlign(kind, reader.consume("align"), out);
    if (kind == HintKind::Cell || kind == HintKind::Row) {
        if (const std::string valign = reader.consume("valign"); !valign.empty())
            out.emplace_back("vertical-align", valign);
    }
    if (kind == HintKind::Image)
        addImageHints(node, reader, out);
    if (kind == HintKind::Table)
        addTableHints(reader, out);
    if (kind == HintKind::Cell)
        addCellTableHints(node, out);
    return out;
}

// A hint loses to the "style" attribute, to an own stylesheet value and to
// any important one; it beats universal and inherited values.
bool cascadeKeeps(const HtmlNode& node, const std::string& property)
{
    if (node.getInlineStyle().contains(property))
        return true;
    const StyleValue* current = findStyleValue(node, "styles", property);
    // A width from a "*" rule without important is weak and gives way to the hint; one from a "td"
    // rule stays.
    return current && isStrongValue(*current);
}

} // namespace

std::unordered_set<std::string> applyPresentationalHints(UIWidget* widget, HtmlNode* node)
{
    if (!node)
        return {};
    const HintKind kind = hintKind(*node);
    if (kind == HintKind::None)
        return {};
    HintReader reader(*node);
    const std::string origin = widget ? widget->getHtmlId() : std::string();
    // All attributes are read before the first write, so one counts as consumed even if its hint
    // then loses to the cascade.
    for (const auto& [property, value] : collectHints(*node, kind, reader)) {
        if (cascadeKeeps(*node, property))
            continue;
        node->getInlineStyle()[property] = value;
        // Of the properties collected here just text-align inherits, so align="center" on a cell
        // is also handed to its descendants.
        if (isInheritable(property))
            setChildrenStyles(origin, node, "styles", property, value);
    }
    return reader.takeConsumed();
}

std::string toCssLength(std::string text)
{
    stdext::trim(text);
    // all_of holds for an empty text, so without the first test it would become "px"; "10" gives
    // "10px", while "50%" and "1.5" stay.
    if (!text.empty() && std::all_of(text.begin(), text.end(), stdext::is_digit))
        text += "px";
    return text;
}

} // namespace css
