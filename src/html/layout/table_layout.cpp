// The table layout: the cells' needs, the column widths and row heights
// they give, and the sizes of cells, rows, row groups, captions and the
// table. Nothing is placed here; the anchors of the flow do that, and the
// column pass (table_columns.cpp) gives the cells their final widths.

#include "html/layout/table_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "html/layout/flow_context.h"
#include "html/layout/size_terms.h"
#include "html/layout/table_grid.h"
#include "ui/ui_css_numbers.h"
#include "ui/ui_widget.h"

namespace html::layout {

namespace {

struct CellNeeds
{
    int32_t width = 0;
    bool fixed = false;
    int32_t height = 0;
};

using RowNeeds = std::vector<std::vector<CellNeeds>>;

// One bit per column, packed.
class ColumnBits
{
public:
    explicit ColumnBits(size_t count) : m_words((count + kBits - 1) / kBits, 0) {}
    void set(size_t column) { m_words[column / kBits] |= 1u << (column % kBits); }
    bool test(size_t column) const { return (m_words[column / kBits] >> (column % kBits)) & 1u; }

private:
    static constexpr size_t kBits = 32;
    std::vector<uint32_t> m_words;
};

struct Columns
{
    explicit Columns(size_t count) : widths(count, 0), fixed(count) {}
    std::vector<int32_t> widths;
    ColumnBits fixed;
    // The table was narrowed with fixed columns among the narrowed ones.
    bool pxShrink = false;
};

int32_t currentWidth(const UIWidget& w)
{
    const int width = w.getWidth();
    return width < 0 && w.getCssWidth().resolved >= 0 ? w.getCssWidth().resolved : width;
}

int32_t currentHeight(const UIWidget& w)
{
    const int height = w.getHeight();
    return height < 0 && w.getCssHeight().resolved >= 0 ? w.getCssHeight().resolved : height;
}

void resizeWidth(UIWidget& w, int width)
{
    w.resize(width, w.getHeight());
    w.markCssSizeResolved(true);
}

void resizeHeight(UIWidget& w, int height)
{
    w.resize(w.getWidth(), height);
    w.markCssSizeResolved(false);
}

int32_t horizontalMargins(const UIWidget& w)
{
    return w.getMarginLeft() + w.getMarginRight();
}

int32_t horizontalPaddings(const UIWidget& w)
{
    return w.getPaddingLeft() + w.getPaddingRight();
}

int32_t verticalPaddings(const UIWidget& w)
{
    return w.getPaddingTop() + w.getPaddingBottom();
}

// A px width already holds the cell's paddings, so they count once.
CellNeeds widthNeeds(const UIWidget& cell, int32_t w0)
{
    const CssLength& width = cell.getCssWidth();
    const int64_t margins = horizontalMargins(cell);
    if (width.unit == Unit::Px)
        return {css::clampedPixels(margins + width.value), true};
    if (width.unit == Unit::Percent && w0 != 0) {
        // 64 bits: a large percentage of a wide table overflows an int.
        const int64_t share = std::llround(double(int64_t(w0) * width.value) / 100.0);
        return {css::clampedPixels(share + margins + horizontalPaddings(cell)), true};
    }
    return {css::clampedPixels(std::max(0, currentWidth(cell)) + margins + horizontalPaddings(cell)), false};
}

// The children's lines at the cell's content width; -1 when no child counts.
int32_t contentHeight(const UIWidget& cell)
{
    const int room = contentWidth(cell);
    int64_t lineWidth = 0, lineHeight = 0, total = 0;
    bool counted = false;
    for (const UIWidgetPtr& child : cell.getChildren()) {
        if (!child->isInHtmlFlow() || child->getFloat() != FloatType::None ||
            child->getPositionType() == PositionType::Absolute)
            continue;
        counted = true;
        const int64_t oh = std::max(0, child->getHeight() + child->getMarginTop() + child->getMarginBottom());
        if (isLineBreaking(child->getDisplay())) {
            total += lineHeight + oh;
            lineWidth = lineHeight = 0;
            continue;
        }
        const int64_t ow = std::max(0, child->getWidth() + horizontalMargins(*child));
        if (lineWidth > 0 && room > 0 && lineWidth + ow > room) {
            total += lineHeight;
            lineWidth = ow;
            lineHeight = oh;
        } else {
            lineWidth += ow;
            lineHeight = std::max(lineHeight, oh);
        }
    }
    const int64_t height = total + lineHeight;
    return counted && height >= 0 ? css::clampedPixels(height) : -1;
}

int32_t heightNeed(const UIWidget& cell)
{
    const CssLength& height = cell.getCssHeight();
    int32_t h = currentHeight(cell);
    if (height.unit == Unit::Px)
        h = height.value;
    else if (isAutoOrFit(height.unit) && cell.hasChildren()) {
        if (const int32_t content = contentHeight(cell); content >= 0)
            h = content;
    }
    return css::clampedPixels(int64_t(cell.getPaddingTop()) + std::max(0, h) + cell.getPaddingBottom());
}

RowNeeds cellNeeds(const TableGrid& grid, int32_t w0)
{
    RowNeeds needs(grid.rows.size());
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        for (const TableCellSlot& slot : grid.rows[r].cells) {
            CellNeeds n = widthNeeds(*slot.cell, w0);
            n.height = heightNeed(*slot.cell);
            needs[r].push_back(n);
        }
    }
    return needs;
}

Columns columnMinimums(const TableGrid& grid, const RowNeeds& needs)
{
    Columns columns(size_t(grid.columnCount));
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        for (size_t i = 0; i < grid.rows[r].cells.size(); ++i) {
            const TableCellSlot& slot = grid.rows[r].cells[i];
            const CellNeeds& n = needs[r][i];
            const int32_t span = slot.columnSpan;
            const int32_t each = span == 1 ? n.width : int32_t((int64_t(n.width) + span - 1) / span);
            for (size_t c = size_t(slot.firstColumn); c < size_t(slot.firstColumn + span); ++c) {
                columns.widths[c] = std::max(columns.widths[c], each);
                if (n.fixed)
                    columns.fixed.set(c);
            }
        }
    }
    return columns;
}

