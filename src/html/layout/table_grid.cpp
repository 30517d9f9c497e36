/*
 * Flattens the widget tree under a table into a grid in two passes. The first walks the table and
 * its nested row groups and lists rows, groups and captions; the second goes through those rows
 * from top to bottom and gives each cell its column slots. The second needs the complete row list,
 * because row spans are cut to the rows that remain. The grid holds plain pointers to the widgets,
 * so it must not outlive them.
 */
#include "html/layout/table_grid.h"

#include <algorithm>
#include <string>

#include "core/stdext/string.h"
#include "ui/ui_widget.h"

namespace html::layout {

namespace {

bool isRowGroup(DisplayType d)
{
    return d == DisplayType::TableRowGroup || d == DisplayType::TableHeaderGroup || d == DisplayType::TableFooterGroup;
}

struct CollectFrame
{
    const UIWidget* widget;
    UIWidget* group;
    int32_t depth;
    size_t next = 0;
};

// Rows in document order, a group's rows where the group stands, so that a
// row span reaches the rows that follow it on the screen. An explicit stack:
// widget trees are not bounded in depth.
void collectRows(const UIWidget& table, TableGrid& grid)
{
    std::vector<CollectFrame> stack{{&table, nullptr, 0}};
    while (!stack.empty()) {
        CollectFrame& frame = stack.back();
        const UIWidgetList& children = frame.widget->getChildren();
        if (frame.next == children.size()) {
            stack.pop_back();
            continue;
        }
        UIWidget* child = children[frame.next++].get();
        const DisplayType d = child->getDisplay();
        // A row is recorded but not descended into, so the rows of a table nested in a cell stay
        // out of this grid.
        if (d == DisplayType::TableRow) {
            grid.rows.push_back({child, frame.depth, {}});
            if (frame.group)
                grid.rowGroup.try_emplace(child, frame.group);
        } else if (isRowGroup(d)) {
            grid.groups.push_back(child);
            // frame refers into stack, so it must not be used after the push_back below, which may
            // reallocate.
            const int32_t depth = frame.depth + 1;
            stack.push_back({child, child, depth});
        } else if (d == DisplayType::TableCaption && frame.widget == &table) {
            grid.captions.push_back(child);
        }
    }
}

// Further rows a cell still covers, per column slot.
class Occupancy
{
public:
    bool covered(size_t column) const { return column < m_rows.size() && m_rows[column] != 0; }

    // The first column from which span slots are free, at or after cursor.
    size_t freeRun(size_t cursor, size_t span)
    {
        // With slots 1, 0, 1 and a span of 2 from column 0, column 1 is free but column 2 is not,
        // so the search resumes at 3 and returns it.
        for (;;) {
            while (covered(cursor))
                ++cursor;
            if (m_rows.size() < cursor + span)
                m_rows.resize(cursor + span, 0);
            const auto from = m_rows.begin() + std::ptrdiff_t(cursor);
            const auto taken = std::find_if(from, from + std::ptrdiff_t(span), [](uint32_t n) { return n != 0; });
            if (taken == from + std::ptrdiff_t(span))
                return cursor;
            cursor = size_t(taken - m_rows.begin()) + 1;
        }
    }

    // Relies on freeRun having grown m_rows to first + span; there is no bounds check here.
    void take(size_t first, size_t span, uint32_t rows)
    {
        for (size_t c = first; c < first + span; ++c)
            m_rows[c] = std::max(m_rows[c], rows);
    }

    // A cell's own row counts too: a row span of 3 is stored as 3 and still covers two rows after
    // this step.
    void nextRow()
    {
        for (uint32_t& n : m_rows)
            n -= n != 0 ? 1 : 0;
    }

private:
    std::vector<uint32_t> m_rows;
};

void placeCells(TableGrid& grid)
{
    // Shared by all rows, so a row span can reach across row group borders.
    Occupancy occupancy;
    const auto rowCount = int32_t(grid.rows.size());
    for (int32_t r = 0; r < rowCount; ++r) {
        TableGridRow& row = grid.rows[size_t(r)];
        size_t cursor = 0;
        for (const UIWidgetPtr& child : row.row->getChildren()) {
            if (child->getDisplay() != DisplayType::TableCell)
                continue;
            const auto columnSpan = size_t(readTableSpan(*child, false));
            // In the third of four rows, a span of 5 becomes 2.
            const int32_t rowSpan = std::min(readTableSpan(*child, true), rowCount - r);
            cursor = occupancy.freeRun(cursor, columnSpan);
            row.cells.push_back({child.get(), int32_t(cursor), int32_t(columnSpan), rowSpan});
            occupancy.take(cursor, columnSpan, uint32_t(rowSpan));
            cursor += columnSpan;
            grid.columnCount = std::max(grid.columnCount, int32_t(cursor));
        }
        occupancy.nextRow();
    }
}

int32_t spanOf(const std::string& text)
{
    // Limited before narrowing to 32 bits: 5000 gives 1000, and 0 or less gives 1.
    const int64_t n = stdext::to_number(text);
    return n <= 0 ? 1 : int32_t(std::min<int64_t>(n, kMaxTableSpan));
}

} // namespace

int32_t readTableSpan(const UIWidget& cell, bool rows)
{
    const WidgetHtmlNodePtr& node = cell.getHtmlNode();
    if (!node)
        return 1;
    if (!rows)
        return spanOf(node->getAttr("colspan"));
    const std::string span = node->getAttr("rowspan");
    return spanOf(span.empty() ? node->getAttr("colrows") : span);
}

TableGrid buildTableGrid(const UIWidget& table)
{
    TableGrid grid;
    collectRows(table, grid);
    placeCells(grid);
    return grid;
}

int64_t spannedWidth(const std::vector<int32_t>& widths, const TableCellSlot& slot)
{
    // Both ends are cut to widths: for 10, 20, 30, a slot at column 1 spanning 5 gives 50, and one
    // past the end gives 0.
    const size_t first = std::min(size_t(slot.firstColumn), widths.size());
    const size_t last = std::min(first + size_t(slot.columnSpan), widths.size());
    int64_t sum = 0;
    for (size_t c = first; c < last; ++c)
        sum += widths[c];
    return sum;
}

} // namespace html::layout
