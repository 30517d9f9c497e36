// Class Missile: a projectile flying from one square to another.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game_value_casts.h"
#include "game/world/missile.h"

namespace api {

void bindMissile()
{
    using T = Missile;
    registerClass<Missile, Thing>();
    bindStatic("Missile", "create", [] { return std::make_shared<Missile>(); });
    bindMethod<T>("setId", &T::setId);
    bindMethod<T>("setPath", &T::setPath);
}

} // namespace api
