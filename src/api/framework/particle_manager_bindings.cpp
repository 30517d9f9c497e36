// g_particles: the particle files and effect definitions.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "graphics/particles/particle_manager.h"

namespace api {

// Binds three operations on the one g_particles object. terminate is among them, so a script that
// calls it acts on the manager the whole program uses, not on a copy.
void bindParticleManager()
{
    const std::string table = "g_particles";
    ParticleManager* particles = &g_particles;
    registerSingleton(table);
    bindSingleton(table, "importParticle", &ParticleManager::importParticle, particles);
    bindSingleton(table, "getEffectsTypes", &ParticleManager::getEffectsTypes, particles);
    bindSingleton(table, "terminate", &ParticleManager::terminate, particles);
}

} // namespace api
