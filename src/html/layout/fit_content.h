#pragma once

// Fit-content measurement: the natural size of a widget's content, as the
// widest line of its children and their summed height, each child measured
// again where its own size is not known in the current size pass. The
// measured widget takes that size itself (plus its paddings) when its width
// or height is still pending in the pass.

class UIWidget;

namespace html::layout {

// Deeper widgets are taken at the size they have, so that a pathological
// document cannot run the measurement out of stack. Every document read
// from text is shallower.
constexpr int kMaxFitContentDepth = 256;

// width: raised to the widest line of the content (paddings not included);
// height: increased by the content's summed height. availableWidth: where
// runs of inline children wrap, 0 for never; negative asks for it to be
// derived from the widget (0 for a fit-content width, else its content
// width). Floated, absolutely positioned and undisplayed children count
// for nothing.
void applyFitContentRecursive(UIWidget& widget, int& width, int& height, int availableWidth);

} // namespace html::layout
