#include "graphics/vertex_array.h"

#include <algorithm>
#include <cstdint>

namespace {

// The far edge of an inclusive coordinate, computed wide: x2 + 1 must not
// overflow for a rect that ends at the largest int.
float edgeAfter(int last)
{
    return float(int64_t(last) + 1);
}

} // namespace

void VertexArray::addRect(const Rect& rect)
{
    if (!rect.isValid())
        return;
    addQuad(float(rect.left()), float(rect.top()), edgeAfter(rect.right()), edgeAfter(rect.bottom()));
}

void VertexArray::addUpsideDownRect(const Rect& rect)
{
    if (!rect.isValid())
        return;
    const float left = float(rect.left());
    const float top = float(rect.top());
    const float right = edgeAfter(rect.right());
    const float bottom = edgeAfter(rect.bottom());
    m_floats.insert(m_floats.end(), {left, bottom, right, bottom, left, top, left, top, right, bottom, right, top});
}

void VertexArray::addQuad(float left, float top, float right, float bottom)
{
    // One insert of all twelve floats: a single capacity check per quad.
    m_floats.insert(m_floats.end(), {left, top, right, top, left, bottom, left, bottom, right, top, right, bottom});
}

void VertexArray::addTriangle(const Point& a, const Point& b, const Point& c)
{
    m_floats.insert(m_floats.end(), {float(a.x), float(a.y), float(b.x), float(b.y), float(c.x), float(c.y)});
}

void VertexArray::append(const VertexArray& other)
{
    if (&other != this) {
        m_floats.insert(m_floats.end(), other.m_floats.begin(), other.m_floats.end());
        return;
    }
    // Inserting a vector's own range into it is undefined: grow first, then
    // copy the first half by index.
    const size_t count = m_floats.size();
    m_floats.resize(count * 2);
    std::copy_n(m_floats.begin(), count, m_floats.begin() + std::ptrdiff_t(count));
}
