#pragma once

// The grid of a table that both table steps work on: its rows in document
// order, its row groups and captions, and every cell at the slots it takes
// with "colspan" and "rowspan". Internal to the table layout.

#include <cstdint>
#include <vector>

#include <absl/container/flat_hash_map.h>

class UIWidget;

namespace html::layout {

struct TableCellSlot
{
    UIWidget* cell = nullptr;
    int32_t firstColumn = 0;
    int32_t columnSpan = 1;
    // Already cut to the rows that follow.
    int32_t rowSpan = 1;
};

struct TableGridRow
{
    UIWidget* row = nullptr;
    // 0 directly under the table, 1 in a row group there, more when groups nest.
    int32_t groupDepth = 0;
    std::vector<TableCellSlot> cells;
};

struct TableGrid
{
    std::vector<TableGridRow> rows;
    std::vector<UIWidget*> groups;
    std::vector<UIWidget*> captions;
    // The innermost group a row was found in; rows under the table have none.
    absl::flat_hash_map<const UIWidget*, UIWidget*> rowGroup;
    int32_t columnCount = 0;
};

// A span attribute of a cell: 1 to kMaxTableSpan, 1 for anything unreadable.
constexpr int32_t kMaxTableSpan = 1000;
int32_t readTableSpan(const UIWidget& cell, bool rows);

TableGrid buildTableGrid(const UIWidget& table);

// The widths of the spanned columns summed; widths holds one per column.
int64_t spannedWidth(const std::vector<int32_t>& widths, const TableCellSlot& slot);

} // namespace html::layout
