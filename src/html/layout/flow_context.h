#pragma once

// What the block and inline flow knows about a widget's earlier siblings:
// the last one in flow, the floats on each side and the line of inline
// items before it.

#include <cstdint>

#include "ui/ui_css_types.h"

class UIWidget;

namespace html::layout {

// Inline, inline-block, inline-flex and inline-grid.
constexpr bool isInlineLevel(DisplayType d)
{
    return d == DisplayType::Inline || d == DisplayType::InlineBlock || d == DisplayType::InlineFlex ||
           d == DisplayType::InlineGrid;
}

// Ends a run of inline items: the block-filling displays, the table and
// its groups, rows and caption. Cells and columns sit along their row, and
// the displays above list-item belong to no set.
constexpr bool isLineBreaking(DisplayType d)
{
    return isBlockFilling(d) || (isTablePart(d) && d != DisplayType::TableCell && d != DisplayType::TableColumnGroup &&
                                 d != DisplayType::TableColumn);
}

struct FlowContext
{
    // The last earlier sibling in flow without float.
    UIWidget* prevSibling = nullptr;
    UIWidget* leftFloat = nullptr;
    UIWidget* rightFloat = nullptr;
    // The last earlier sibling on the widget's own float side; without float
    // the same as prevSibling.
    UIWidget* sameSideFloat = nullptr;
    // 0-based child positions, -1 for none.
    int32_t prevIndex = -1;
    int32_t leftFloatIndex = -1;
    int32_t rightFloatIndex = -1;
    bool hasLeftFloat = false;
    bool hasRightFloat = false;
    // The outer widths of the last line's inline items before the widget,
    // summed, and the tallest of them.
    int32_t lineWidth = 0;
    UIWidget* lineTallest = nullptr;
};

// Inline-start reads as left, inline-end as right.
FloatType physicalFloat(FloatType f);

// f is the widget's own float side (None, Left or Right).
FlowContext computeFlowContext(const UIWidget& w, FloatType f);

// Whether w starts a new line when its parent's inline items are filled in
// at the parent's content width; out is then the previous line's tallest.
bool inlineRunWraps(const UIWidget& w, UIWidget*& out);

// w is inline-level and some other child of its parent is an inline-level
// item in flow.
bool isInMixedInlineRun(const UIWidget& w);

} // namespace html::layout
