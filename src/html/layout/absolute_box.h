#pragma once

// The size and offsets of an absolutely positioned box against its
// containing block, its nearest positioned ancestor. The offsets resolve
// against that block (pixels, percentages of its size; other units count
// nothing), give the width or height where both sides are set, and are
// written into the widget's margins, which the anchors then honour. A side
// left open follows from the box's own or measured size.

class UIWidget;

namespace html::layout {

// False when the widget has no containing block: its size pass ends.
bool applyAbsoluteBox(UIWidget& widget);

} // namespace html::layout
