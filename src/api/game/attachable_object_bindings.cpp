// Class AttachableObject: the base of things and tiles, carrying attached
// effects, particle effects and widgets.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game_value_casts.h"
#include "game/world/attachable_object.h"
#include "game/world/attached_effect.h"
#include "ui/ui_widget.h"

namespace api {

// Publishes three kinds of attachment on one class: effects, particle effects and widgets. The
// class is registered first, then its names are added, and bindThing runs later in
// registerGameFunctions.
void bindAttachableObject()
{
    using T = AttachableObject;
    registerClass<AttachableObject>();
    bindMethod<T>("getAttachedEffects", &T::getAttachedEffects);
    bindMethod<T>("attachEffect", &T::attachEffect);
    bindMethod<T>("detachEffect", &T::detachEffect);
    bindMethod<T>("detachEffectById", &T::detachEffectById);
    bindMethod<T>("getAttachedEffectById", &T::getAttachedEffectById);
    bindMethod<T>("clearAttachedEffects", &T::clearAttachedEffects);
    // Particle effects are detached by name, whereas effects and widgets can be detached either as
    // objects or by id. Effects and particle effects each have a clear call; widgets are detached
    // one at a time.
    bindMethod<T>("attachParticleEffect", &T::attachParticleEffect);
    bindMethod<T>("detachParticleEffectByName", &T::detachParticleEffectByName);
    bindMethod<T>("clearAttachedParticlesEffect", &T::clearAttachedParticlesEffect);
    bindMethod<T>("getAttachedWidgets", &T::getAttachedWidgets);
    bindMethod<T>("attachWidget", &T::attachWidget);
    bindMethod<T>("detachWidget", &T::detachWidget);
    bindMethod<T>("detachWidgetById", &T::detachWidgetById);
    bindMethod<T>("getAttachedWidgetById", &T::getAttachedWidgetById);
}

} // namespace api
