/*
 * Fills a particle template from its markup node. load offers each child first to readRangeKey,
 * for values with a lower and an upper bound, then to readLookKey, for the name, sizes, colours
 * and texture; a key that neither knows is ignored. Keys are applied in file order, so a later one
 * overwrites what an earlier one set. The colour defaults and the check of colours against stops
 * come last, when all the keys are in.
 */
#include <cmath>
#include <numbers>

#include "core/cvml/cvml_node.h"
#include "core/stdext/cast.h"
#include "core/stdext/exception.h"
#include "graphics/animated_texture.h"
#include "graphics/painter.h"
#include "graphics/particles/particle.h"
#include "graphics/particles/particle_values.h"
#include "graphics/texture_manager.h"

namespace pv = particlevalues;

namespace {

constexpr float kFullTurn = 2.0f * std::numbers::pi_v<float>;
// Particles without colours of their own are half-transparent white.
const Color kDefaultParticleColor(1.0f, 1.0f, 1.0f, 128.0f / 255.0f);

// "velocity" sets both bounds, "min-velocity" and "max-velocity" one each.
bool readRange(const CVMLNodePtr& child, std::string_view key, float& lo, float& hi, float (*read)(const CVMLNodePtr&))
{
    const std::string_view tag = child->tag();
    // After a prefix the whole remainder must equal the key: "min-velocity-angle" leaves
    // "velocity-angle", which is not taken for "velocity".
    if (tag == key) {
        lo = hi = read(child);
    } else if (tag.starts_with("min-") && tag.substr(4) == key) {
        lo = read(child);
    } else if (tag.starts_with("max-") && tag.substr(4) == key) {
        hi = read(child);
    } else {
        // Neither bound has been touched, and the caller goes on to try its next key.
        return false;
    }
    return true;
}

float nonNegativeMagnitude(const CVMLNodePtr& node)
{
    // A radius must not be negative, unlike speeds and accelerations, which pv::magnitude also
    // accepts below zero.
    return pv::boundedFloat(node, 0.0f, pv::kMaxMagnitude);
}

float sizeMultiplier(float value, const CVMLNodePtr& node)
{
    // The negated form refuses NaN as well, since both comparisons are false for it.
    if (!(value >= 0.0f && value <= pv::kMaxSizeMultiplier))
        throw stdext::exception("value of '{}' ({}) is out of range [0, {}]", node->tag(), node->rawValue(),
                                pv::kMaxSizeMultiplier);
    return value;
}

} // namespace

// The upper angle bounds start at a full turn in radians, the unit pv::radians gives for file
// values, and stay there unless an angle key replaces them.
ParticleType::ParticleType() : maxPositionAngle(kFullTurn), maxVelocityAngle(kFullTurn), maxAccelerationAngle(kFullTurn)
{
}

void ParticleType::load(const CVMLNodePtr& node)
{
    for (const auto& child : node->children()) {
        if (!readRangeKey(child))
            readLookKey(child);
    }
    // A template with neither key ends up with one colour and one stop. One with three colours and
    // no stops gets a single stop and fails the count check below.
    if (colors.empty())
        colors.push_back(kDefaultParticleColor);
    if (colorsStops.empty())
        colorsStops.push_back(0.0f);
    if (colorsStops.size() != colors.size())
        throw stdext::exception("particle colors must be equal to colorstops-1");
}

bool ParticleType::readRangeKey(const CVMLNodePtr& child)
{
    // The chain stops at the first reader that takes the child, so at most one range is changed by
    // it.
    return readRange(child, "position-radius", minPositionRadius, maxPositionRadius, nonNegativeMagnitude) ||
           readRange(child, "position-angle", minPositionAngle, maxPositionAngle, pv::radians) ||
           readRange(child, "velocity", minVelocity, maxVelocity, pv::magnitude) ||
           readRange(child, "velocity-angle", minVelocityAngle, maxVelocityAngle, pv::radians) ||
           readRange(child, "acceleration", minAcceleration, maxAcceleration, pv::magnitude) ||
           readRange(child, "acceleration-angle", minAccelerationAngle, maxAccelerationAngle, pv::radians) ||
           readRange(child, "duration", minDuration, maxDuration, pv::seconds);
}

bool ParticleType::readLookKey(const CVMLNodePtr& child)
{
    const std::string& tag = child->tag();
    if (tag == "name") {
        name = child->value<std::string>();
    } else if (tag == "ignore-physics-after") {
        ignorePhysicsAfter = pv::seconds(child);
    } else if (tag == "size") {
        // Sets both ends, so the particle keeps one size unless a "start-size" or "final-size"
        // further down changes one of them.
        startSize = finalSize = pv::size(child);
    } else if (tag == "start-size") {
        startSize = pv::size(child);
    } else if (tag == "final-size") {
        finalSize = pv::size(child);
    } else if (tag == "random-size-multiplier") {
        // The pair is read as a point: x is the smallest multiplier and y the largest, each
        // checked on its own.
        const auto range = child->value<PointF>();
        minSizeMultiplier = sizeMultiplier(range.x, child);
        maxSizeMultiplier = sizeMultiplier(range.y, child);
    } else if (tag == "colors") {
        colors = stdext::split<Color>(child->value<std::string>(), " ");
    } else if (tag == "colors-stops") {
        colorsStops = stdext::split<float>(child->value<std::string>(), " ");
    } else if (tag == "texture") {
        loadTexture(child->value<std::string>());
    } else if (tag == "composition-mode") {
        const auto mode = child->value<std::string>();
        // Any other word leaves the mode as it was, and the key still counts as read.
        if (mode == "normal")
            compositionMode = int(CompositionMode::Normal);
        else if (mode == "multiply")
            compositionMode = int(CompositionMode::Multiply);
        else if (mode == "addition")
            compositionMode = int(CompositionMode::Addition);
    } else {
        return false;
    }
    return true;
}

// The GL object, its smoothing and its mipmaps are made on the main thread
// when the texture is first drawn: here the texture only records them.
void ParticleType::loadTexture(const std::string& path)
{
    texture = g_textures.getTexture(path, false);
    // Cleared first, so that a second texture key does not keep the animation of the one before.
    animatedTexture = nullptr;
    if (!texture)
        return;
    texture->setSmooth(true);
    texture->buildHardwareMipmaps();
    // The test is what makes the static cast valid; both pointers then share the same object.
    if (texture->isAnimatedTexture())
        animatedTexture = std::static_pointer_cast<AnimatedTexture>(texture);
}
