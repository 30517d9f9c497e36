/*
 * Changes particle velocities over time, by a constant pull in one direction or by a pull towards
 * or away from a point. The base class handles timing: load() draws a delay and a duration, and
 * update() ages the affector, activates it after the delay and marks it finished. The
 * updateParticle() methods do nothing until m_active is set, so update() has to be called for them
 * to take effect. Directions have y pointing up, as particle velocities do.
 */
#include "graphics/particles/particle_affector.h"

#include <cmath>

#include "core/cvml/cvml_node.h"
#include "core/stdext/random.h"
#include "graphics/particles/particle.h"
#include "graphics/particles/particle_values.h"

namespace pv = particlevalues;

ParticleAffector::~ParticleAffector() = default;

void ParticleAffector::load(const CVMLNodePtr& node)
{
    float minDelay = 0.0f, maxDelay = 0.0f;
    float minDuration = -1.0f, maxDuration = -1.0f;
    // Keys apply in file order, so a later "delay" or "duration" overrides both ends of its range.
    // With no duration key the range stays at -1, and a negative duration never finishes.
    for (const auto& child : node->children()) {
        const std::string& tag = child->tag();
        if (tag == "delay")
            minDelay = maxDelay = pv::delay(child);
        else if (tag == "min-delay")
            minDelay = pv::delay(child);
        else if (tag == "max-delay")
            maxDelay = pv::delay(child);
        else if (tag == "duration")
            minDuration = maxDuration = pv::seconds(child);
        else if (tag == "min-duration")
            minDuration = pv::seconds(child);
        else if (tag == "max-duration")
            maxDuration = pv::seconds(child);
    }
    m_delay = stdext::random_range(minDelay, maxDelay);
    m_duration = stdext::random_range(minDuration, maxDuration);
}

void ParticleAffector::update(float elapsedTime)
{
    // A duration of 0 finishes where the delay ends, before acting once.
    if (m_duration >= 0.0f && m_elapsedTime >= m_duration + m_delay) {
        m_finished = true;
        return;
    }
    // The comparison is strict and uses the age before this step, so even with a delay of 0 the
    // first update leaves the affector inactive and the second activates it.
    if (!m_active && m_elapsedTime > m_delay)
        m_active = true;
    m_elapsedTime += elapsedTime;
}

GravityAffector::GravityAffector() :
    m_angle(270.0f * pv::kRadiansPerDegree), m_direction(std::cos(m_angle), std::sin(m_angle))
{
}

GravityAffector::~GravityAffector() = default;

void GravityAffector::load(const CVMLNodePtr& node)
{
    ParticleAffector::load(node);
    for (const auto& child : node->children()) {
        if (child->tag() == "angle")
            m_angle = pv::radians(child);
        else if (child->tag() == "gravity")
            m_gravity = pv::magnitude(child);
    }
    // Worked out once per load, so updateParticle() needs no trigonometry. Without an "angle" key
    // it stays at 270 degrees, straight down.
    m_direction = PointF(std::cos(m_angle), std::sin(m_angle));
}

void GravityAffector::updateParticle(Particle& particle, float elapsedTime) const
{
    if (!m_active)
        return;
    // With a gravity of 10 pointing down, a step of 0.1 s lowers the upward velocity by 1.
    particle.setVelocity(particle.getVelocity() + m_direction * (m_gravity * elapsedTime));
}

AttractionAffector::~AttractionAffector() = default;

void AttractionAffector::load(const CVMLNodePtr& node)
{
    ParticleAffector::load(node);
    for (const auto& child : node->children()) {
        const std::string& tag = child->tag();
        // The reduction is in percent per second. At the upper bound of 6000, a step of 1/60 s
        // takes away the whole velocity; negative values speed the particle up.
        if (tag == "position")
            m_position = pv::position(child);
        else if (tag == "acceleration")
            m_acceleration = pv::magnitude(child);
        else if (tag == "velocity-reduction-percent")
            m_reduction = pv::boundedFloat(child, -100.0f * 60.0f, 100.0f * 60.0f);
        else if (tag == "repelish")
            m_repelish = child->value<bool>();
    }
}

void AttractionAffector::updateParticle(Particle& particle, float elapsedTime) const
{
    if (!m_active)
        return;
    const PointF& at = particle.getPosition();
    // The point relative to the particle, y up as velocities are.
    const PointF d(float(m_position.x) - at.x, at.y - float(m_position.y));
    const float length = d.length();
    // A particle exactly on the point has no direction to be pulled in, and dividing by its length
    // would be a division by 0.
    if (length == 0.0f)
        return;
    const float direction = m_repelish ? -1.0f : 1.0f;
    // The pull does not depend on distance. For d = (3, 4) the unit vector is (0.6, 0.8), so an
    // acceleration of 50 over 0.1 s adds (3, 4), or subtracts it when m_repelish is set.
    PointF velocity = particle.getVelocity() + (d / length) * (m_acceleration * elapsedTime * direction);
    // The reduction also covers the velocity just added: 50 percent over 0.1 s removes a
    // twentieth.
    velocity -= velocity * ((m_reduction / 100.0f) * elapsedTime);
    particle.setVelocity(velocity);
}
