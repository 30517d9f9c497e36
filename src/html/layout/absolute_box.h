#pragma once

// The size and offsets of an absolutely positioned box against its
// containing block. Not part of this build yet: the step changes nothing.

class UIWidget;

namespace html::layout {

void applyAbsoluteBox(UIWidget& widget);

} // namespace html::layout
