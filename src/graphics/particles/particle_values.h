#pragma once

#include <string_view>

#include "core/base/point.h"
#include "core/base/size.h"
#include "core/cvml/cvml_declarations.h"

// Reading the values of particle files. Every number a file gives is checked
// against a bound here, so that no file can make an effect spawn, live or
// move without limit; a value outside its bound throws stdext::exception
// naming the key.
namespace particlevalues {

// Degrees in a file, radians inside.
constexpr float kRadiansPerDegree = 0.017453292f;

// Seconds of a delay, a duration or a lifetime.
constexpr float kMaxSeconds = 3600.0f;
constexpr int kMaxBurstCount = 1000;
constexpr float kMaxBurstRate = 1000.0f;
// Speeds, accelerations, radii, gravity and angles in degrees.
constexpr float kMaxMagnitude = 1.0e6f;
// Positions of emitters and attraction points, in pixels from the anchor.
constexpr int kMaxPosition = 100000;
constexpr int kMaxSizeSide = 4096;
constexpr float kMaxSizeMultiplier = 16.0f;

// A float within [lo, hi]; NaN and infinities are refused.
float boundedFloat(const CVMLNodePtr& node, float lo, float hi);
// Seconds: -kMaxSeconds to kMaxSeconds, a negative value meaning endless.
float seconds(const CVMLNodePtr& node);
// Seconds that must not be negative (delays).
float delay(const CVMLNodePtr& node);
float magnitude(const CVMLNodePtr& node);
float radians(const CVMLNodePtr& node);
int boundedInt(const CVMLNodePtr& node, int lo, int hi);
Point position(const CVMLNodePtr& node);
Size size(const CVMLNodePtr& node);

} // namespace particlevalues
