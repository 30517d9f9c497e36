// Class UIWidget, continued: what a widget draws with (colours, background,
// border, opacity, rotation, shader, clipping and the painters' draw orders).

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_widget.h"

namespace api {

namespace {

// Registers the setters for colour, background, border, opacity, rotation and clipping. Their
// readers are in bindDrawingGetters, except isClipping, which bindStateQueries registers.
void bindDrawingSetters()
{
    using W = UIWidget;
    bindMethod<W>("setColor", &W::setColor);
    bindMethod<W>("setBackgroundColor", &W::setBackgroundColor);
    bindMethod<W>("setBackgroundOffsetX", &W::setBackgroundOffsetX);
    bindMethod<W>("setBackgroundOffsetY", &W::setBackgroundOffsetY);
    bindMethod<W>("setBackgroundOffset", &W::setBackgroundOffset);
    bindMethod<W>("setBackgroundWidth", &W::setBackgroundWidth);
    bindMethod<W>("setBackgroundHeight", &W::setBackgroundHeight);
    bindMethod<W>("setBackgroundSize", &W::setBackgroundSize);
    bindMethod<W>("setBackgroundRect", &W::setBackgroundRect);
    // The border takes one width and one colour for the whole frame, or a value for each side.
    // Only the sides can be read back, so a script that calls setBorderWidth checks the result
    // through getBorderTopWidth and its three siblings.
    bindMethod<W>("setBorderWidth", &W::setBorderWidth);
    bindMethod<W>("setBorderWidthTop", &W::setBorderWidthTop);
    bindMethod<W>("setBorderWidthRight", &W::setBorderWidthRight);
    bindMethod<W>("setBorderWidthBottom", &W::setBorderWidthBottom);
    bindMethod<W>("setBorderWidthLeft", &W::setBorderWidthLeft);
    bindMethod<W>("setBorderColor", &W::setBorderColor);
    bindMethod<W>("setBorderColorTop", &W::setBorderColorTop);
    bindMethod<W>("setBorderColorRight", &W::setBorderColorRight);
    bindMethod<W>("setBorderColorBottom", &W::setBorderColorBottom);
    bindMethod<W>("setBorderColorLeft", &W::setBorderColorLeft);
    bindMethod<W>("setOpacity", &W::setOpacity);
    bindMethod<W>("setRotation", &W::setRotation);
    // A method of its own beside setRotation, not a second name for it; getRotation is the one
    // reader for both.
    bindMethod<W>("rotate", &W::rotate);
    bindMethod<W>("setClipping", &W::setClipping);
}

// Registers the readers for the values set above. A property added to one of the two functions
// usually needs its counterpart in the other.
void bindDrawingGetters()
{
    using W = UIWidget;
    bindMethod<W>("getColor", &W::getColor);
    bindMethod<W>("getBackgroundColor", &W::getBackgroundColor);
    bindMethod<W>("getBackgroundOffsetX", &W::getBackgroundOffsetX);
    bindMethod<W>("getBackgroundOffsetY", &W::getBackgroundOffsetY);
    bindMethod<W>("getBackgroundOffset", &W::getBackgroundOffset);
    bindMethod<W>("getBackgroundWidth", &W::getBackgroundWidth);
    bindMethod<W>("getBackgroundHeight", &W::getBackgroundHeight);
    bindMethod<W>("getBackgroundSize", &W::getBackgroundSize);
    bindMethod<W>("getBackgroundRect", &W::getBackgroundRect);
    // The side stands before the property here but after it in the setters: setBorderWidthTop
    // pairs with getBorderTopWidth, setBorderColorLeft with getBorderLeftColor. Scripts depend on
    // both spellings, so evening them out would break callers.
    bindMethod<W>("getBorderTopColor", &W::getBorderTopColor);
    bindMethod<W>("getBorderRightColor", &W::getBorderRightColor);
    bindMethod<W>("getBorderBottomColor", &W::getBorderBottomColor);
    bindMethod<W>("getBorderLeftColor", &W::getBorderLeftColor);
    bindMethod<W>("getBorderTopWidth", &W::getBorderTopWidth);
    bindMethod<W>("getBorderRightWidth", &W::getBorderRightWidth);
    bindMethod<W>("getBorderBottomWidth", &W::getBorderBottomWidth);
    bindMethod<W>("getBorderLeftWidth", &W::getBorderLeftWidth);
    bindMethod<W>("getOpacity", &W::getOpacity);
    bindMethod<W>("getRotation", &W::getRotation);
}

void bindShaderAndDrawOrders()
{
    using W = UIWidget;
    // Through the virtual operations: a widget class that shades something
    // else answers with its own.
    bindMethod<W>("setShader", &W::setShader);
    bindMethod<W>("hasShader", &W::hasShader);
    // Four of the five draw orders; setTextDrawOrder is registered by bindWidgetCss.
    bindMethod<W>("setBackgroundDrawOrder", &W::setBackgroundDrawOrder);
    bindMethod<W>("setImageDrawOrder", &W::setImageDrawOrder);
    bindMethod<W>("setIconDrawOrder", &W::setIconDrawOrder);
    bindMethod<W>("setBorderDrawOrder", &W::setBorderDrawOrder);
}

} // namespace

// The one entry point of this file, called by bindUIWidget once the class is registered. The three
// helpers have internal linkage, so a further group must be added here to take effect.
void bindWidgetDrawing()
{
    bindDrawingSetters();
    bindDrawingGetters();
    bindShaderAndDrawOrders();
}

} // namespace api
