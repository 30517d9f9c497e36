#pragma once

// The flex layout of a flex or inline-flex container's items. Not part of
// this build yet: the step leaves the items as their own sizes make them.

class UIWidget;

namespace html::layout {

void layoutFlex(UIWidget& container);

} // namespace html::layout
