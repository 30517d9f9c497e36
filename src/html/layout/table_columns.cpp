// The table's column pass, which gives every cell the width of its
// columns, and the anchors of table parts, grid children and the content of
// a table cell.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

#include "html/layout/flow_context.h"
#include "html/layout/size_terms.h"
#include "html/layout/table_grid.h"
#include "html/layout/table_layout.h"
#include "ui/ui_css_numbers.h"
#include "ui/ui_widget.h"

namespace html::layout {

namespace {

// Deeper subtrees add nothing to a cell's minimum.
constexpr int kMinContentDepth = 33;
constexpr std::string_view kParent = "parent";

// A column's constraints and its final width; fixed -1 is none.
struct ColumnPlan
{
    explicit ColumnPlan(size_t count) : fixed(count, -1), percent(count, 0), minimum(count, 0), width(count, 0) {}
    std::vector<int32_t> fixed, percent, minimum, width;
};

int fixedMinContentWidth(const UIWidget* w, int depth)
{
    if (!w || depth >= kMinContentDepth || !w->isExplicitlyVisible())
        return 0;
    const int margins = std::max(0, w->getMarginLeft()) + std::max(0, w->getMarginRight());
    if (w->getCssWidth().unit == Unit::Px)
        return margins + std::max(0, w->getCssWidth().value);
    int best = 0;
    for (const UIWidgetPtr& child : w->getChildren())
        best = std::max(best, fixedMinContentWidth(child.get(), depth + 1));
    return best > 0 ? margins + best + w->getPaddingLeft() + w->getPaddingRight() : 0;
}

// The rows the pass looks at: under the table, or in a group directly under it.
bool inReach(const TableGridRow& row)
{
    return row.groupDepth <= 1;
}

int32_t columnCount(const TableGrid& grid)
{
    int32_t count = 0;
    for (const TableGridRow& row : grid.rows) {
        if (!inReach(row))
            continue;
        for (const TableCellSlot& slot : row.cells)
            count = std::max(count, slot.firstColumn + slot.columnSpan);
    }
    return count;
}

// Only a cell of one column says what that column needs: what a spanning
// cell needs belongs to no single one of its columns.
void collectConstraints(const TableGrid& grid, ColumnPlan& plan)
{
    for (const TableGridRow& row : grid.rows) {
        if (!inReach(row))
            continue;
        for (const TableCellSlot& slot : row.cells) {
            if (slot.columnSpan != 1)
                continue;
            const UIWidget& cell = *slot.cell;
            const auto c = size_t(slot.firstColumn);
            const CssLength& width = cell.getCssWidth();
            if (width.unit == Unit::Px && width.value > 0) {
                // The px width already holds the cell's paddings.
                plan.fixed[c] = std::max(plan.fixed[c], width.value);
            } else if (width.unit == Unit::Percent && width.value > 0) {
                plan.percent[c] = std::max(plan.percent[c], width.value);
            } else {
                int g = 0;
                for (const UIWidgetPtr& child : cell.getChildren())
                    g = std::max(g, fixedMinContentWidth(child.get(), 0));
                if (g > 0)
                    plan.minimum[c] = std::max(plan.minimum[c], g + cell.getPaddingLeft() + cell.getPaddingRight());
            }
        }
    }
}

// Fixed columns first, then percentages of the table, then the minimums
// that exceed an even share; returns what remains.
int64_t placeConstrained(ColumnPlan& plan, int32_t tableWidth)
{
    int64_t remaining = tableWidth;
    for (size_t c = 0; c < plan.width.size(); ++c) {
        if (plan.fixed[c] >= 0) {
            plan.width[c] = plan.fixed[c];
            remaining -= plan.fixed[c];
        }
    }
    for (size_t c = 0; c < plan.width.size(); ++c) {
        if (plan.percent[c] > 0 && plan.width[c] == 0) {
            plan.width[c] = css::clampedPixels(int64_t(plan.percent[c]) * tableWidth / 100);
            remaining -= plan.width[c];
        }
    }
    for (bool took = true; took;) {
        took = false;
        const auto open = std::count(plan.width.begin(), plan.width.end(), 0);
        if (open == 0)
            break;
        const int64_t share = std::max<int64_t>(0, remaining / open);
        for (size_t c = 0; c < plan.width.size(); ++c) {
            if (plan.width[c] == 0 && plan.minimum[c] > share) {
                plan.width[c] = plan.minimum[c];
                remaining -= plan.minimum[c];
                took = true;
            }
        }
    }
    return remaining;
}

void shareTheRest(ColumnPlan& plan, int64_t remaining)
{
    const auto open = std::count(plan.width.begin(), plan.width.end(), 0);
    if (open == 0)
        return;
    const int64_t share = std::max<int64_t>(0, remaining / open);
    remaining = std::max<int64_t>(0, remaining - share * open);
    for (int32_t& width : plan.width) {
        if (width != 0)
            continue;
        width = css::clampedPixels(share + (remaining > 0 ? 1 : 0));
        remaining -= remaining > 0 ? 1 : 0;
    }
}

// Columns wider than the table together are scaled down to it, none below
// one pixel.
void fitOverflow(std::vector<int32_t>& widths, int32_t tableWidth)
{
    const int64_t all = std::accumulate(widths.begin(), widths.end(), int64_t(0));
    if (all <= tableWidth)
        return;
    const double factor = double(tableWidth) / double(all);
    int64_t sum = 0;
    for (int32_t& width : widths) {
        width = std::max(1, int32_t(std::floor(width * factor)));
        sum += width;
    }
    int64_t left = tableWidth - sum;
    for (size_t c = 0; c < widths.size() && left != 0; ++c) {
        if (left > 0) {
            ++widths[c];
            --left;
        } else if (widths[c] > 1) {
            --widths[c];
            ++left;
        } else {
            ++left;
        }
    }
}

// Neighbouring columns meet edge to edge, so a spanning cell is exactly
// as wide as its columns together. A px width holds the paddings, any other
// width leaves them to the column.
void applyWidths(const TableGrid& grid, const std::vector<int32_t>& widths)
{
    for (const TableGridRow& row : grid.rows) {
        if (!inReach(row))
            continue;
        for (const TableCellSlot& slot : row.cells) {
            UIWidget& cell = *slot.cell;
            int64_t width = spannedWidth(widths, slot);
            if (cell.getCssWidth().unit != Unit::Px)
                width -= cell.getPaddingLeft() + cell.getPaddingRight();
            Rect rect = cell.getRect();
            rect.setWidth(css::clampedPixels(std::max<int64_t>(0, width)));
            cell.setRect(rect);
        }
    }
}

// A cell after slots that row spans from above cover stands at its own
// column's start rather than right after the cell before it in its row;
// the shift is what it needs on top of that run, never back over the cell
// before it. Cells after no covered slot keep the run.
void applyColumnShifts(const TableGrid& grid, const std::vector<int32_t>& widths)
{
    for (const TableGridRow& row : grid.rows) {
        int64_t runEnd = 0;
        int32_t nextColumn = 0;
        for (const TableCellSlot& slot : row.cells) {
            UIWidget& cell = *slot.cell;
            int64_t shift = 0;
            if (inReach(row) && slot.firstColumn > nextColumn) {
                const TableCellSlot before{nullptr, 0, slot.firstColumn, 1};
                shift = std::max<int64_t>(0, spannedWidth(widths, before) - runEnd);
            }
            cell.setTableColumnShift(css::clampedPixels(shift));
            runEnd += shift + cell.getMarginLeft() + cell.getWidth();
            nextColumn = slot.firstColumn + slot.columnSpan;
        }
    }
}

} // namespace

void applyTableColumnPass(UIWidget& table)
{
    const int32_t tableWidth = contentWidth(table);
    if (tableWidth <= 0 || !table.hasChildren())
        return;
    const TableGrid grid = buildTableGrid(table);
    const int32_t n = columnCount(grid);
    if (n <= 0)
        return;
    ColumnPlan plan{size_t(n)};
    collectConstraints(grid, plan);
    shareTheRest(plan, placeConstrained(plan, tableWidth));
    fitOverflow(plan.width, tableWidth);
    applyWidths(grid, plan.width);
    applyColumnShifts(grid, plan.width);
}

void applyTableChild(UIWidget& w, const FlowContext& ctx, bool topPlaced)
{
    w.addAnchor(Fw::AnchorLeft, kParent, Fw::AnchorLeft);
    w.addAnchor(Fw::AnchorRight, kParent, Fw::AnchorRight);
    if (!ctx.prevSibling)
        w.addAnchor(Fw::AnchorTop, kParent, Fw::AnchorTop);
    else if (!topPlaced)
        w.addAnchor(Fw::AnchorTop, ctx.prevSibling->getId(), Fw::AnchorBottom);
}

void applyGridOrTable(UIWidget& w, const FlowContext& ctx, bool topPlaced)
{
    if (!ctx.prevSibling) {
        w.addAnchor(Fw::AnchorLeft, kParent, Fw::AnchorLeft);
        w.addAnchor(Fw::AnchorTop, kParent, Fw::AnchorTop);
        return;
    }
    w.addAnchor(Fw::AnchorLeft, ctx.prevSibling->getId(), Fw::AnchorRight);
    if (!topPlaced)
        w.addAnchor(Fw::AnchorTop, ctx.prevSibling->getId(), Fw::AnchorTop);
}

void anchorHorizontalInCell(UIWidget& w, Fw::AlignmentFlag align)
{
    if (align == Fw::AlignCenter)
        w.addAnchor(Fw::AnchorHorizontalCenter, kParent, Fw::AnchorHorizontalCenter);
    else if (align == Fw::AlignRight)
        w.addAnchor(Fw::AnchorRight, kParent, Fw::AnchorRight);
    else
        w.addAnchor(Fw::AnchorLeft, kParent, Fw::AnchorLeft);
}

} // namespace html::layout
