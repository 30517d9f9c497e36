// Class AttachedEffect: a decoration drawn with a thing or a tile, and
// g_attachedEffects, the registry of its templates.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game_value_casts.h"
#include "game/world/attached_effect.h"
#include "game/world/attached_effect_manager.h"
#include "graphics/draw_pool.h"

namespace api {

// Publishes attached effects in two parts: a table of functions that all act on the one global
// manager, and a class whose functions act on the effect a script holds. The two functions share
// no state and are called separately by registerGameFunctions, the manager's before the class's.
void bindAttachedEffectManager()
{
    const std::string table = "g_attachedEffects";
    // The bindings receive this address, not a copy, so script calls change the same manager the
    // C++ side uses. It has to stay alive as long as scripts can call the table.
    AttachedEffectManager* manager = &g_attachedEffects;
    registerSingleton(table);
    bindSingleton(table, "getById", &AttachedEffectManager::getById, manager);
    bindSingleton(table, "registerByThing", &AttachedEffectManager::registerByThing, manager);
    bindSingleton(table, "registerByImage", &AttachedEffectManager::registerByImage, manager);
    bindSingleton(table, "remove", &AttachedEffectManager::remove, manager);
    bindSingleton(table, "clear", &AttachedEffectManager::clear, manager);
}

void bindAttachedEffect()
{
    using T = AttachedEffect;
    registerClass<AttachedEffect>();
    // Bound to the class name because there is no effect yet to call it on; clone, by contrast,
    // needs an existing one.
    bindStatic("AttachedEffect", "create", &T::create);
    bindMethod<T>("clone", &T::clone);
    bindMethod<T>("getId", &T::getId);
    bindMethod<T>("getSpeed", &T::getSpeed);
    bindMethod<T>("setOnTop", &T::setOnTop);
    bindMethod<T>("setSpeed", &T::setSpeed);
    bindMethod<T>("setDisableWalkAnimation", &T::setDisableWalkAnimation);
    bindMethod<T>("setOpacity", &T::setOpacity);
    bindMethod<T>("setDuration", &T::setDuration);
    bindMethod<T>("getDuration", &T::getDuration);
    bindMethod<T>("setHideOwner", &T::setHideOwner);
    bindMethod<T>("setLoop", &T::setLoop);
    bindMethod<T>("setPermanent", &T::setPermanent);
    bindMethod<T>("isPermanent", &T::isPermanent);
    bindMethod<T>("setTransform", &T::setTransform);
    bindMethod<T>("setOffset", &T::setOffset);
    bindMethod<T>("setDirOffset", &T::setDirOffset);
    bindMethod<T>("setOnTopByDir", &T::setOnTopByDir);
    bindMethod<T>("setShader", &T::setShader);
    bindMethod<T>("setSize", &T::setSize);
    bindMethod<T>("canDrawOnUI", &T::canDrawOnUI);
    bindMethod<T>("setCanDrawOnUI", &T::setCanDrawOnUI);
    // The class is registered without naming a parent, so this entry is AttachedEffect's own
    // function and does not come from the AttachableObject bindings, which use the same name.
    bindMethod<T>("attachEffect", &T::attachEffect);
    bindMethod<T>("setDrawOrder", &T::setDrawOrder);
    bindMethod<T>("setLight", &T::setLight);
    bindMethod<T>("setBounce", &T::setBounce);
    bindMethod<T>("setPulse", &T::setPulse);
    bindMethod<T>("setFade", &T::setFade);
    bindMethod<T>("setFollowOwner", &T::setFollowOwner);
    bindMethod<T>("isFollowingOwner", &T::isFollowingOwner);
    bindMethod<T>("setDirection", &T::setDirection);
    bindMethod<T>("getDirection", &T::getDirection);
    bindMethod<T>("move", &T::move);
}

} // namespace api
