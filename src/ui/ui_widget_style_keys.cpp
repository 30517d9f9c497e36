// The style keys a widget reads from a style node. Each reader fills in as
// its properties arrive: until then a style's keys of that kind are ignored.

#include "ui/ui_widget.h"

void UIWidget::parseBaseStyle(const CVMLNodePtr& /*styleNode*/) {}

void UIWidget::parseImageStyle(const CVMLNodePtr& /*styleNode*/) {}

void UIWidget::parseTextStyle(const CVMLNodePtr& /*styleNode*/) {}
