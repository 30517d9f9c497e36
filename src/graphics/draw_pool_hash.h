#pragma once

#include <cstdint>
#include <functional>

#include "core/base/point.h"
#include "core/base/rect.h"

// The hash arithmetic of draw-pool states: 64-bit with wrap-around.
namespace drawhash {

constexpr uint64_t combine(uint64_t h, uint64_t v)
{
    return h ^ (v + 0x9e3779b9u + (h << 6) + (h >> 2));
}

// Signed values enter sign-extended.
constexpr uint64_t widen(int64_t v)
{
    return uint64_t(v);
}

constexpr uint64_t corner(int32_t x, int32_t y)
{
    const int32_t u = int32_t(uint32_t(x) * 76963u) ^ 2000183;
    const int32_t w = int32_t(uint32_t(y) * 76963u);
    return (widen(u) * 54059u) ^ widen(w);
}

// Both corners enter: rects that share a corner but differ in size are
// different draws, different clips and different frame-buffer sections.
constexpr uint64_t rect(const Rect& r)
{
    return combine(corner(r.left(), r.top()), corner(r.right(), r.bottom()));
}

constexpr uint64_t point(const Point& p)
{
    return widen(int32_t(uint32_t(p.x) * 15u + uint32_t(p.y) + 1575u));
}

// 0.0 contributes 0.
inline uint64_t real(float value)
{
    return value == 0.0f ? 0 : uint64_t(std::hash<float>{}(value));
}

} // namespace drawhash
