#pragma once

#include <cstddef>
#include <vector>

#include "core/base/point.h"
#include "core/base/rect.h"

// The coordinates of one batched draw: a flat list of floats, two per vertex
// (x, y), handed to OpenGL by pointer as a client-side array. Vertices are in
// pixels of the target, texture coordinates in texels of the texture.
//
// A rect is two triangles whose right and bottom edges lie one past its
// inclusive corners (left L = x1, top T = y1, right R = x2 + 1, bottom
// B = y2 + 1), so that it covers exactly its pixels:
//   rect              (L,T) (R,T) (L,B) (L,B) (R,T) (R,B)
//   upside-down rect  (L,B) (R,B) (L,T) (L,T) (R,B) (R,T)
// The same six vertices also draw the rect as a triangle strip.
//
// Appends are amortised constant time and clear() keeps the storage, so an
// array that is reused stops allocating once it has reached its usual size.
class VertexArray
{
public:
    // An invalid rect (x2 < x1 or y2 < y1) adds nothing: its corners would
    // make a flipped quad covering pixels outside any rect.
    void addRect(const Rect& rect);
    void addUpsideDownRect(const Rect& rect);
    // A quad in rect order given by its edges: right and bottom are
    // exclusive, as the floats of a rect are.
    void addQuad(float left, float top, float right, float bottom);
    void addTriangle(const Point& a, const Point& b, const Point& c);
    // Appends all floats of the other array in order; the array may be this one.
    void append(const VertexArray& other);
    void clear() { m_floats.clear(); }
    void reserve(size_t floatCount) { m_floats.reserve(floatCount); }

    bool isEmpty() const { return m_floats.empty(); }
    size_t getVertexCount() const { return m_floats.size() / 2; }
    size_t getFloatCount() const { return m_floats.size(); }
    // Valid until the next change of the array.
    const float* vertices() const { return m_floats.data(); }

private:
    std::vector<float> m_floats;
};
