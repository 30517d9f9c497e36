#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/color.h"
#include "core/base/matrix.h"
#include "core/base/rect.h"
#include "core/base/size.h"
#include "graphics/coords_buffer.h"
#include "graphics/painter.h"

class Texture;
class FrameBuffer;
using TexturePtr = std::shared_ptr<Texture>;
using FrameBufferPtr = std::shared_ptr<FrameBuffer>;

// An off-screen render target: one framebuffer object with one RGBA colour
// texture. Drawing is framed by bind and release; prepare and draw then show
// the texture through the painter. Main thread only, apart from doScreenshot
// (any thread) and destruction (the GL name is deleted on the main thread).
class FrameBuffer : public std::enable_shared_from_this<FrameBuffer>
{
public:
    enum FlipDirection : uint8_t {
        kNoFlip = 0,
        kMirrorLeftRight = 1,
        kUpsideDown = 2,
    };

    FrameBuffer();
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // False when the texture already has this size (its contents are kept);
    // otherwise a new, empty texture replaces the old one.
    bool resize(const Size& size);
    // Allocates the pixels of a texture whose storage waits for its first
    // use (see setLazyStorage); nothing when they exist. Main thread.
    void ensureStorage();
    // Makes this the drawing target, remembering the one it replaces; binds
    // nest, and releases come in reverse order.
    void bind();
    // As bind, but the picture outside the area (target pixels) stays: only
    // the area is cleared, and every clip is cut to it until release. For a
    // target that clears to transparent (clearsToTransparent).
    void bindToRepair(const Rect& area);
    void release();
    // The same switch of framebuffer, leaving the painter alone.
    void internalBind();
    void internalRelease();

    // The quad draw shows: the source rect of the texture (texels) onto the
    // destination rect; an invalid rect stands for the whole texture.
    void prepare(const Rect& dest, const Rect& src, const Color& colorClear = Color::alpha, uint8_t flip = kNoFlip);
    void draw();
    // Whether draw lays the texture over the screen of this size pixel for
    // pixel, unflipped: a texel's change then shows at the same place.
    bool coversAsIs(const Size& screen) const { return m_asIs && m_placed == Rect(Point(0, 0), screen); }
    bool canDraw() const { return m_texture && m_drawCoords.getVertexCount() > 0; }

    // A new texture holding a copy of the current pixels (main thread).
    TexturePtr extractTexture();
    // Reads the frame buffer on the main thread and writes it as a PNG file
    // into the write directory on a worker, leaving out margin pixels: a third
    // of marginX on the left and two thirds on the right, two thirds of
    // marginY at the top and a third at the bottom.
    void doScreenshot(std::string fileName, uint16_t marginX, uint16_t marginY);

    Size getSize() const;
    const TexturePtr& getTexture() const { return m_texture; }
    uint32_t getFramebufferId() const { return m_fbo; }
    static uint32_t getBoundFramebuffer() { return boundFbo; }

    void setSmooth(bool enabled) { m_smooth = enabled; }
    void setAlphaWriting(bool enable) { m_alphaWriting = enable; }
    void disableBlend() { m_disableBlend = true; }
    void setAutoResetState(bool enable) { m_resetPainterState = enable; }
    void setAutoClear(bool enable) { m_clearOnBind = enable; }
    void setColorClear(const Color& color) { m_clearColor = color; }
    bool clearsToTransparent() const { return m_clearColor.rgba() == Color::alpha.rgba(); }
    void setCompositionMode(CompositionMode mode) { m_compositionMode = mode; }
    // Textures of later resizes get their pixels at their first bind or
    // draw, not at the resize: a large target may wait long for its first use.
    void setLazyStorage(bool enable) { m_lazyStorage = enable; }

private:
    // bind without the clear; false when there is no texture.
    bool bindTarget();
    void clearTarget();
    // GL: both filters of the bound texture.
    static void setFiltering(int filter);
    void attachTexture();
    void readScreenshot(const std::string& fileName, uint16_t marginX, uint16_t marginY);

    Color m_clearColor = Color::alpha;
    Size m_oldSize{-1, -1};
    Matrix3 m_projection;
    Matrix3 m_oldProjection;
    TexturePtr m_texture;
    uint32_t m_fbo = 0;
    uint32_t m_previousFbo = 0;
    CompositionMode m_compositionMode = CompositionMode::Normal;
    bool m_smooth = true;
    bool m_alphaWriting = true;
    bool m_disableBlend = false;
    bool m_resetPainterState = false;
    bool m_clearOnBind = true;
    bool m_lazyStorage = false;
    bool m_repairing = false;
    // The quad draw shows has the source's size.
    bool m_ownSize = false;
    // The destination of the quad; as is: over the same rect of the source.
    Rect m_placed;
    bool m_asIs = false;
    CoordsBuffer m_drawCoords;
    CoordsBuffer m_fillCoords;

    static uint32_t boundFbo;
};
