#include "html/layout/absolute_box.h"

namespace html::layout {

void applyAbsoluteBox(UIWidget& /*widget*/) {}

} // namespace html::layout
