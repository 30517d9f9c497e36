#include "html/layout/flex_layout.h"

namespace html::layout {

void layoutFlex(UIWidget& /*container*/) {}

} // namespace html::layout
