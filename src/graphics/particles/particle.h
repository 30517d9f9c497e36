#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/color.h"
#include "core/base/point.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "core/cvml/cvml_declarations.h"

class Texture;
class AnimatedTexture;
using TexturePtr = std::shared_ptr<Texture>;
using AnimatedTexturePtr = std::shared_ptr<AnimatedTexture>;

class Particle;
class ParticleType;
using ParticlePtr = std::shared_ptr<Particle>;
using ParticleTypePtr = std::shared_ptr<ParticleType>;

// The spawning template of a particle, shared by every emitter that names it.
// Angles are kept in radians; the file gives them in degrees.
class ParticleType
{
public:
    // The defaults of a template that no key has set.
    ParticleType();

    // Fills the template from a "Particle" node; throws stdext::exception on
    // a bad or out-of-range value and when colours and stops do not pair up.
    void load(const CVMLNodePtr& node);

    // A lifetime drawn from the range may be negative: such particles live
    // until their effect goes.
    bool mayLiveForever() const { return minDuration < 0.0f || maxDuration < 0.0f; }

    std::string name;
    std::vector<Color> colors;
    std::vector<float> colorsStops;
    TexturePtr texture;
    AnimatedTexturePtr animatedTexture;
    int compositionMode = 0;
    Size startSize{32, 32};
    Size finalSize{32, 32};
    float minSizeMultiplier = 1.0f, maxSizeMultiplier = 1.0f;
    float minPositionRadius = 0.0f, maxPositionRadius = 3.0f;
    float minPositionAngle = 0.0f, maxPositionAngle;
    float minVelocity = 32.0f, maxVelocity = 64.0f;
    float minVelocityAngle = 0.0f, maxVelocityAngle;
    float minAcceleration = 32.0f, maxAcceleration = 64.0f;
    float minAccelerationAngle = 0.0f, maxAccelerationAngle;
    float minDuration = 0.0f, maxDuration = 10.0f;
    float ignorePhysicsAfter = -1.0f;

private:
    bool readRangeKey(const CVMLNodePtr& child);
    bool readLookKey(const CVMLNodePtr& child);
    void loadTexture(const std::string& path);
};

// One live particle: it ages by fixed steps, fades through its colours, grows
// or shrinks between its sizes and moves (velocities point y up).
class Particle
{
public:
    // Draws the particle's random values from the type, in a fixed order.
    Particle(const ParticleType& type, const PointF& spawnPoint);

    void update(float elapsedTime);
    // Queues the particle's rectangle into the current draw pool.
    void render() const;

    bool hasFinished() const { return m_finished; }
    const PointF& getPosition() const { return m_position; }
    const PointF& getVelocity() const { return m_velocity; }
    const PointF& getAcceleration() const { return m_acceleration; }
    const Rect& getRect() const { return m_rect; }
    const Color& getColor() const { return m_color; }
    const Size& getSize() const { return m_size; }
    const Size& getStartSize() const { return m_startSize; }
    const Size& getFinalSize() const { return m_finalSize; }
    float getDuration() const { return m_duration; }
    float getElapsedTime() const { return m_elapsedTime; }
    void setVelocity(const PointF& velocity) { m_velocity = velocity; }

private:
    void updateColor();
    void updateSize();
    void updatePosition(float elapsedTime);
    void updateRect();

    std::vector<Color> m_colors;
    std::vector<float> m_colorsStops;
    TexturePtr m_texture;
    AnimatedTexturePtr m_animatedTexture;
    PointF m_position;
    PointF m_velocity;
    PointF m_acceleration;
    Rect m_rect;
    Color m_color{1.0f, 1.0f, 1.0f, 1.0f};
    Size m_size{-1, -1};
    Size m_startSize;
    Size m_finalSize;
    float m_duration = 0.0f;
    float m_ignorePhysicsAfter = -1.0f;
    float m_elapsedTime = 0.0f;
    int m_compositionMode = 0;
    bool m_finished = false;
};
