// Class Tile: one map square and its stack of things.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/map/tile.h"
#include "game/session/game_value_casts.h"
#include "game/world/item.h"

namespace api {

// Each string is the name scripts call, independent of the C++ identifier: a method can be renamed
// in C++ without touching scripts as long as its string stays.
void bindTile()
{
    using T = Tile;
    registerClass<Tile, AttachableObject>();
    // The class is passed explicitly because &T::name has the type of the class that declares the
    // method; for an inherited one that would be the base, not Tile.
    bindMethod<T>("clean", &T::clean);
    bindMethod<T>("addThing", &T::addThing);
    bindMethod<T>("getThing", &T::getThing);
    bindMethod<T>("getThings", &T::getThings);
    bindMethod<T>("getThingStackPos", &T::getThingStackPos);
    bindMethod<T>("getThingCount", &T::getThingCount);
    bindMethod<T>("removeThing", &T::removeThing);
    bindMethod<T>("getPosition", &T::getPosition);
    bindMethod<T>("getGround", &T::getGround);
    bindMethod<T>("hasElevation", &T::hasElevation);
    bindMethod<T>("isEmpty", &T::isEmpty);
    bindMethod<T>("hasCreatures", &T::hasCreatures);
    bindMethod<T>("setText", &T::setText);
    bindMethod<T>("getText", &T::getText);
    bindMethod<T>("setTimer", &T::setTimer);
    bindMethod<T>("getTimer", &T::getTimer);
    bindMethod<T>("setFill", &T::setFill);
}

} // namespace api
