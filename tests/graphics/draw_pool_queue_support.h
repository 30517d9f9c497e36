#pragma once

// Helpers the draw-pool tests share: rects by their corners, the requests
// drawing code makes, and what a pool queued or handed over.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <vector>

#include "graphics/coords_buffer.h"
#include "graphics/draw_pool.h"
#include "graphics/painter_shader_program.h"
#include "graphics/painter_shader_sources.h"
#include "graphics/shader.h"

namespace pooltest {

// Two colours that are neither white nor each other.
inline const Color kColorA(200, 10, 10);
inline const Color kColorB(10, 200, 10);

inline Rect corners(int left, int top, int right, int bottom)
{
    Rect rect;
    rect.setCoords(left, top, right, bottom);
    return rect;
}

inline DrawPool::DrawMethod filled(const Rect& dest)
{
    DrawPool::DrawMethod method;
    method.dest = dest;
    return method;
}

inline DrawPool::DrawMethod textured(const Rect& dest, const Rect& src,
                                     DrawPool::DrawMethodType type = DrawPool::DrawMethodType::Rect)
{
    DrawPool::DrawMethod method;
    method.type = type;
    method.dest = dest;
    method.src = src;
    return method;
}

inline DrawPool::DrawMethod outline(const Rect& dest, uint16_t lineWidth)
{
    DrawPool::DrawMethod method;
    method.type = DrawPool::DrawMethodType::BoundingRect;
    method.dest = dest;
    method.lineWidth = lineWidth;
    return method;
}

inline DrawPool::DrawMethod triangle(const Point& a, const Point& b, const Point& c)
{
    DrawPool::DrawMethod method;
    method.type = DrawPool::DrawMethodType::Triangle;
    method.a = a;
    method.b = b;
    method.c = c;
    return method;
}

inline void addFilled(DrawPool& pool, const Rect& dest, const Color& color = Color::white)
{
    pool.add(color, nullptr, filled(dest));
}

// The vertex count of every object of a list, 0 for an action object.
inline std::vector<size_t> vertexCounts(const std::vector<DrawPool::DrawObject>& objects)
{
    std::vector<size_t> counts;
    for (const auto& object : objects)
        counts.push_back(object.coords ? object.coords->getVertexCount() : 0);
    return counts;
}

inline std::vector<size_t> queuedCounts(const DrawPool& pool, DrawOrder order = DrawOrder::First)
{
    return vertexCounts(pool.getObjects(order));
}

inline size_t queuedObjectCount(const DrawPool& pool)
{
    size_t count = 0;
    for (int order = 0; order < 5; ++order)
        count += pool.getObjects(DrawOrder(order)).size();
    return count;
}

// The first vertex (or texture coordinate) of an array.
inline std::array<float, 2> firstPoint(const VertexArray& array)
{
    EXPECT_GE(array.getFloatCount(), 2u);
    if (array.getFloatCount() < 2)
        return {};
    return {array.vertices()[0], array.vertices()[1]};
}

// The point as the painter's shaders move it: OpenGL reads the matrix column
// by column, so a point is a row vector multiplied from the left.
inline std::array<float, 2> transformed(const Matrix3& m, float x, float y)
{
    return {x * m(0, 0) + y * m(1, 0) + m(2, 0), x * m(0, 1) + y * m(1, 1) + m(2, 1)};
}

// The frame the pool handed over, taken as the main thread takes it.
inline std::vector<DrawPool::DrawObject>& takeFrame(DrawPool& pool)
{
    EXPECT_TRUE(pool.isReady());
    pool.takeReleased();
    return pool.getDrawingObjects();
}

// The extent of a queued quad, by its corners.
struct Quad
{
    int left, top, right, bottom;
    bool operator==(const Quad&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Quad& q)
{
    return out << "(" << q.left << "," << q.top << ")-(" << q.right << "," << q.bottom << ")";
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

// The extent of every quad a list of objects holds, in queue order.
inline std::vector<Quad> quads(const std::vector<DrawPool::DrawObject>& objects)
{
    std::vector<Quad> out;
    for (const auto& object : objects) {
        const std::vector<Quad> more = quadsOf(object);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// A linked program of its own (GL): its hash differs from every other one's.
inline PainterShaderProgramPtr linkedProgram()
{
    auto made = std::make_shared<PainterShaderProgram>();
    const auto sources = texturedProgramSources();
    EXPECT_TRUE(made->addShaderFromSourceCode(ShaderType::Vertex, sources.vertex));
    EXPECT_TRUE(made->addShaderFromSourceCode(ShaderType::Fragment, sources.fragment));
    EXPECT_TRUE(made->link());
    return made;
}

} // namespace pooltest
