#pragma once

#include <list>
#include <memory>

#include "core/cvml/cvml_declarations.h"
#include "graphics/particles/particle.h"
#include "graphics/particles/particle_affector.h"
#include "graphics/particles/particle_emitter.h"

class ParticleSystem;
using ParticleSystemPtr = std::shared_ptr<ParticleSystem>;

// Emitters, affectors and the particles they make, advanced together in fixed
// steps of kStep seconds of g_clock, however often update is called; the part
// of a step left over is carried into the next update.
class ParticleSystem : public std::enable_shared_from_this<ParticleSystem>
{
public:
    static constexpr float kStep = 0.0166f;

    // Simulated from the clock's seconds now.
    ParticleSystem();

    // Reads the emitters and affectors of a "System" node, in file order.
    void load(const CVMLNodePtr& node);

    void update();
    void render() const;
    void addParticle(const ParticlePtr& particle) { m_particles.push_back(particle); }

    bool hasFinished() const { return m_finished; }
    float getLastUpdateTime() const { return m_lastUpdateTime; }
    const std::list<ParticlePtr>& getParticles() const { return m_particles; }
    const std::list<ParticleEmitterPtr>& getEmitters() const { return m_emitters; }
    const std::list<ParticleAffectorPtr>& getAffectors() const { return m_affectors; }

private:
    void step(float elapsedTime);

    bool m_finished = false;
    float m_lastUpdateTime;
    std::list<ParticlePtr> m_particles;
    std::list<ParticleEmitterPtr> m_emitters;
    std::list<ParticleAffectorPtr> m_affectors;
};
