#pragma once

#include <memory>

#include "core/base/point.h"
#include "core/cvml/cvml_declarations.h"
#include "graphics/particles/particle.h"

class ParticleSystem;
class ParticleEmitter;
using ParticleEmitterPtr = std::shared_ptr<ParticleEmitter>;

// Spawns particles of one type in bursts: after its delay, burstRate bursts a
// second of burstCount particles each, every burst at its own point around
// the emitter, for duration seconds (0 or less: for ever).
class ParticleEmitter
{
public:
    // Reads the keys of an "Emitter" node and resolves its particle type in
    // g_particles; throws stdext::exception when the type is not registered
    // or the emitter would spawn particles without end.
    void load(const CVMLNodePtr& node);
    // Only the keys, each checked against its bound; the type stays unresolved.
    void readKeys(const CVMLNodePtr& node);

    void update(float elapsedTime, ParticleSystem& system);

    bool hasFinished() const { return m_finished; }
    bool isActive() const { return m_active; }
    // An endless emitter never finishes by itself.
    bool isEndless() const { return m_duration <= 0.0f; }
    int getCurrentBurst() const { return m_currentBurst; }
    int getBurstCount() const { return m_burstCount; }
    float getBurstRate() const { return m_burstRate; }
    const std::string& getParticleTypeName() const { return m_particleTypeName; }
    const ParticleTypePtr& getParticleType() const { return m_particleType; }
    void setParticleType(const ParticleTypePtr& type) { m_particleType = type; }

    // Whether this emitter, spawning particles of the type, would keep its
    // system growing for ever: endless, bursting again and again, and every
    // burst adding particles that may never end.
    bool growsWithoutLimit(const ParticleType& type) const
    {
        return isEndless() && m_burstRate > 0.0f && m_burstCount > 0 && type.mayLiveForever();
    }

private:
    void emitBurst(ParticleSystem& system) const;

    Point m_position;
    float m_duration = -1.0f;
    float m_delay = 0.0f;
    float m_elapsedTime = 0.0f;
    float m_burstRate = 1.0f;
    int m_currentBurst = 0;
    int m_burstCount = 32;
    bool m_finished = false;
    bool m_active = false;
    std::string m_particleTypeName;
    ParticleTypePtr m_particleType;
};
