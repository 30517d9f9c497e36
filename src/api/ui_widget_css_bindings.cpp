// Class UIWidget, continued: the CSS display value, the icon placement and the
// text draw order.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_widget.h"

namespace api {

// Registers the display value and the icon's colour, placement and alignment. bindUIWidget calls
// it after registering the class, and the methods join the same UIWidget that the other groups
// fill.
void bindWidgetCss()
{
    using W = UIWidget;
    bindMethod<W>("setDisplay", &W::setDisplay);
    bindMethod<W>("getDisplay", &W::getDisplay);
    // The icon's source is set through setIcon, which bindWidgetImage registers; only its look and
    // position are handled here.
    bindMethod<W>("setIconColor", &W::setIconColor);
    bindMethod<W>("setIconOffsetX", &W::setIconOffsetX);
    bindMethod<W>("setIconOffsetY", &W::setIconOffsetY);
    bindMethod<W>("setIconOffset", &W::setIconOffset);
    bindMethod<W>("setIconWidth", &W::setIconWidth);
    bindMethod<W>("setIconHeight", &W::setIconHeight);
    bindMethod<W>("setIconSize", &W::setIconSize);
    bindMethod<W>("setIconRect", &W::setIconRect);
    bindMethod<W>("setIconClip", &W::setIconClip);
    bindMethod<W>("setIconAlign", &W::setIconAlign);
    bindMethod<W>("getIconColor", &W::getIconColor);
    bindMethod<W>("getIconOffsetX", &W::getIconOffsetX);
    bindMethod<W>("getIconOffsetY", &W::getIconOffsetY);
    bindMethod<W>("getIconOffset", &W::getIconOffset);
    bindMethod<W>("getIconWidth", &W::getIconWidth);
    bindMethod<W>("getIconHeight", &W::getIconHeight);
    bindMethod<W>("getIconSize", &W::getIconSize);
    bindMethod<W>("getIconRect", &W::getIconRect);
    bindMethod<W>("getIconClip", &W::getIconClip);
    bindMethod<W>("getIconAlign", &W::getIconAlign);
    // The other draw orders, for background, image, icon and border, are registered by
    // bindShaderAndDrawOrders. This one has no getter beside it.
    bindMethod<W>("setTextDrawOrder", &W::setTextDrawOrder);
}

} // namespace api
