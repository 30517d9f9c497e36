// Class UIEffect: the widget that shows a magic effect.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/ui/ui_effect.h"

namespace api {

// Registers the script class UIEffect on top of UIWidget. Scripts make a widget with create,
// choose the effect by id or as an object, and read the settings back through matching getters.
void bindUIEffect()
{
    using W = UIEffect;
    registerClass<UIEffect, UIWidget>();
    // Takes no arguments, so the effect has to be set afterwards.
    bindStatic("UIEffect", "create", [] { return std::make_shared<UIEffect>(); });
    bindMethod<W>("setEffectId", &W::setEffectId);
    bindMethod<W>("setEffectVisible", &W::setEffectVisible);
    bindMethod<W>("setEffect", &W::setEffect);
    bindMethod<W>("setVirtual", &W::setVirtual);
    bindMethod<W>("clearEffect", &W::clearEffect);
    bindMethod<W>("getEffectId", &W::getEffectId);
    bindMethod<W>("getEffect", &W::getEffect);
    bindMethod<W>("isVirtual", &W::isVirtual);
    bindMethod<W>("isEffectVisible", &W::isEffectVisible);
}

} // namespace api
