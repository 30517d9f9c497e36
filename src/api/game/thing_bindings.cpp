// Class Thing: everything that stands on a map tile.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/map/tile.h"
#include "game/session/container.h"
#include "game/session/game_value_casts.h"
#include "game/world/thing.h"

namespace api {

namespace {

// Gives scripts the Thing class, whose names derived classes such as Item and Missile reach
// through the class chain. bindThing registers it under AttachableObject and fills the one table
// from three helpers: state, kind tests, and looks with other type data. A name bound again by a
// derived class is found there first, so changing an entry here may not affect items: getId,
// isStackable and getMarketData, for example, have entries of their own in Item.
void bindThingState()
{
    using T = Thing;
    bindMethod<T>("setId", &T::setId);
    bindMethod<T>("setShader", &T::setShader);
    bindMethod<T>("setPosition", &T::setPosition);
    // Scripts see lua_setMarked under the plain name setMarked; the prefix exists only in C++.
    // setHighlight is bound the same way.
    bindMethod<T>("setMarked", &T::lua_setMarked);
    bindMethod<T>("setAnimate", &T::setAnimate);
    bindMethod<T>("isMarked", &T::isMarked);
    bindMethod<T>("getId", &T::getId);
    bindMethod<T>("getTile", &T::getTile);
    bindMethod<T>("getPosition", &T::getPosition);
    bindMethod<T>("getStackPos", &T::getStackPos);
    bindMethod<T>("getMarketData", &T::getMarketData);
    bindMethod<T>("getNpcSaleData", &T::getNpcSaleData);
    bindMethod<T>("getMeanPrice", &T::getMeanPrice);
    bindMethod<T>("getStackPriority", &T::getStackPriority);
    bindMethod<T>("getParentContainer", &T::getParentContainer);
}

// Tests a script can ask of a Thing before it uses names of a derived class, such as Item's
// getCount, which this table lacks.
void bindThingKinds()
{
    using T = Thing;
    bindMethod<T>("isItem", &T::isItem);
    bindMethod<T>("isMonster", &T::isMonster);
    bindMethod<T>("isNpc", &T::isNpc);
    bindMethod<T>("isCreature", &T::isCreature);
    bindMethod<T>("isEffect", &T::isEffect);
    bindMethod<T>("isMissile", &T::isMissile);
    bindMethod<T>("isPlayer", &T::isPlayer);
    bindMethod<T>("isLocalPlayer", &T::isLocalPlayer);
    bindMethod<T>("isGround", &T::isGround);
    bindMethod<T>("isGroundBorder", &T::isGroundBorder);
    bindMethod<T>("isOnBottom", &T::isOnBottom);
    bindMethod<T>("isOnTop", &T::isOnTop);
    bindMethod<T>("isContainer", &T::isContainer);
    bindMethod<T>("isForceUse", &T::isForceUse);
    bindMethod<T>("isMultiUse", &T::isMultiUse);
    bindMethod<T>("isRotateable", &T::isRotateable);
    bindMethod<T>("isNotMoveable", &T::isNotMoveable);
    bindMethod<T>("isPickupable", &T::isPickupable);
    bindMethod<T>("isIgnoreLook", &T::isIgnoreLook);
    bindMethod<T>("isStackable", &T::isStackable);
    bindMethod<T>("isHookSouth", &T::isHookSouth);
    bindMethod<T>("isTranslucent", &T::isTranslucent);
    bindMethod<T>("isFullGround", &T::isFullGround);
    bindMethod<T>("isMarketable", &T::isMarketable);
    bindMethod<T>("isUsable", &T::isUsable);
    bindMethod<T>("isWrapable", &T::isWrapable);
    bindMethod<T>("isUnwrapable", &T::isUnwrapable);
    bindMethod<T>("isTopEffect", &T::isTopEffect);
    bindMethod<T>("isLyingCorpse", &T::isLyingCorpse);
}

void bindThingLooks()
{
    using T = Thing;
    bindMethod<T>("getDefaultAction", &T::getDefaultAction);
    bindMethod<T>("getClassification", &T::getClassification);
    bindMethod<T>("getEncyclopediaType", &T::getEncyclopediaType);
    bindMethod<T>("getProficiencyId", &T::getProficiencyId);
    bindMethod<T>("setHighlight", &T::lua_setHighlight);
    bindMethod<T>("isHighlighted", &T::isHighlighted);
    bindMethod<T>("getExactSize", &T::getExactSize);
    bindMethod<T>("getScaleFactor", &T::getScaleFactor);
    bindMethod<T>("setScaleFactor", &T::setScaleFactor);
    bindMethod<T>("canAnimate", &T::canAnimate);
    bindMethod<T>("isAmmo", &T::isAmmo);
    // Of the expiry tests, Thing's table has just this one; hasExpire and hasClockExpire are bound
    // by Item and ThingType.
    bindMethod<T>("hasExpireStop", &T::hasExpireStop);
    // The script name ends in Wearout here but in WearOut for Item and ThingType. Lua names are
    // case-sensitive, so these are separate entries, and an Item answers to both.
    bindMethod<T>("hasWearout", &T::hasWearOut);
}

} // namespace

void bindThing()
{
    registerClass<Thing, AttachableObject>();
    bindThingState();
    bindThingKinds();
    bindThingLooks();
}

} // namespace api
