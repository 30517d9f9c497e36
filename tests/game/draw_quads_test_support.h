#pragma once

// The quads a draw pool queued, as the extents of their six vertices, for
// the drawing tests that check where things land.

#include <algorithm>
#include <ostream>
#include <tuple>
#include <vector>

#include "graphics/coords_buffer.h"
#include "graphics/draw_pool.h"

namespace quadtest {

struct Quad
{
    int left, top, right, bottom;
    bool operator==(const Quad&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Quad& q)
{
    return out << "(" << q.left << "," << q.top << ")-(" << q.right << "," << q.bottom << ")";
}

// The quads ordered by their corners, top to bottom and left to right.
inline std::vector<Quad> sortedByCorner(std::vector<Quad> list)
{
    std::sort(list.begin(), list.end(), [](const Quad& a, const Quad& b) {
        return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
    });
    return list;
}

// The extent of every quad of one object, in queue order.
inline std::vector<Quad> quadsOf(const DrawPool::DrawObject& object)
{
    std::vector<Quad> out;
    if (!object.coords)
        return out;
    const VertexArray& vertices = object.coords->getVertexArray();
    for (size_t i = 0; i + 12 <= vertices.getFloatCount(); i += 12) {
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (size_t v = i; v < i + 12; v += 2) {
            minX = std::min(minX, vertices.vertices()[v]);
            maxX = std::max(maxX, vertices.vertices()[v]);
            minY = std::min(minY, vertices.vertices()[v + 1]);
            maxY = std::max(maxY, vertices.vertices()[v + 1]);
        }
        out.push_back({int(minX), int(minY), int(maxX), int(maxY)});
    }
    return out;
}

// The extent of every quad a list holds, in queue order.
inline std::vector<Quad> quads(const std::vector<DrawPool::DrawObject>& objects)
{
    std::vector<Quad> out;
    for (const auto& object : objects) {
        const std::vector<Quad> more = quadsOf(object);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

} // namespace quadtest
