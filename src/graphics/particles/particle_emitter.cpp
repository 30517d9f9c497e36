/*
 * Reads an emitter's keys, resolves its particle template and turns elapsed time into bursts of
 * particles. readKeys does not touch the template registry, so a definition can be checked before
 * its template is known, while load does both. update works out how many bursts are due and
 * emitBurst adds the particles of each to the system passed in. A template must be set before
 * update, since emitBurst dereferences it.
 */
#include "graphics/particles/particle_emitter.h"

#include <cmath>

#include "core/cvml/cvml_node.h"
#include "core/stdext/exception.h"
#include "core/stdext/number_cast.h"
#include "core/stdext/random.h"
#include "graphics/particles/particle_manager.h"
#include "graphics/particles/particle_system.h"
#include "graphics/particles/particle_values.h"

namespace pv = particlevalues;

void ParticleEmitter::readKeys(const CVMLNodePtr& node)
{
    for (const auto& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "position")
            m_position = pv::position(child);
        else if (tag == "duration")
            m_duration = pv::seconds(child);
        else if (tag == "delay")
            m_delay = pv::delay(child);
        else if (tag == "burst-rate")
            m_burstRate = pv::boundedFloat(child, 0.0f, pv::kMaxBurstRate);
        else if (tag == "burst-count")
            m_burstCount = pv::boundedInt(child, 0, pv::kMaxBurstCount);
        else if (tag == "particle-type")
            m_particleTypeName = child->value<std::string>();
    }
}

void ParticleEmitter::load(const CVMLNodePtr& node)
{
    readKeys(node);
    // Held as a shared pointer, so replacing the template in the registry later leaves this
    // emitter on the one it found.
    m_particleType = g_particles.getParticleType(m_particleTypeName);
    if (!m_particleType)
        throw stdext::exception("emitter didn't provide a valid particle type");
    if (growsWithoutLimit(*m_particleType))
        throw stdext::exception("endless emitter of particle type '{}' would spawn endless particles without limit",
                                m_particleTypeName);
}

void ParticleEmitter::update(float elapsedTime, ParticleSystem& system)
{
    m_elapsedTime += elapsedTime;
    // Tested before any burst goes out, so bursts falling due in the update that reaches the end
    // are not spawned. With a delay of 1 and a duration of 2, the emitter ends at 3 seconds.
    if (m_duration > 0.0f && m_elapsedTime >= m_duration + m_delay) {
        m_finished = true;
        return;
    }
    if (!m_active) {
        if (m_elapsedTime <= m_delay)
            return;
        m_active = true;
    }
    // Bursts missed since the last update are all caught up now.
    const int target = stdext::saturated_cast<int>(std::floor((m_elapsedTime - m_delay) * m_burstRate) + 1.0f);
    // The added 1 makes the first burst due as soon as the delay is over. At rate 2, 0.6 seconds
    // past the delay gives floor(1.2) + 1 = 2 bursts in all, less those already emitted. A rate of
    // 0 holds the target at 1, a single burst.
    if (target <= m_currentBurst)
        return;
    for (int burst = m_currentBurst; burst < target; ++burst)
        emitBurst(system);
    m_currentBurst = target;
}

void ParticleEmitter::emitBurst(ParticleSystem& system) const
{
    const ParticleType& type = *m_particleType;
    const float radius = stdext::random_range(type.minPositionRadius, type.maxPositionRadius);
    const float angle = stdext::random_range(type.minPositionAngle, type.maxPositionAngle);
    if (m_burstCount <= 0)
        return;
    // Added in screen orientation: 90 degrees points down here.
    const PointF spawnPoint(float(m_position.x + stdext::saturated_cast<int>(radius * std::cos(angle))),
                            float(m_position.y + stdext::saturated_cast<int>(radius * std::sin(angle))));
    for (int i = 0; i < m_burstCount; ++i)
        system.addParticle(std::make_shared<Particle>(type, spawnPoint));
}