int64_t total(const std::vector<int32_t>& widths)
{
    return std::accumulate(widths.begin(), widths.end(), int64_t(0));
}

// Extra room goes to the columns that are not fixed, or to all when every
// one is; the first ones in column order take the remainder.
void spreadExtra(Columns& columns, int32_t w0)
{
    const int64_t extra = w0 - total(columns.widths);
    if (extra <= 0)
        return;
    std::vector<size_t> takers;
    for (size_t c = 0; c < columns.widths.size(); ++c) {
        if (!columns.fixed.test(c))
            takers.push_back(c);
    }
    if (takers.empty()) {
        takers.resize(columns.widths.size());
        std::iota(takers.begin(), takers.end(), size_t(0));
    }
    const auto count = int64_t(takers.size());
    for (size_t k = 0; k < takers.size(); ++k) {
        int32_t& width = columns.widths[takers[k]];
        width = css::clampedPixels(width + extra / count + (int64_t(k) < extra % count ? 1 : 0));
    }
}

// Each chosen column scaled by part / whole, then one pixel more from the
// first on until they fill part again.
void scaleColumns(std::vector<int32_t>& widths, const std::vector<size_t>& chosen, int64_t part, int64_t whole)
{
    int64_t sum = 0;
    for (const size_t c : chosen) {
        widths[c] = int32_t(std::max<int64_t>(1, int64_t(widths[c]) * part / whole));
        sum += widths[c];
    }
    for (const size_t c : chosen) {
        if (sum >= part)
            break;
        ++widths[c];
        ++sum;
    }
}

