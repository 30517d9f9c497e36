#include "html/layout/fit_content.h"

namespace html::layout {

void applyFitContentRecursive(UIWidget& /*widget*/, int& /*width*/, int& /*height*/, int /*availableWidth*/) {}

} // namespace html::layout
