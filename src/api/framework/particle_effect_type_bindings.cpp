// Class ParticleEffectType: the effect definitions that g_particles lists.

#include <memory>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "graphics/particles/particle_effect.h"

namespace api {

void bindParticleEffectType()
{
    using T = ParticleEffectType;
    registerClass<T>();
    bindStatic("ParticleEffectType", "create", [] { return std::make_shared<ParticleEffectType>(); });
    bindMethod<T>("getName", &T::getName);
    bindMethod<T>("getDescription", &T::getDescription);
}

} // namespace api
