// Class Tile: one map square and its stack of things.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/map/tile.h"
#include "game/session/game_value_casts.h"
#include "game/world/creature.h"
#include "game/world/item.h"

namespace api {

// Registers the script class Tile and ties each script name to the Tile member function of the
// same name. The entries cover the stack of things, the creatures and ground on the square, the
// tests for walking, sight and cover, and the selection, text, timer and fill settings. Nothing
// here holds a tile or adds checks of its own; a call's behaviour comes from Tile and from the
// binding helpers.
void bindTile()
{
    using T = Tile;
    // registerGameFunctions calls bindAttachableObject before this binder, so the base class comes
    // ahead of Tile.
    registerClass<Tile, AttachableObject>();
    bindMethod<T>("clean", &T::clean);
    bindMethod<T>("addThing", &T::addThing);
    bindMethod<T>("getThing", &T::getThing);
    bindMethod<T>("getThings", &T::getThings);
    bindMethod<T>("getItems", &T::getItems);
    bindMethod<T>("getThingStackPos", &T::getThingStackPos);
    bindMethod<T>("getThingCount", &T::getThingCount);
    // Each of the six top-thing names leads to a different member function, so a script has to
    // pick the one that fits its action.
    bindMethod<T>("getTopThing", &T::getTopThing);
    bindMethod<T>("removeThing", &T::removeThing);
    bindMethod<T>("getTopLookThing", &T::getTopLookThing);
    bindMethod<T>("getTopUseThing", &T::getTopUseThing);
    bindMethod<T>("getTopCreature", &T::getTopCreature);
    bindMethod<T>("getTopMoveThing", &T::getTopMoveThing);
    bindMethod<T>("getTopMultiUseThing", &T::getTopMultiUseThing);
    bindMethod<T>("getPosition", &T::getPosition);
    bindMethod<T>("getCreatures", &T::getCreatures);
    bindMethod<T>("getGround", &T::getGround);
    bindMethod<T>("isWalkable", &T::isWalkable);
    bindMethod<T>("hasElevation", &T::hasElevation);
    bindMethod<T>("hasFloorChange", &T::hasFloorChange);
    bindMethod<T>("isCovered", &T::isCovered);
    bindMethod<T>("isCompletelyCovered", &T::isCompletelyCovered);
    bindMethod<T>("isFullGround", &T::isFullGround);
    bindMethod<T>("isFullyOpaque", &T::isFullyOpaque);
    bindMethod<T>("isLookPossible", &T::isLookPossible);
    bindMethod<T>("isEmpty", &T::isEmpty);
    bindMethod<T>("isClickable", &T::isClickable);
    bindMethod<T>("isPathable", &T::isPathable);
    bindMethod<T>("hasCreatures", &T::hasCreatures);
    bindMethod<T>("select", &T::select);
    bindMethod<T>("unselect", &T::unselect);
    bindMethod<T>("isSelected", &T::isSelected);
    bindMethod<T>("setText", &T::setText);
    bindMethod<T>("getText", &T::getText);
    bindMethod<T>("setTimer", &T::setTimer);
    bindMethod<T>("getTimer", &T::getTimer);
    bindMethod<T>("setFill", &T::setFill);
    bindMethod<T>("canShoot", &T::canShoot);
}

} // namespace api
