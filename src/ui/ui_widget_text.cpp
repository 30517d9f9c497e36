// The widget's text: its font, layout, wrapping and painter.

#include "ui/ui_widget.h"

void UIWidget::parseTextStyle(const CVMLNodePtr& /*styleNode*/) {}

void UIWidget::drawText(const Rect& /*screenRect*/) {}
