// Class UIWidget, continued: the text, its font and layout, coloured text and
// the words scripts listen to.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_widget.h"

namespace api {

void bindWidgetText()
{
    using W = UIWidget;
    bindMethod<W>("isTextWrap", &W::isTextWrap);
    bindMethod<W>("resizeToText", &W::resizeToText);
    bindMethod<W>("clearText", &W::clearText);
    bindMethod<W>("setText", &W::setText);
    bindMethod<W>("setColoredText", &W::setColoredText);
    bindMethod<W>("setTextAlign", &W::setTextAlign);
    bindMethod<W>("setTextOffset", &W::setTextOffset);
    bindMethod<W>("setTextWrap", &W::setTextWrap);
    bindMethod<W>("setTextAutoResize", &W::setTextAutoResize);
    bindMethod<W>("setTextVerticalAutoResize", &W::setTextVerticalAutoResize);
    bindMethod<W>("setTextHorizontalAutoResize", &W::setTextHorizontalAutoResize);
    bindMethod<W>("setFont", &W::setFont);
    bindMethod<W>("setFontScale", &W::setFontScale);
    bindMethod<W>("setTTFFont", &W::setTTFFont);
    bindMethod<W>("setStroke", &W::setStroke);
    bindMethod<W>("getText", &W::getText);
    bindMethod<W>("getDrawText", &W::getDrawText);
    bindMethod<W>("getTextAlign", &W::getTextAlign);
    bindMethod<W>("getTextOffset", &W::getTextOffset);
    bindMethod<W>("getFont", &W::getFont);
    bindMethod<W>("getTextSize", &W::getTextSize);
    bindMethod<W>("getTextByPos", &W::getTextByPos);
    bindMethod<W>("setTextOverflowLength", &W::setTextOverflowLength);
    bindMethod<W>("setTextOverflowCharacter", &W::setTextOverflowCharacter);
    // Scripts put player names and chat lines into coloured text through it.
    bindStatic("UIWidget", "escapeColoredText", &W::escapeColoredText);
}

} // namespace api
