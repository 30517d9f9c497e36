// Class Effect: a magic effect playing on a map square.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game_value_casts.h"
#include "game/world/effect.h"

namespace api {

void bindEffect()
{
    using T = Effect;
    registerClass<Effect, Thing>();
    bindStatic("Effect", "create", [] { return std::make_shared<Effect>(); });
    bindMethod<T>("setId", &T::setId);
    bindMethod<T>("setPermanent", &T::setPermanent);
    bindMethod<T>("isPermanent", &T::isPermanent);
}

} // namespace api
