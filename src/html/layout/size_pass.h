#pragma once

// The size step of the HTML layout: what is pending about a widget's own
// width and height in the current size pass, then its content's layout by
// display. Block and inline flow is placed by anchors afterwards.

class UIWidget;

namespace html::layout {

void updateSize(UIWidget& widget);

} // namespace html::layout
