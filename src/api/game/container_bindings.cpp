// Class Container: an open container window's items and state.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/container.h"
#include "game/session/game_value_casts.h"
#include "game/world/item.h"

namespace api {

// Publishes an open container to scripts as a set of queries. No create function and no setter is
// bound, so scripts inspect containers they are handed.
void bindContainer()
{
    using T = Container;
    registerClass<T>();
    bindMethod<T>("getItem", &T::getItem);
    bindMethod<T>("getItems", &T::getItems);
    // Kept apart from getSize further down: they are different member functions, and a script must
    // not assume they return the same number.
    bindMethod<T>("getItemsCount", &T::getItemsCount);
    bindMethod<T>("getSlotPosition", &T::getSlotPosition);
    bindMethod<T>("getName", &T::getName);
    bindMethod<T>("getId", &T::getId);
    bindMethod<T>("getCapacity", &T::getCapacity);
    bindMethod<T>("getContainerItem", &T::getContainerItem);
    bindMethod<T>("hasParent", &T::hasParent);
    bindMethod<T>("isClosed", &T::isClosed);
    bindMethod<T>("isUnlocked", &T::isUnlocked);
    bindMethod<T>("hasPages", &T::hasPages);
    bindMethod<T>("getSize", &T::getSize);
    bindMethod<T>("getFirstIndex", &T::getFirstIndex);
}

} // namespace api
