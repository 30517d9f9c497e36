#pragma once

// Block and inline flow placement: the anchors that tie an HTML widget to
// its parent and siblings, chosen from its CSS box and the sibling
// rectangles of the last layout.

class UIWidget;

namespace html::layout {

void applyAnchorAlignment(UIWidget& widget);

} // namespace html::layout
