#pragma once

// A FlowTree of table markup whose widgets take the display of their tags
// (table, row groups, rows, cells, caption), and the rects and grid of such
// a table as text.

#include <string>
#include <string_view>
#include <utility>

#include "html/layout/flow_tree.h"
#include "html/layout/table_grid.h"

namespace testsupport {

inline DisplayType tableDisplayOf(std::string_view tag)
{
    static constexpr std::pair<std::string_view, DisplayType> kTags[] = {
        {"table", DisplayType::Table},
        {"tbody", DisplayType::TableRowGroup},
        {"thead", DisplayType::TableHeaderGroup},
        {"tfoot", DisplayType::TableFooterGroup},
        {"tr", DisplayType::TableRow},
        {"td", DisplayType::TableCell},
        {"th", DisplayType::TableCell},
        {"caption", DisplayType::TableCaption},
    };
    for (const auto& [name, display] : kTags) {
        if (name == tag)
            return display;
    }
    return DisplayType::Block;
}

inline void giveTableDisplays(const UIWidget& parent)
{
    for (const UIWidgetPtr& child : parent.getChildren()) {
        const auto node = std::dynamic_pointer_cast<HtmlNode>(child->getHtmlNode());
        if (node && node->getType() == HtmlNodeType::Element)
            child->setDisplay(tableDisplayOf(node->getTag()));
        giveTableDisplays(*child);
    }
}

class TableTree : public FlowTree
{
public:
    explicit TableTree(const std::string& html) : FlowTree(html) { giveTableDisplays(*root()); }
};

// "a@0 b@1+2 | c@1": each row's cells with their first column, "+n" for a
// column span and "vn" for a row span above 1.
inline std::string gridText(const html::layout::TableGrid& grid)
{
    std::string out;
    for (const html::layout::TableGridRow& row : grid.rows) {
        std::string cells;
        for (const html::layout::TableCellSlot& slot : row.cells) {
            cells += (cells.empty() ? "" : " ") + slot.cell->getId() + "@" + std::to_string(slot.firstColumn);
            if (slot.columnSpan > 1)
                cells += "+" + std::to_string(slot.columnSpan);
            if (slot.rowSpan > 1)
                cells += "v" + std::to_string(slot.rowSpan);
        }
        out += (out.empty() ? "" : " | ") + cells;
    }
    return out;
}

} // namespace testsupport
