// Class UIWidget: applying, merging and replacing a widget's style.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/cvml/cvml_node.h"
#include "ui/ui_widget.h"

namespace api {

void bindWidgetStyle()
{
    using W = UIWidget;
    bindMethod<W>("mergeStyle", &W::mergeStyle);
    bindMethod<W>("applyStyle", &W::applyStyle);
    bindMethod<W>("setStyle", &W::setStyle);
    bindMethod<W>("setStyleFromNode", &W::setStyleFromNode);
    bindMethod<W>("getStyle", &W::getStyle);
    bindMethod<W>("getStyleName", &W::getStyleName);
}

} // namespace api
