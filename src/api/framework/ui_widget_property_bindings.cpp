// Class UIWidget, second half of its names in the order scripts see them:
// geometry, colours, background, icon, border, margin, padding, opacity and
// rotation, the CSS offsets, the image, the text and font, shaders, the HTML
// bridge, draw orders, text event listeners and text overflow.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_widget.h"

namespace api {

namespace {

// Publishes UIWidget's property functions to scripts by pairing each script name with a function
// pointer. bindWidgetProperties is the entry point and runs the five helpers in turn; they pass
// nothing to one another and only add names to the same class. None of them registers UIWidget, so
// the class has to be registered before the entry point runs. Apart from one static function, each
// entry acts on the widget a script calls it on. The strings are the contract with scripts:
// renaming a C++ member leaves them valid, while changing a string breaks the scripts that use it.
void bindPropertySetters()
{
    using W = UIWidget;
    // W is given explicitly because a pointer to an inherited member carries the base class in its
    // type, so the pointer alone would not always name UIWidget. The compiler checks the pointer
    // but not the string: a misspelt name still builds and only shows up when a script calls it.
    bindMethod<W>("setX", &W::setX);
    bindMethod<W>("setY", &W::setY);
    bindMethod<W>("setWidth", &W::setWidth);
    bindMethod<W>("setHeight", &W::setHeight);
    bindMethod<W>("setSize", &W::setSize);
    bindMethod<W>("setMinWidth", &W::setMinWidth);
    bindMethod<W>("setMaxWidth", &W::setMaxWidth);
    bindMethod<W>("setMinHeight", &W::setMinHeight);
    bindMethod<W>("setMaxHeight", &W::setMaxHeight);
    bindMethod<W>("setMinSize", &W::setMinSize);
    bindMethod<W>("setMaxSize", &W::setMaxSize);
    bindMethod<W>("setPosition", &W::setPosition);
    bindMethod<W>("setColor", &W::setColor);
    bindMethod<W>("setBackgroundColor", &W::setBackgroundColor);
    // Single axes, the whole offset or size, and the rect are separate native functions. Nothing
    // is split or merged at this level, so how one setter affects the values of another is decided
    // inside UIWidget.
    bindMethod<W>("setBackgroundOffsetX", &W::setBackgroundOffsetX);
    bindMethod<W>("setBackgroundOffsetY", &W::setBackgroundOffsetY);
    bindMethod<W>("setBackgroundOffset", &W::setBackgroundOffset);
    bindMethod<W>("setBackgroundWidth", &W::setBackgroundWidth);
    bindMethod<W>("setBackgroundHeight", &W::setBackgroundHeight);
    bindMethod<W>("setBackgroundSize", &W::setBackgroundSize);
    bindMethod<W>("setBackgroundRect", &W::setBackgroundRect);
    // No getter is bound for the icon itself, only for its colour, placement, clip and alignment.
    // A script that needs to know later which icon it set has to remember it.
    bindMethod<W>("setIcon", &W::setIcon);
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
    bindMethod<W>("setBorderWidth", &W::setBorderWidth);
    // The setters put the side last, the getters put it in the middle: setBorderWidthTop is read
    // back with getBorderTopWidth, and setBorderColorTop with getBorderTopColor. Keep both
    // spellings, since scripts look the names up exactly as written.
    bindMethod<W>("setBorderWidthTop", &W::setBorderWidthTop);
    bindMethod<W>("setBorderWidthRight", &W::setBorderWidthRight);
    bindMethod<W>("setBorderWidthBottom", &W::setBorderWidthBottom);
    bindMethod<W>("setBorderWidthLeft", &W::setBorderWidthLeft);
    bindMethod<W>("setBorderColor", &W::setBorderColor);
    bindMethod<W>("setBorderColorTop", &W::setBorderColorTop);
    bindMethod<W>("setBorderColorRight", &W::setBorderColorRight);
    bindMethod<W>("setBorderColorBottom", &W::setBorderColorBottom);
    bindMethod<W>("setBorderColorLeft", &W::setBorderColorLeft);
    // The whole, horizontal and vertical forms exist as setters only. After setMargin a script
    // reads the result side by side, through getMarginTop and the other three; padding follows the
    // same pattern.
    bindMethod<W>("setMargin", &W::setMargin);
    bindMethod<W>("setMarginHorizontal", &W::setMarginHorizontal);
    bindMethod<W>("setMarginVertical", &W::setMarginVertical);
    bindMethod<W>("setMarginTop", &W::setMarginTop);
    bindMethod<W>("setMarginRight", &W::setMarginRight);
    bindMethod<W>("setMarginBottom", &W::setMarginBottom);
    bindMethod<W>("setMarginLeft", &W::setMarginLeft);
    bindMethod<W>("setPadding", &W::setPadding);
    bindMethod<W>("setPaddingHorizontal", &W::setPaddingHorizontal);
    bindMethod<W>("setPaddingVertical", &W::setPaddingVertical);
    bindMethod<W>("setPaddingTop", &W::setPaddingTop);
    bindMethod<W>("setPaddingRight", &W::setPaddingRight);
    bindMethod<W>("setPaddingBottom", &W::setPaddingBottom);
    bindMethod<W>("setPaddingLeft", &W::setPaddingLeft);
    bindMethod<W>("setOpacity", &W::setOpacity);
    bindMethod<W>("setRotation", &W::setRotation);
    // These offsets and the placement can be set but not read back through the names bound here.
    // They are members of their own, not aliases of setX, setY or the margin setters.
    bindMethod<W>("setTop", &W::setTop);
    bindMethod<W>("setBottom", &W::setBottom);
    bindMethod<W>("setRight", &W::setRight);
    bindMethod<W>("setLeft", &W::setLeft);
    bindMethod<W>("setPlacement", &W::setPlacement);
}

// Not an exact mirror of bindPropertySetters: some values can only be read, others only written. A
// property that needs both directions takes an entry in each function, as nothing derives one from
// the other.
void bindPropertyGetters()
{
    using W = UIWidget;
    // Taking the address works without a cast only while the member has a single overload. Adding
    // a second one, such as a const and a non-const version, makes &W::getX ambiguous and stops
    // the build here until the signature is spelled out.
    bindMethod<W>("getX", &W::getX);
    bindMethod<W>("getY", &W::getY);
    bindMethod<W>("getPosition", &W::getPosition);
    // The centre has no setter of its own, and neither has the rect below; scripts change the
    // geometry through the position and size setters instead.
    bindMethod<W>("getCenter", &W::getCenter);
    bindMethod<W>("getWidth", &W::getWidth);
    bindMethod<W>("getHeight", &W::getHeight);
    bindMethod<W>("getSize", &W::getSize);
    bindMethod<W>("getRect", &W::getRect);
    bindMethod<W>("getMinWidth", &W::getMinWidth);
    bindMethod<W>("getMaxWidth", &W::getMaxWidth);
    bindMethod<W>("getMinHeight", &W::getMinHeight);
    bindMethod<W>("getMaxHeight", &W::getMaxHeight);
    bindMethod<W>("getMinSize", &W::getMinSize);
    bindMethod<W>("getMaxSize", &W::getMaxSize);
    bindMethod<W>("getColor", &W::getColor);
    bindMethod<W>("getBackgroundColor", &W::getBackgroundColor);
    bindMethod<W>("getBackgroundOffsetX", &W::getBackgroundOffsetX);
    bindMethod<W>("getBackgroundOffsetY", &W::getBackgroundOffsetY);
    bindMethod<W>("getBackgroundOffset", &W::getBackgroundOffset);
    bindMethod<W>("getBackgroundWidth", &W::getBackgroundWidth);
    bindMethod<W>("getBackgroundHeight", &W::getBackgroundHeight);
    bindMethod<W>("getBackgroundSize", &W::getBackgroundSize);
    bindMethod<W>("getBackgroundRect", &W::getBackgroundRect);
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
    bindMethod<W>("getBorderTopColor", &W::getBorderTopColor);
    bindMethod<W>("getBorderRightColor", &W::getBorderRightColor);
    bindMethod<W>("getBorderBottomColor", &W::getBorderBottomColor);
    bindMethod<W>("getBorderLeftColor", &W::getBorderLeftColor);
    bindMethod<W>("getBorderTopWidth", &W::getBorderTopWidth);
    bindMethod<W>("getBorderRightWidth", &W::getBorderRightWidth);
    bindMethod<W>("getBorderBottomWidth", &W::getBorderBottomWidth);
    bindMethod<W>("getBorderLeftWidth", &W::getBorderLeftWidth);
    // The one image getter bound outside bindImage, where its setter is. Binding it there as well
    // would give the same name two entries.
    bindMethod<W>("getImageSource", &W::getImageSource);
    bindMethod<W>("getMarginTop", &W::getMarginTop);
    bindMethod<W>("getMarginRight", &W::getMarginRight);
    bindMethod<W>("getMarginBottom", &W::getMarginBottom);
    bindMethod<W>("getMarginLeft", &W::getMarginLeft);
    bindMethod<W>("getPaddingTop", &W::getPaddingTop);
    bindMethod<W>("getPaddingRight", &W::getPaddingRight);
    bindMethod<W>("getPaddingBottom", &W::getPaddingBottom);
    bindMethod<W>("getPaddingLeft", &W::getPaddingLeft);
    bindMethod<W>("getOpacity", &W::getOpacity);
    bindMethod<W>("getRotation", &W::getRotation);
}

// Unlike the general properties, the image keeps its setters and getters in one function, setters
// first.
void bindImage()
{
    using W = UIWidget;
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
    // Repetition can be switched but not queried: of the image switches, only fixed ratio, smooth
    // and auto resize have an "is" counterpart below.
    bindMethod<W>("setImageRepeated", &W::setImageRepeated);
    bindMethod<W>("setImageSmooth", &W::setImageSmooth);
    bindMethod<W>("setImageAutoResize", &W::setImageAutoResize);
    bindMethod<W>("setImageBorderTop", &W::setImageBorderTop);
    bindMethod<W>("setImageBorderRight", &W::setImageBorderRight);
    bindMethod<W>("setImageBorderBottom", &W::setImageBorderBottom);
    bindMethod<W>("setImageBorderLeft", &W::setImageBorderLeft);
    // Sets the border through one call, but there is no getter of the same form; scripts read the
    // four sides separately.
    bindMethod<W>("setImageBorder", &W::setImageBorder);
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
    // The texture's dimensions are read-only here and come from other members than getImageWidth
    // and getImageHeight, so a script must not use one pair in place of the other.
    bindMethod<W>("getImageTextureWidth", &W::getImageTextureWidth);
    bindMethod<W>("getImageTextureHeight", &W::getImageTextureHeight);
}

// Groups actions, setters and getters for the text and its font. The shader entries sit here too,
// although they concern the widget and not only its text.
void bindText()
{
    using W = UIWidget;
    bindMethod<W>("resizeToText", &W::resizeToText);
    bindMethod<W>("clearText", &W::clearText);
    bindMethod<W>("setText", &W::setText);
    bindMethod<W>("setColoredText", &W::setColoredText);
    bindMethod<W>("setTextAlign", &W::setTextAlign);
    bindMethod<W>("setTextOffset", &W::setTextOffset);
    bindMethod<W>("setTextWrap", &W::setTextWrap);
    // The general, vertical and horizontal switches are three separate calls, and none has a query
    // bound. A script that toggles one has to keep the state on its own side.
    bindMethod<W>("setTextAutoResize", &W::setTextAutoResize);
    bindMethod<W>("setTextVerticalAutoResize", &W::setTextVerticalAutoResize);
    bindMethod<W>("setTextHorizontalAutoResize", &W::setTextHorizontalAutoResize);
    bindMethod<W>("setFont", &W::setFont);
    bindMethod<W>("setFontScale", &W::setFontScale);
    bindMethod<W>("setTTFFont", &W::setTTFFont);
    bindMethod<W>("setStroke", &W::setStroke);
    // Through the virtual operations: a widget class that shades something
    // else answers with its own.
    bindMethod<W>("setShader", &W::setShader);
    bindMethod<W>("getText", &W::getText);
    bindMethod<W>("getDrawText", &W::getDrawText);
    bindMethod<W>("getTextAlign", &W::getTextAlign);
    bindMethod<W>("getTextOffset", &W::getTextOffset);
    bindMethod<W>("getFont", &W::getFont);
    bindMethod<W>("getTextSize", &W::getTextSize);
    // Scripts can ask whether a shader is set, but no entry here hands the shader back.
    bindMethod<W>("hasShader", &W::hasShader);
}

// Collects what fits none of the other groups: neighbours, HTML, draw orders, text events and
// overflow. The last entry differs in kind, as it is bound to the class name and needs no widget
// to be called.
void bindNeighboursAndHtml()
{
    using W = UIWidget;
    bindMethod<W>("disableUpdateTemporarily", &W::disableUpdateTemporarily);
    bindMethod<W>("getNextWidget", &W::getNextWidget);
    bindMethod<W>("getPrevWidget", &W::getPrevWidget);
    bindMethod<W>("hasAnchoredLayout", &W::hasAnchoredLayout);
    bindMethod<W>("isOnHtml", &W::isOnHtml);
    bindMethod<W>("append", &W::append);
    bindMethod<W>("prepend", &W::prepend);
    bindMethod<W>("insert", &W::insert);
    bindMethod<W>("html", &W::html);
    bindMethod<W>("remove", &W::remove);
    bindMethod<W>("getHtmlId", &W::getHtmlId);
    // Background, image, icon, text and border each have their own order setter, so moving one
    // part takes one call and leaves the other calls alone. None of the orders can be read back
    // here.
    bindMethod<W>("setBackgroundDrawOrder", &W::setBackgroundDrawOrder);
    bindMethod<W>("setImageDrawOrder", &W::setImageDrawOrder);
    bindMethod<W>("setIconDrawOrder", &W::setIconDrawOrder);
    bindMethod<W>("setTextDrawOrder", &W::setTextDrawOrder);
    bindMethod<W>("setBorderDrawOrder", &W::setBorderDrawOrder);
    bindMethod<W>("querySelectorAll", &W::querySelectorAll);
    bindMethod<W>("querySelector", &W::querySelector);
    bindMethod<W>("getTextByPos", &W::getTextByPos);
    bindMethod<W>("setEventListener", &W::setEventListener);
    bindMethod<W>("removeEventListener", &W::removeEventListener);
    bindMethod<W>("hasEventListener", &W::hasEventListener);
    // Length and character are set by two independent calls; the bindings neither join them nor
    // demand an order between them.
    bindMethod<W>("setTextOverflowLength", &W::setTextOverflowLength);
    bindMethod<W>("setTextOverflowCharacter", &W::setTextOverflowCharacter);
    // Scripts put player names and chat lines into coloured text through it.
    bindStatic("UIWidget", "escapeColoredText", &W::escapeColoredText);
}

} // namespace

// The only function here visible to other source files; the helpers stay in the unnamed namespace.
void bindWidgetProperties()
{
    // The sequence keeps the order in which scripts see the names. It does not decide which
    // function a name reaches, because no name is bound by two helpers.
    bindPropertySetters();
    bindPropertyGetters();
    bindImage();
    bindText();
    bindNeighboursAndHtml();
}

} // namespace api
