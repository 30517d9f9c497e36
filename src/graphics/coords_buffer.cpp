/*
 * Appends quads to a vertex array and a texture-coordinate array that must stay in step. Each add
 * runs its checks before it writes, so a call refused by them leaves both arrays as they were.
 * Sizes and tile positions are computed in 64 bits and turned into floats only when a quad is
 * stored.
 */
#include "graphics/coords_buffer.h"

#include <algorithm>

#include "core/stdext/exception.h"

namespace {

// Width and height of a valid rect, computed wide: a rect spanning the whole
// int range is wider than an int.
int64_t widthOf(const Rect& rect)
{
    // right() is the last column inside the rect, hence the 1: left 10 and right 19 make 10
    // pixels.
    return int64_t(rect.right()) - rect.left() + 1;
}

int64_t heightOf(const Rect& rect)
{
    return int64_t(rect.bottom()) - rect.top() + 1;
}

int64_t ceilDiv(int64_t value, int64_t divisor)
{
    // Rounds up for positive operands: 100 over 32 is 131 / 32, so 4. Valid rects are at least 1
    // wide and high, so the divisor is never 0 here.
    return (value + divisor - 1) / divisor;
}

} // namespace

CoordsBuffer::CoordsBuffer()
{
    m_vertexArray.reserve(kReservedFloats);
    m_textureCoordArray.reserve(kReservedFloats);
}

void CoordsBuffer::addRect(const Rect& dest)
{
    checkUntextured();
    m_vertexArray.addRect(dest);
}

void CoordsBuffer::addRect(const Rect& dest, const Rect& src)
{
    if (!acceptsTextured(dest, src))
        return;
    m_vertexArray.addRect(dest);
    m_textureCoordArray.addRect(src);
}

void CoordsBuffer::addUpsideDownRect(const Rect& dest, const Rect& src)
{
    if (!acceptsTextured(dest, src))
        return;
    m_vertexArray.addUpsideDownRect(dest);
    m_textureCoordArray.addRect(src);
}

void CoordsBuffer::addBoudingRect(const Rect& rect, int lineWidth)
{
    // Comes before the validity test, so a textured buffer throws even for a rect that would add
    // nothing.
    checkUntextured();
    if (!rect.isValid() || lineWidth < 1)
        return;
    const int w = lineWidth;
    // Thicker than half the rect, the bars would overlap or leave a gap in the
    // middle; the outline is then the whole rect.
    if (2 * int64_t(w) > widthOf(rect) || 2 * int64_t(w) > heightOf(rect)) {
        m_vertexArray.addRect(rect);
        return;
    }
    const int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    // The bars run round the rect like a pinwheel, each stopping short of the corner where the
    // next begins. For 0,0 to 9,9 and a width of 2 they are 0,0 to 7,1, then 8,0 to 9,7, then 2,8
    // to 9,9 and 0,2 to 1,9: 64 pixels, none covered twice.
    m_vertexArray.addRect(Rect(Point(x1, y1), Point(x2 - w, y1 + w - 1)));
    m_vertexArray.addRect(Rect(Point(x2 - w + 1, y1), Point(x2, y2 - w)));
    m_vertexArray.addRect(Rect(Point(x1 + w, y2 - w + 1), Point(x2, y2)));
    m_vertexArray.addRect(Rect(Point(x1, y1 + w), Point(x1 + w - 1, y2)));
}

void CoordsBuffer::addRepeatedRects(const Rect& dest, const Rect& src)
{
    if (!acceptsTextured(dest, src))
        return;
    const int64_t destWidth = widthOf(dest), destHeight = heightOf(dest);
    const int64_t srcWidth = widthOf(src), srcHeight = heightOf(src);
    const int64_t columns = ceilDiv(destWidth, srcWidth), rows = ceilDiv(destHeight, srcHeight);
    // Dividing the limit avoids a product of columns and rows that might overflow. With 512 rows,
    // up to 512 columns pass.
    if (rows > kMaxRepeatedTiles || columns > kMaxRepeatedTiles / rows)
        throw stdext::exception("too many tiles to repeat a {}x{} source over a {}x{} destination: {} columns by {} "
                                "rows, at most {} tiles",
                                srcWidth, srcHeight, destWidth, destHeight, columns, rows, kMaxRepeatedTiles);

    for (int64_t y = 0; y < destHeight; y += srcHeight) {
        const int64_t top = dest.top() + y;
        // The last row may be cut, as the last column is below: a 32 pixel source over 100 pixels
        // starts at 0, 32, 64 and 96, and the final part takes just the first 4 pixels of the
        // source.
        const int64_t partHeight = std::min(srcHeight, destHeight - y);
        for (int64_t x = 0; x < destWidth; x += srcWidth) {
            const int64_t left = dest.left() + x;
            const int64_t partWidth = std::min(srcWidth, destWidth - x);
            m_vertexArray.addQuad(float(left), float(top), float(left + partWidth), float(top + partHeight));
            m_textureCoordArray.addQuad(float(src.left()), float(src.top()), float(src.left() + partWidth),
                                        float(src.top() + partHeight));
        }
    }
}

void CoordsBuffer::clear()
{
    m_vertexArray.clear();
    m_textureCoordArray.clear();
}

void CoordsBuffer::checkUntextured() const
{
    if (isTextured())
        throw stdext::exception("untextured vertices cannot join a buffer of {} textured vertices", getVertexCount());
}

bool CoordsBuffer::acceptsTextured(const Rect& dest, const Rect& src) const
{
    // Runs before the rects are looked at, so an unpaired buffer throws even when an invalid rect
    // would have added nothing.
    checkPaired();
    return dest.isValid() && src.isValid();
}

void CoordsBuffer::checkPaired() const
{
    // An empty buffer passes, with 0 on both sides. The check also catches arrays that went out of
    // step through the non-const getters.
    if (getTextureCoordCount() != getVertexCount())
        throw stdext::exception("textured rects cannot join a buffer of {} vertices with {} texture coordinates",
                                getVertexCount(), getTextureCoordCount());
}