void shrinkColumns(Columns& columns, int64_t available)
{
    const int64_t all = total(columns.widths);
    if (available <= 0 || available >= all)
        return;
    std::vector<size_t> everyColumn, flexible;
    int64_t fixedTotal = 0;
    for (size_t c = 0; c < columns.widths.size(); ++c) {
        everyColumn.push_back(c);
        if (columns.fixed.test(c))
            fixedTotal += columns.widths[c];
        else
            flexible.push_back(c);
    }
    if (fixedTotal >= available || fixedTotal == all) {
        scaleColumns(columns.widths, everyColumn, available, all);
        columns.pxShrink = fixedTotal > 0;
        return;
    }
    scaleColumns(columns.widths, flexible, available - fixedTotal, all - fixedTotal);
}

// The table's inner width by its own width unit: the columns fitted into
// what the parent leaves (auto, fit-content) or into its own percentage.
int32_t fitTable(UIWidget& table, Columns& columns, int32_t w0)
{
    const Unit unit = table.getCssWidth().unit;
    const UIWidgetPtr parent = table.getParent();
    const int32_t hPad = horizontalPaddings(table);
    const bool autoWidth = isAutoOrFit(unit) && parent;
    if (autoWidth) {
        const int64_t available = int64_t(std::max(0, contentWidth(*parent))) - std::max(0, table.getMarginLeft()) -
                                  std::max(0, table.getMarginRight()) - hPad;
        shrinkColumns(columns, available);
    } else if (unit == Unit::Percent && w0 != 0 && parent) {
        shrinkColumns(columns, w0);
    }
    const int32_t width = css::clampedPixels(total(columns.widths));
    if (autoWidth && hPad + width > 0)
        resizeWidth(table, width);
    return width;
}

// The rows' share of a cell's height, and nothing for rows it does not reach.
void addRowShares(std::vector<int32_t>& rowHeights, size_t firstRow, const TableCellSlot& slot, int32_t need)
{
    const int32_t span = slot.rowSpan;
    if (span <= 0)
        return;
    const int32_t per = span == 1 ? need : int32_t((int64_t(need) + span - 1) / span);
    for (size_t r = firstRow; r < firstRow + size_t(span) && r < rowHeights.size(); ++r)
        rowHeights[r] = std::max(rowHeights[r], per);
}

void sizeCellWidth(UIWidget& cell, int64_t cw, bool pxShrink)
{
    if (cw <= 0)
        return;
    const int64_t outer = std::max<int64_t>(0, cw - horizontalMargins(cell));
    const Unit unit = cell.getCssWidth().unit;
    if (isRelativeUnit(unit)) {
        resizeWidth(cell, css::clampedPixels(std::max<int64_t>(0, outer - horizontalPaddings(cell))));
    } else if (unit == Unit::Px && pxShrink && outer < cell.getWidth()) {
        // The px width holds the paddings: the cell is narrowed to its column.
        cell.resize(css::clampedPixels(outer), cell.getHeight());
    }
}

// Widths of rows and cells; the row heights the cells ask for.
std::vector<int32_t> sizeRowsAndCells(const TableGrid& grid, const RowNeeds& needs, const Columns& columns,
                                      int32_t width)
{
    std::vector<int32_t> rowHeights(grid.rows.size(), 0);
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        UIWidget& row = *grid.rows[r].row;
        if (isRelativeUnit(row.getCssWidth().unit) && width > 0)
            resizeWidth(row, width);
        for (size_t i = 0; i < grid.rows[r].cells.size(); ++i) {
            const TableCellSlot& slot = grid.rows[r].cells[i];
            sizeCellWidth(*slot.cell, spannedWidth(columns.widths, slot), columns.pxShrink);
            addRowShares(rowHeights, r, slot, needs[r][i].height);
        }
    }
    return rowHeights;
}

// What the stacking of the rows puts between a row and the one above it.
int64_t spacingAbove(const UIWidget& row)
{
    return row.getMarginTop();
}

