// Class Creature: a living thing on the map, its look and its server state.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/map/tile.h"
#include "game/session/game_value_casts.h"
#include "game/world/creature.h"

namespace api {

// The names below go into the class table of Creature even if a parent class declares the method:
// C is given explicitly as T, and only the declaring class FC is deduced from the pointer. A bare
// method pointer works only while the name has one overload; a second one would need a cast, as
// importFont has in the font bindings.
void bindCreature()
{
    using T = Creature;
    // The second argument replaces the default parent LuaObject, so Creature is registered as a
    // child of Thing.
    registerClass<Creature, Thing>();
    // The table name is a literal here, while bindMethod records under the demangled type name;
    // renaming the class means changing this string too, or create would be filed apart from the
    // methods. The adapter takes no arguments and returns a shared pointer to a
    // default-constructed creature.
    bindStatic("Creature", "create", [] { return std::make_shared<Creature>(); });
    bindMethod<T>("getId", &T::getId);
    bindMethod<T>("getMasterId", &T::getMasterId);
    bindMethod<T>("getName", &T::getName);
    bindMethod<T>("setShopName", &T::setShopName);
    bindMethod<T>("getHealthPercent", &T::getHealthPercent);
    bindMethod<T>("getManaPercent", &T::getManaPercent);
    bindMethod<T>("getSpeed", &T::getSpeed);
    bindMethod<T>("getBaseSpeed", &T::getBaseSpeed);
    bindMethod<T>("getSkull", &T::getSkull);
    bindMethod<T>("getShield", &T::getShield);
    bindMethod<T>("getEmblem", &T::getEmblem);
    bindMethod<T>("getType", &T::getType);
    bindMethod<T>("getIcon", &T::getIcon);
    bindMethod<T>("setOutfit", &T::setOutfit);
    bindMethod<T>("getOutfit", &T::getOutfit);
    bindMethod<T>("getDirection", &T::getDirection);
    bindMethod<T>("getStepProgress", &T::getStepProgress);
    bindMethod<T>("getWalkTicksElapsed", &T::getWalkTicksElapsed);
    bindMethod<T>("getStepTicksLeft", &T::getStepTicksLeft);
    bindMethod<T>("setDirection", &T::setDirection);
    bindMethod<T>("setStaticWalking", &T::setStaticWalking);
    bindMethod<T>("setManaPercent", &T::setManaPercent);
    bindMethod<T>("showStaticSquare", &T::showStaticSquare);
    bindMethod<T>("hideStaticSquare", &T::hideStaticSquare);
    bindMethod<T>("isWalking", &T::isWalking);
    bindMethod<T>("isInvisible", &T::isInvisible);
    bindMethod<T>("isDead", &T::isDead);
    bindMethod<T>("isRemoved", &T::isRemoved);
    bindMethod<T>("canBeSeen", &T::canBeSeen);
    bindMethod<T>("jump", &T::jump);
    bindMethod<T>("setDisableWalkAnimation", &T::setDisableWalkAnimation);
    bindMethod<T>("isDisabledWalkAnimation", &T::isDisabledWalkAnimation);
    bindMethod<T>("isTimedSquareVisible", &T::isTimedSquareVisible);
    bindMethod<T>("getTimedSquareColor", &T::getTimedSquareColor);
    bindMethod<T>("isStaticSquareVisible", &T::isStaticSquareVisible);
    bindMethod<T>("getStaticSquareColor", &T::getStaticSquareColor);
    bindMethod<T>("setTyping", &T::setTyping);
    bindMethod<T>("getTyping", &T::getTyping);
    bindMethod<T>("isFullHealth", &T::isFullHealth);
    bindMethod<T>("isCovered", &T::isCovered);
    bindMethod<T>("canShoot", &T::canShoot);
    bindMethod<T>("setVocation", &T::setVocation);
    bindMethod<T>("getVocation", &T::getVocation);
}

} // namespace api
