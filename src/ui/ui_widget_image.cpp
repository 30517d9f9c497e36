// The widget's image and its icon: their sources, placement and painters.

#include "ui/ui_widget.h"

void UIWidget::parseImageStyle(const CVMLNodePtr& /*styleNode*/) {}

void UIWidget::drawImage(const Rect& /*screenRect*/) {}

void UIWidget::drawIcon(const Rect& /*screenRect*/) {}
