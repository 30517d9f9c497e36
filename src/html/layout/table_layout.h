#pragma once

// The table layout, its column pass and the anchoring of table parts, grid
// children and cell content. Not part of this build yet: a table keeps the
// sizes its own width and height give, and a table part or grid child gets
// no anchor.

#include "core/base/const.h"

class UIWidget;

namespace html::layout {

struct FlowContext;

void updateTableLayout(UIWidget& table);
void applyTableColumnPass(UIWidget& table);
void applyTableChild(UIWidget& widget, const FlowContext& ctx, bool topPlaced);
void applyGridOrTable(UIWidget& widget, const FlowContext& ctx, bool topPlaced);
void anchorHorizontalInCell(UIWidget& widget, Fw::AlignmentFlag align);

} // namespace html::layout
