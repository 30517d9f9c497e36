#pragma once

// Fit-content measurement of a widget's content. Not part of this build
// yet: the step measures nothing and leaves width and height as they are.

class UIWidget;

namespace html::layout {

void applyFitContentRecursive(UIWidget& widget, int& width, int& height, int availableWidth);

} // namespace html::layout
