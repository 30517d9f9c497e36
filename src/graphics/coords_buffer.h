#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/base/rect.h"
#include "graphics/vertex_array.h"

class CoordsBuffer;
using CoordsBufferPtr = std::shared_ptr<CoordsBuffer>;

// The geometry of one batched draw: a vertex array and a texture-coordinate
// array. The buffer is textured when the texture-coordinate array is not
// empty; its texture coordinates then pair one to one with its vertices, and
// the adds below keep it so (the painter reads both arrays for the same number
// of vertices). Draw pools clear spent buffers and reuse them; clear() keeps
// the storage of both arrays.
class CoordsBuffer
{
public:
    // Each array starts with room for a few quads, the usual size of a draw.
    static constexpr size_t kReservedFloats = 64;
    // A repeated rect makes at most this many tiles: far more than any screen
    // shows, and a bound on the memory a tiny source over a huge destination
    // would take.
    static constexpr int64_t kMaxRepeatedTiles = int64_t(1) << 18;

    CoordsBuffer();

    // Vertices only; adding them to a textured buffer throws stdext::exception.
    void addRect(const Rect& dest);
    // A vertex rect of dest and a texture-coordinate rect of src; nothing when
    // either is invalid. Adding to a buffer that holds untextured vertices
    // throws stdext::exception.
    void addRect(const Rect& dest, const Rect& src);
    // dest upside down, src in the normal order, as addRect (dest, src) does.
    void addUpsideDownRect(const Rect& dest, const Rect& src);
    // The outline of rect, lineWidth pixels thick inside it, as four bars that
    // never overlap (each corner square belongs to one bar, so a translucent
    // outline has no darker corners). When the lines meet in the middle the
    // whole rect is one fill; nothing for an invalid rect or a width below 1.
    // Untextured, as addRect (dest).
    void addBoudingRect(const Rect& rect, int lineWidth);
    // Tiles src over dest row by row from the top-left corner; the last column
    // and row are cut from the top-left part of src, never scaled. Nothing when
    // either rect is invalid; more than kMaxRepeatedTiles tiles throws
    // stdext::exception and adds nothing. Textured, as addRect (dest, src).
    void addRepeatedRects(const Rect& dest, const Rect& src);
    void clear();

    bool isTextured() const { return !m_textureCoordArray.isEmpty(); }
    size_t getVertexCount() const { return m_vertexArray.getVertexCount(); }
    size_t getTextureCoordCount() const { return m_textureCoordArray.getVertexCount(); }
    VertexArray& getVertexArray() { return m_vertexArray; }
    const VertexArray& getVertexArray() const { return m_vertexArray; }
    VertexArray& getTextureCoordArray() { return m_textureCoordArray; }
    const VertexArray& getTextureCoordArray() const { return m_textureCoordArray; }

private:
    void checkUntextured() const;
    void checkPaired() const;
    // Throws unless the buffer is paired; false when either rect is invalid.
    bool acceptsTextured(const Rect& dest, const Rect& src) const;

    VertexArray m_vertexArray;
    VertexArray m_textureCoordArray;
};
