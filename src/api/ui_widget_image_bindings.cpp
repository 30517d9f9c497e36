// Class UIWidget, continued: the image, its source and placement, and the
// icon source.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_widget.h"

namespace api {

namespace {

// Registers the setters for the image and its placement, plus the icon's source. Every entry takes
// effect on the UIWidget class that bindUIWidget has already registered.
void bindImageSetters()
{
    using W = UIWidget;
    // The icon's offset, size, clip, colour and alignment are in bindWidgetCss.
    bindMethod<W>("setIcon", &W::setIcon);
    bindMethod<W>("setImageSource", &W::setImageSource);
    bindMethod<W>("setImageClip", &W::setImageClip);
    bindMethod<W>("setImageOffsetX", &W::setImageOffsetX);
    bindMethod<W>("setImageOffsetY", &W::setImageOffsetY);
    bindMethod<W>("setImageOffset", &W::setImageOffset);
    bindMethod<W>("setImageWidth", &W::setImageWidth);
    bindMethod<W>("setImageHeight", &W::setImageHeight);
    bindMethod<W>("setImageSize", &W::setImageSize);
    bindMethod<W>("setImageRect", &W::setImageRect);
    bindMethod<W>("setImageColor", &W::setImageColor);
    bindMethod<W>("setImageFixedRatio", &W::setImageFixedRatio);
    bindMethod<W>("setImageRepeated", &W::setImageRepeated);
    bindMethod<W>("setImageSmooth", &W::setImageSmooth);
    bindMethod<W>("setImageAutoResize", &W::setImageAutoResize);
    bindMethod<W>("setImageBorderTop", &W::setImageBorderTop);
    bindMethod<W>("setImageBorderRight", &W::setImageBorderRight);
    bindMethod<W>("setImageBorderBottom", &W::setImageBorderBottom);
    bindMethod<W>("setImageBorderLeft", &W::setImageBorderLeft);
    // Sets the border as a whole, where the four entries above take one side each. It has no
    // reader of its own name: the getters return the sides singly.
    bindMethod<W>("setImageBorder", &W::setImageBorder);
}

// Registers the readers for the image values. The on-or-off properties are read under an is name,
// so setImageSmooth pairs with isImageSmooth, while the rest use get.
void bindImageGetters()
{
    using W = UIWidget;
    bindMethod<W>("getImageSource", &W::getImageSource);
    bindMethod<W>("getImageClip", &W::getImageClip);
    bindMethod<W>("getImageOffsetX", &W::getImageOffsetX);
    bindMethod<W>("getImageOffsetY", &W::getImageOffsetY);
    bindMethod<W>("getImageOffset", &W::getImageOffset);
    bindMethod<W>("getImageWidth", &W::getImageWidth);
    bindMethod<W>("getImageHeight", &W::getImageHeight);
    bindMethod<W>("getImageSize", &W::getImageSize);
    bindMethod<W>("getImageRect", &W::getImageRect);
    bindMethod<W>("getImageColor", &W::getImageColor);
    bindMethod<W>("isImageFixedRatio", &W::isImageFixedRatio);
    bindMethod<W>("isImageSmooth", &W::isImageSmooth);
    bindMethod<W>("isImageAutoResize", &W::isImageAutoResize);
    bindMethod<W>("getImageBorderTop", &W::getImageBorderTop);
    bindMethod<W>("getImageBorderRight", &W::getImageBorderRight);
    bindMethod<W>("getImageBorderBottom", &W::getImageBorderBottom);
    bindMethod<W>("getImageBorderLeft", &W::getImageBorderLeft);
    // The texture's width and height have no setters here, and are separate from getImageWidth and
    // getImageHeight, which pair with setters above.
    bindMethod<W>("getImageTextureWidth", &W::getImageTextureWidth);
    bindMethod<W>("getImageTextureHeight", &W::getImageTextureHeight);
}

} // namespace

// The only function here with external linkage; bindUIWidget reaches both helpers through it.
void bindWidgetImage()
{
    bindImageSetters();
    bindImageGetters();
}

} // namespace api
