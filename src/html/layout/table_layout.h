#pragma once

// The table layout of the size pass and the anchors of table parts, grid
// children and cell content. updateTableLayout gathers a table's rows and
// cells on one grid (table_grid.h) and sizes cells, rows, row groups,
// captions and the table from the column widths and row heights the cells
// ask for; applyTableColumnPass, which follows it, fits the columns into
// the table's content width and gives each cell the width of its columns.
// The anchoring operations only add anchors; the parent's anchor layout
// places.

#include "core/base/const.h"

class UIWidget;

namespace html::layout {

struct FlowContext;

void updateTableLayout(UIWidget& table);
void applyTableColumnPass(UIWidget& table);
// A row or row group (or another child of a table) below the one before it,
// spanning its parent's width.
void applyTableChild(UIWidget& widget, const FlowContext& ctx, bool topPlaced);
// A child of a grid, column or caption beside the one before it, the first
// one at the parent's top left.
void applyGridOrTable(UIWidget& widget, const FlowContext& ctx, bool topPlaced);
// The content of a table cell by its text alignment: centre, right, else left.
void anchorHorizontalInCell(UIWidget& widget, Fw::AlignmentFlag align);

} // namespace html::layout
