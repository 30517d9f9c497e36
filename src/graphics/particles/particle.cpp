/*
 * Simulates and draws a single particle. The constructor fixes its random values once; each
 * update() then derives colour and size from the age, moves the particle, advances the age and
 * rebuilds the rectangle that render() queues. Colour and size therefore belong to the age before
 * the step, the position to the one after it. The rectangle is computed only in update(), so that
 * has to run before render() has anything meaningful to draw.
 */
#include "graphics/particles/particle.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/stdext/number_cast.h"
#include "core/stdext/random.h"
#include "graphics/animated_texture.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/painter.h"
#include "graphics/particles/particle_values.h"

namespace {

PointF polar(float length, float angle)
{
    return {length * std::cos(angle), length * std::sin(angle)};
}

Size scaled(const Size& size, float scale)
{
    return {stdext::saturated_cast<int>(float(size.width()) * scale),
            stdext::saturated_cast<int>(float(size.height()) * scale)};
}

// start + trunc(trunc((end - start) / duration) * age), on integer sizes.
int interpolatedSide(int start, int end, float duration, float age)
{
    // The rate is cut to whole units per second before it is multiplied. From 32 to 10 over 4 s it
    // is -5, not -5.5, so at 1.5 s the side is 32 - 7 = 25, and at 4 s it is 12 rather than 10.
    // The 64-bit difference cannot overflow.
    const int perSecond = stdext::saturated_cast<int>(double(int64_t(end) - int64_t(start)) / double(duration));
    const int64_t grown = int64_t(start) + int64_t(stdext::saturated_cast<int>(double(perSecond) * double(age)));
    return int(std::clamp<int64_t>(grown, INT_MIN, INT_MAX));
}

Color mixed(const Color& from, const Color& to, float f)
{
    return Color(from.rF() * (1.0f - f) + to.rF() * f, from.gF() * (1.0f - f) + to.gF() * f,
                 from.bF() * (1.0f - f) + to.bF() * f, from.aF() * (1.0f - f) + to.aF() * f);
}

} // namespace

Particle::Particle(const ParticleType& type, const PointF& spawnPoint) :
    m_colors(type.colors), m_colorsStops(type.colorsStops), m_texture(type.texture),
    m_animatedTexture(type.animatedTexture), m_position(spawnPoint), m_ignorePhysicsAfter(type.ignorePhysicsAfter),
    m_compositionMode(type.compositionMode)
{
    // The draws come in this order, so that a seeded generator gives the
    // same particles every time.
    m_duration = stdext::random_range(type.minDuration, type.maxDuration);
    // Speed gets its own statement because C++ leaves the evaluation order of function arguments
    // open; two draws inside one polar() call could swap.
    const float speed = stdext::random_range(type.minVelocity, type.maxVelocity);
    m_velocity = polar(speed, stdext::random_range(type.minVelocityAngle, type.maxVelocityAngle));
    const float acceleration = stdext::random_range(type.minAcceleration, type.maxAcceleration);
    m_acceleration = polar(acceleration, stdext::random_range(type.minAccelerationAngle, type.maxAccelerationAngle));
    // One factor serves both sizes, so the proportion between them is kept.
    const float scale = stdext::random_range(type.minSizeMultiplier, type.maxSizeMultiplier);
    m_startSize = scaled(type.startSize, scale);
    m_finalSize = scaled(type.finalSize, scale);
}

void Particle::update(float elapsedTime)
{
    // The age is tested before the step: a lifetime of 0.5 with steps of 0.25 gets two full
    // updates and finishes on the third. A lifetime of 0 stops here at once, which also keeps the
    // divisions by m_duration below from seeing 0.
    if (m_duration >= 0.0f && m_elapsedTime >= m_duration) {
        m_finished = true;
        return;
    }
    // The texture manager advances the shared animation on the main thread;
    // the particle only shows its current frame.
    updateColor();
    updateSize();
    // A negative limit means the particle keeps moving for life. Otherwise it halts at that age
    // while colour and size go on changing.
    if (m_ignorePhysicsAfter < 0.0f || m_elapsedTime < m_ignorePhysicsAfter)
        updatePosition(elapsedTime);
    m_elapsedTime += elapsedTime;
    updateRect();
}

void Particle::updateColor()
{
    // t is the share of the lifetime used up. With stops 0 and 0.5, t = 0.25 gives f = 0.5, an
    // even mix.
    const float t = m_elapsedTime / m_duration;
    if (m_colors.size() >= 2) {
        if (t < m_colorsStops[1]) {
            const float f = (t - m_colorsStops[0]) / (m_colorsStops[1] - m_colorsStops[0]);
            m_color = mixed(m_colors[0], m_colors[1], f);
        } else {
            // Colours and stops are dropped together to stay paired. At most one stop is passed
            // per update, and m_color keeps its last value for that step.
            m_colors.erase(m_colors.begin());
            m_colorsStops.erase(m_colorsStops.begin());
        }
        return;
    }
    // The last remaining colour is held until the end; with no colours at all m_color stays white.
    if (!m_colors.empty() && m_color.rgba() != m_colors[0].rgba())
        m_color = m_colors[0];
}

void Particle::updateSize()
{
    m_size = Size(interpolatedSide(m_startSize.width(), m_finalSize.width(), m_duration, m_elapsedTime),
                  interpolatedSide(m_startSize.height(), m_finalSize.height(), m_duration, m_elapsedTime));
}

void Particle::updatePosition(float elapsedTime)
{
    // Velocities point up the screen; positions count down it.
    m_position.x += m_velocity.x * elapsedTime;
    m_position.y -= m_velocity.y * elapsedTime;
    // Velocity changes after the move, so acceleration first shows in the next step.
    m_velocity += m_acceleration * elapsedTime;
}

void Particle::updateRect()
{
    const int width = m_size.width();
    const int height = m_size.height();
    // The position is the centre: a side of 33 at 100 starts at 100 - 16 = 84. Halving the int
    // range here and for the sides keeps corner plus side within int.
    const auto corner = [](float centre, int side) {
        return int(
            std::clamp<int64_t>(int64_t(stdext::saturated_cast<int>(centre)) - side / 2, INT_MIN / 2, INT_MAX / 2));
    };
    const int left = corner(m_position.x, width);
    const int top = corner(m_position.y, height);
    m_rect.setRect(left, top, std::clamp(width, INT_MIN / 2, INT_MAX / 2),
                   std::clamp(height, INT_MIN / 2, INT_MAX / 2));
}

void Particle::render() const
{
    if (!m_texture) {
        g_drawPool.addFilledRect(m_rect, m_color);
        return;
    }
    const TexturePtr texture = m_animatedTexture ? m_animatedTexture->getCurrentFrame() : m_texture;
    // The blend mode is set for this rect alone: with no frame to draw it
    // would stay set for whatever is queued next.
    if (!texture)
        return;
    g_drawPool.getCurrentPool()->setCompositionMode(CompositionMode(m_compositionMode), true);
    g_drawPool.addTexturedRect(m_rect, texture, Rect(0, 0, texture->getWidth(), texture->getHeight()), m_color);
}
