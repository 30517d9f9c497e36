#pragma once

// The terms the size steps of the HTML layout share: when a length is still
// to be resolved in the current size pass, which units the pass resolves,
// and a widget's content box.

#include <algorithm>

#include "ui/ui_widget.h"

namespace html::layout {

// Pending, and not resolved in the current size pass already.
inline bool isStale(const CssLength& length)
{
    return length.needsUpdate && length.version != UIWidget::getSizeVersionCounter();
}

inline bool isColumn(FlexDirection d)
{
    return d == FlexDirection::Column || d == FlexDirection::ColumnReverse;
}

// The rect width without the paddings; negative before the widget was sized.
inline int contentWidth(const UIWidget& w)
{
    return w.getWidth() - w.getPaddingLeft() - w.getPaddingRight();
}

} // namespace html::layout
