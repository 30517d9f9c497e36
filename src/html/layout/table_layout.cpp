#include "html/layout/table_layout.h"

namespace html::layout {

void updateTableLayout(UIWidget& /*table*/) {}

void applyTableColumnPass(UIWidget& /*table*/) {}

void applyTableChild(UIWidget& /*widget*/, const FlowContext& /*ctx*/, bool /*topPlaced*/) {}

void applyGridOrTable(UIWidget& /*widget*/, const FlowContext& /*ctx*/, bool /*topPlaced*/) {}

void anchorHorizontalInCell(UIWidget& /*widget*/, Fw::AlignmentFlag /*align*/) {}

} // namespace html::layout
