/*
 * Runs emitters, affectors and particles in fixed time steps. update turns the clock's elapsed
 * seconds into whole steps; each step runs the emitters first, then the affectors, then the
 * particles, so a particle spawned in a step is already updated in it. Once particles and emitters
 * are both gone the system is finished, whatever affectors remain.
 */
#include "graphics/particles/particle_system.h"

#include <cmath>

#include "core/base/clock.h"
#include "core/cvml/cvml_node.h"
#include "graphics/draw_pool_manager.h"

namespace {

// Walks the list, dropping finished members in place and handing the others
// to the action.
template<typename T, typename Action>
void forLiving(std::list<T>& list, Action action)
{
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->hasFinished()) {
            it = list.erase(it);
            continue;
        }
        action(**it);
        ++it;
    }
}

} // namespace

ParticleSystem::ParticleSystem() : m_lastUpdateTime(g_clock.seconds()) {}

void ParticleSystem::load(const CVMLNodePtr& node)
{
    for (const auto& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "Emitter") {
            auto emitter = std::make_shared<ParticleEmitter>();
            emitter->load(child);
            m_emitters.push_back(emitter);
        } else if (tag == "GravityAffector" || tag == "AttractionAffector") {
            ParticleAffectorPtr affector;
            if (tag == "GravityAffector")
                affector = std::make_shared<GravityAffector>();
            else
                affector = std::make_shared<AttractionAffector>();
            affector->load(child);
            m_affectors.push_back(affector);
        }
    }
}

void ParticleSystem::update()
{
    const float now = g_clock.seconds();
    const float elapsed = now - m_lastUpdateTime;
    // Leaves m_lastUpdateTime alone, so calls that come faster than a step add up until one is
    // due.
    if (elapsed < kStep)
        return;
    if (m_particles.empty() && m_emitters.empty()) {
        m_finished = true;
        return;
    }
    // Set back by the remainder, which the next update then counts again: after 0.04 seconds two
    // steps of 0.0166 run and about 0.0068 is carried over.
    m_lastUpdateTime = now - std::fmod(elapsed, kStep);
    const auto steps = int64_t(std::floor(elapsed / kStep));
    for (int64_t i = 0; i < steps; ++i)
        step(kStep);
    g_drawPool.repaint(DrawPoolType::Foreground);
}

void ParticleSystem::step(float elapsedTime)
{
    // Emitters append to m_particles, which is not the list being walked at this point.
    forLiving(m_emitters, [&](ParticleEmitter& emitter) { emitter.update(elapsedTime, *this); });
    forLiving(m_affectors, [&](ParticleAffector& affector) { affector.update(elapsedTime); });
    forLiving(m_particles, [&](Particle& particle) {
        for (const auto& affector : m_affectors)
            affector->updateParticle(particle, elapsedTime);
        particle.update(elapsedTime);
    });
}

void ParticleSystem::render() const
{
    for (const auto& particle : m_particles)
        particle->render();
}
