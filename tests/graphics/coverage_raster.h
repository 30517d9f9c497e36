#pragma once

// A tiny software rasteriser for geometry tests: counts how often each pixel
// is covered by the triangles of a vertex array, the way OpenGL decides it. A
// pixel is covered when its centre lies inside a triangle; a centre exactly
// on an edge belongs to the triangle for which that edge is a top or a left
// edge, so triangles sharing an edge cover each pixel on it once.

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "core/base/rect.h"
#include "graphics/vertex_array.h"

namespace rastertest {

// (x, y) of a pixel -> how many triangles cover it.
using Coverage = std::map<std::pair<int, int>, int>;

struct Vertex
{
    double x;
    double y;
};

inline double cross(const Vertex& a, const Vertex& b, const Vertex& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// For a triangle whose inside is on the positive side of every edge, with y
// growing downwards: a top edge is horizontal with the inside below it, a
// left edge has the inside to its right.
inline bool isTopLeft(const Vertex& a, const Vertex& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    return (dy == 0 && dx > 0) || dy < 0;
}

inline bool insideEdge(const Vertex& a, const Vertex& b, const Vertex& p)
{
    const double side = cross(a, b, p);
    return side > 0 || (side == 0 && isTopLeft(a, b));
}

inline void rasterise(Vertex a, Vertex b, Vertex c, Coverage& coverage)
{
    const double area = cross(a, b, c);
    if (area == 0)
        return; // degenerate: covers nothing
    if (area < 0)
        std::swap(b, c);
    const int minX = int(std::floor(std::min({a.x, b.x, c.x})));
    const int maxX = int(std::ceil(std::max({a.x, b.x, c.x})));
    const int minY = int(std::floor(std::min({a.y, b.y, c.y})));
    const int maxY = int(std::ceil(std::max({a.y, b.y, c.y})));
    for (int y = minY; y < maxY; ++y) {
        for (int x = minX; x < maxX; ++x) {
            const Vertex centre{x + 0.5, y + 0.5};
            if (insideEdge(a, b, centre) && insideEdge(b, c, centre) && insideEdge(c, a, centre))
                ++coverage[{x, y}];
        }
    }
}

inline std::vector<Vertex> verticesOf(const VertexArray& array)
{
    std::vector<Vertex> vertices;
    const float* floats = array.vertices();
    for (size_t i = 0; i < array.getVertexCount(); ++i)
        vertices.push_back({floats[2 * i], floats[2 * i + 1]});
    return vertices;
}

// Every three vertices one triangle.
inline Coverage trianglesCoverage(const VertexArray& array)
{
    const std::vector<Vertex> v = verticesOf(array);
    Coverage coverage;
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        rasterise(v[i], v[i + 1], v[i + 2], coverage);
    return coverage;
}

// Each vertex after the second closes a triangle with the two before it.
inline Coverage stripCoverage(const VertexArray& array)
{
    const std::vector<Vertex> v = verticesOf(array);
    Coverage coverage;
    for (size_t i = 0; i + 2 < v.size(); ++i)
        rasterise(v[i], v[i + 1], v[i + 2], coverage);
    return coverage;
}

// The pixels of an inclusive rect, each once, leaving out those of the hole.
inline Coverage pixelsOf(const Rect& rect, const Rect& hole = Rect())
{
    Coverage coverage;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (!hole.contains({x, y}))
                coverage[{x, y}] = 1;
        }
    }
    return coverage;
}

} // namespace rastertest