// A cell that spans rows reaches down through all of them and the spacing
// between them, so that it ends where the last of its rows ends.
int64_t spannedHeight(const TableGrid& grid, const std::vector<int32_t>& rowHeights, size_t firstRow, int32_t span)
{
    int64_t height = rowHeights[firstRow];
    for (size_t r = firstRow + 1; r < firstRow + size_t(span) && r < rowHeights.size(); ++r)
        height += spacingAbove(*grid.rows[r].row) + rowHeights[r];
    return height;
}

void sizeCellHeights(const TableGrid& grid, const std::vector<int32_t>& rowHeights)
{
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        if (rowHeights[r] <= 0)
            continue;
        for (const TableCellSlot& slot : grid.rows[r].cells) {
            UIWidget& cell = *slot.cell;
            if (!isAutoOrFit(cell.getCssHeight().unit))
                continue;
            const int64_t height = spannedHeight(grid, rowHeights, r, slot.rowSpan) - verticalPaddings(cell);
            resizeHeight(cell, css::clampedPixels(std::max<int64_t>(0, height)));
        }
    }
}

// The rows take their heights; each group gathers its rows' outer heights.
absl::flat_hash_map<const UIWidget*, int64_t> sizeRowHeights(const TableGrid& grid,
                                                             const std::vector<int32_t>& rowHeights)
{
    absl::flat_hash_map<const UIWidget*, int64_t> groupHeights;
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        UIWidget& row = *grid.rows[r].row;
        int32_t h = rowHeights[r];
        if (isAutoOrFit(row.getCssHeight().unit) && h > 0)
            resizeHeight(row, h);
        if (h <= 0)
            h = std::max(0, currentHeight(row));
        if (const auto group = grid.rowGroup.find(&row); group != grid.rowGroup.end())
            groupHeights[group->second] +=
                int64_t(h) + verticalPaddings(row) + row.getMarginTop() + row.getMarginBottom();
    }
    return groupHeights;
}

void sizeGroupsAndCaptions(const TableGrid& grid, const absl::flat_hash_map<const UIWidget*, int64_t>& groupHeights,
                           int32_t width)
{
    for (UIWidget* group : grid.groups) {
        if (isRelativeUnit(group->getCssWidth().unit) && width > 0)
            resizeWidth(*group, width);
        const auto height = groupHeights.find(group);
        if (isAutoOrFit(group->getCssHeight().unit) && height != groupHeights.end() && height->second > 0)
            resizeHeight(*group, css::clampedPixels(height->second));
    }
    for (UIWidget* caption : grid.captions) {
        if (isRelativeUnit(caption->getCssWidth().unit) && width > 0)
            resizeWidth(*caption, width);
    }
}

void sizeTableHeight(UIWidget& table)
{
    int64_t height = 0;
    for (const UIWidgetPtr& child : table.getChildren()) {
        if (isTablePart(child->getDisplay()))
            height += std::max(0, currentHeight(*child)) + verticalPaddings(*child) + child->getMarginTop() +
                      child->getMarginBottom();
    }
    if (isAutoOrFit(table.getCssHeight().unit) && height > 0)
        resizeHeight(table, css::clampedPixels(height));
}

} // namespace

void updateTableLayout(UIWidget& table)
{
    if (table.getDisplay() != DisplayType::Table)
        return;
    const TableGrid grid = buildTableGrid(table);
    if (grid.rows.empty() || grid.columnCount == 0)
        return;
    const int32_t w0 = table.getWidth() >= 1 ? std::max(0, contentWidth(table)) : 0;
    const RowNeeds needs = cellNeeds(grid, w0);
    Columns columns = columnMinimums(grid, needs);
    spreadExtra(columns, w0);
    const int32_t width = fitTable(table, columns, w0);
    const std::vector<int32_t> rowHeights = sizeRowsAndCells(grid, needs, columns, width);
    sizeCellHeights(grid, rowHeights);
    sizeGroupsAndCaptions(grid, sizeRowHeights(grid, rowHeights), width);
    sizeTableHeight(table);
}

} // namespace html::layout
