// Class UIWidget, continued: the grabs, the pointer queries, the widget's
// sounds and its input settings.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "ui/ui_widget.h"

namespace api {

// Registers the input side of UIWidget. The grabs are made on a widget, but whether one is active
// is asked of g_ui, where bindUIManager registers isMouseGrabbed and isKeyboardGrabbed.
void bindWidgetInput()
{
    using W = UIWidget;
    bindMethod<W>("grabMouse", &W::grabMouse);
    bindMethod<W>("ungrabMouse", &W::ungrabMouse);
    bindMethod<W>("grabKeyboard", &W::grabKeyboard);
    bindMethod<W>("ungrabKeyboard", &W::ungrabKeyboard);
    bindMethod<W>("setClickSound", &W::setClickSound);
    bindMethod<W>("addSound", &W::addSound);
    bindMethod<W>("removeSound", &W::removeSound);
    bindMethod<W>("setAutoRepeatDelay", &W::setAutoRepeatDelay);
    // A different method from isVisible and isExplicitlyVisible, which other groups register; the
    // three names are not interchangeable.
    bindMethod<W>("isEffectivelyVisible", &W::isEffectivelyVisible);
    bindMethod<W>("isHovered", &W::isHovered);
    bindMethod<W>("isChildHovered", &W::isChildHovered);
    bindMethod<W>("isPressed", &W::isPressed);
    bindMethod<W>("isDragging", &W::isDragging);
    bindMethod<W>("getHoveredChild", &W::getHoveredChild);
    bindMethod<W>("getAutoRepeatDelay", &W::getAutoRepeatDelay);
    bindMethod<W>("getLastClickPosition", &W::getLastClickPosition);
    // Listeners are set, removed and queried through these three entries; no getter hands the
    // listener itself back to a script.
    bindMethod<W>("setEventListener", &W::setEventListener);
    bindMethod<W>("removeEventListener", &W::removeEventListener);
    bindMethod<W>("hasEventListener", &W::hasEventListener);
}

} // namespace api
