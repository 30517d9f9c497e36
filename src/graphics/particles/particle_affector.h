#pragma once

#include <memory>

#include "core/base/point.h"
#include "core/cvml/cvml_declarations.h"

class Particle;
class ParticleAffector;
using ParticleAffectorPtr = std::shared_ptr<ParticleAffector>;

// Bends the velocities of a system's particles for a while: it waits its
// delay, then acts for its duration (negative: for ever). Both are drawn once,
// when the affector is loaded.
class ParticleAffector
{
public:
    virtual ~ParticleAffector();
    // Reads the delay and duration keys common to every affector.
    virtual void load(const CVMLNodePtr& node);
    virtual void updateParticle(Particle& particle, float elapsedTime) const = 0;

    void update(float elapsedTime);

    bool hasFinished() const { return m_finished; }
    bool isActive() const { return m_active; }
    float getDelay() const { return m_delay; }
    float getDuration() const { return m_duration; }

protected:
    bool m_finished = false;
    bool m_active = false;
    float m_delay = 0.0f;
    float m_duration = -1.0f;
    float m_elapsedTime = 0.0f;
};

// A constant pull in one direction (270 degrees pulls down the screen).
class GravityAffector : public ParticleAffector
{
public:
    GravityAffector();
    ~GravityAffector() override;
    void load(const CVMLNodePtr& node) override;
    void updateParticle(Particle& particle, float elapsedTime) const override;

private:
    float m_angle;
    float m_gravity = 9.8f;
    // (cos, sin) of the angle, worked out once at load.
    PointF m_direction;
};

// A pull towards a point (or a push away from it with repelish), with the
// velocity damped by reduction percent a second.
class AttractionAffector : public ParticleAffector
{
public:
    ~AttractionAffector() override;
    void load(const CVMLNodePtr& node) override;
    void updateParticle(Particle& particle, float elapsedTime) const override;

private:
    Point m_position;
    float m_acceleration = 32.0f;
    float m_reduction = 0.0f;
    bool m_repelish = false;
};
