#pragma once

#include <list>
#include <string>
#include <unordered_map>

#include "graphics/particles/particle_effect.h"

// The registries of effect definitions and particle templates read from
// particle files ("cvps"), and the list of live effects, advanced once per
// pass of the logic loop. Hosts ask for an effect by name, keep it and draw
// it; it keeps running until it ends, is removed or the manager terminates.
//
// Threads: one thread at a time, the one that runs the scripts (the main
// thread during start-up, the logic thread afterwards); no lock.
class ParticleManager
{
public:
    using EffectTypeMap = std::unordered_map<std::string, ParticleEffectTypePtr>;
    using ParticleTypeMap = std::unordered_map<std::string, ParticleTypePtr>;

    // Registers the file's effects and templates by name, replacing those of
    // the same names; false, with the failure logged, on a file that cannot
    // be read or holds a bad value. What came before the bad node stays.
    bool importParticle(const std::string& file);
    // The nodes of a parsed particle file, in order; throws stdext::exception
    // at the first bad node, keeping what came before it.
    void importDocument(const CVMLNodePtr& document);
    // A live effect made from the definition of the name, or null with the
    // failure logged.
    ParticleEffectPtr createEffect(const std::string& name);
    bool removeEffect(const ParticleEffectPtr& effect);
    void poll();
    void terminate();

    const EffectTypeMap& getEffectsTypes() const { return m_effectsTypes; }
    ParticleTypePtr getParticleType(const std::string& name) const;
    const std::list<ParticleEffectPtr>& getEffects() const { return m_effects; }

private:
    void importEffect(const CVMLNodePtr& node, std::vector<ParticleEffectTypePtr>& imported);
    // Every emitter and affector value of the definition within its bound,
    // and no endless emitter of endless particles among the templates known.
    void checkEffect(const CVMLNodePtr& effectNode) const;

    std::list<ParticleEffectPtr> m_effects;
    EffectTypeMap m_effectsTypes;
    ParticleTypeMap m_particleTypes;
};

extern ParticleManager g_particles;
