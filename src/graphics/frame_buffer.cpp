#include "graphics/frame_buffer.h"

#include <GL/glew.h>

#include <vector>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture.h"

uint32_t FrameBuffer::boundFbo = 0;

namespace {

// Making or uploading a texture binds it behind the painter's back: the
// painter's binding is put back, or forgotten when it was the texture that
// goes away.
void restorePainterTexture(uint32_t replacedTextureId)
{
    if (!g_painter)
        return;
    if (replacedTextureId != 0 && g_painter->getTextureId() == replacedTextureId)
        g_painter->setTexture(0, 0);
    else
        g_painter->updateGlTexture();
}

} // namespace

FrameBuffer::FrameBuffer()
{
    glGenFramebuffers(1, &m_fbo);
    if (m_fbo == 0)
        g_logger.warning("Unable to create framebuffer object");
}

FrameBuffer::~FrameBuffer()
{
    if (g_graphics.isLoaded() && m_fbo != 0)
        g_mainDispatcher.addEvent([fbo = m_fbo] { glDeleteFramebuffers(1, &fbo); });
}

Size FrameBuffer::getSize() const
{
    return m_texture ? m_texture->getSize() : Size();
}

bool FrameBuffer::resize(const Size& size)
{
    if (m_texture && m_texture->getSize() == size)
        return false;

    const uint32_t replacedId = m_texture ? m_texture->getId() : 0;
    // Made with its filtering and orientation: no drawn texture changes.
    m_texture = std::make_shared<Texture>(size, m_lazyStorage,
                                          uint16_t(Texture::kUpsideDown | (m_smooth ? Texture::kSmooth : 0)));
    restorePainterTexture(replacedId);
    m_projection = Painter::getTransformMatrix(size);
    m_fillCoords.clear();
    m_fillCoords.addRect(Rect(Point(0, 0), size));
    // A texture without pixels cannot complete the framebuffer: it is
    // attached once they exist.
    if (m_texture->hasStorage())
        attachTexture();
    return true;
}

void FrameBuffer::ensureStorage()
{
    if (!m_texture || m_texture->hasStorage())
        return;
    m_texture->allocateStorage();
    restorePainterTexture(0);
    attachTexture();
}

void FrameBuffer::attachTexture()
{
    internalBind();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getId(), 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        g_logger.warning("Unable to setup framebuffer object");
    internalRelease();
}

void FrameBuffer::internalBind()
{
    ensureStorage();
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    m_previousFbo = boundFbo;
    boundFbo = m_fbo;
}

void FrameBuffer::internalRelease()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_previousFbo);
    boundFbo = m_previousFbo;
}

void FrameBuffer::bind()
{
    if (bindTarget() && m_clearOnBind)
        clearTarget();
}

void FrameBuffer::bindToRepair(const Rect& area)
{
    if (!bindTarget())
        return;
    m_repairing = true;
    g_painter->setClipBound(area);
    if (m_clearOnBind)
        clearTarget();
}

bool FrameBuffer::bindTarget()
{
    internalBind();
    if (m_resetPainterState)
        g_painter->resetState();
    m_oldProjection = g_painter->getProjectionMatrix();
    m_oldSize = g_painter->getResolution();
    // Without a texture there is nothing to size the painter for or to clear.
    if (!m_texture)
        return false;
    g_painter->setResolution(m_texture->getSize(), m_projection);
    g_painter->setAlphaWriting(m_alphaWriting);
    return true;
}

void FrameBuffer::clearTarget()
{
    if (clearsToTransparent()) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // A fill, not a clear: a translucent colour blends with what was there.
    g_painter->setTexture(TexturePtr());
    g_painter->setColor(m_clearColor);
    g_painter->drawCoords(m_fillCoords, DrawMode::TriangleStrip);
}

void FrameBuffer::release()
{
    if (m_repairing) {
        g_painter->setClipBound(Rect());
        m_repairing = false;
    }
    internalRelease();
    g_painter->setResolution(m_oldSize, m_oldProjection);
}

void FrameBuffer::prepare(const Rect& dest, const Rect& src, const Color& colorClear, uint8_t flip)
{
    const Size size = getSize();
    const Rect whole(Point(0, 0), size);
    const Rect& target = dest.isValid() ? dest : whole;
    const Rect& source = src.isValid() ? src : whole;
    if (colorClear.rgba() != m_clearColor.rgba())
        m_clearColor = colorClear;

    m_ownSize = target.size() == source.size();
    m_placed = target;
    m_asIs = target == source && flip == kNoFlip;
    m_drawCoords.clear();
    const auto left = float(source.left());
    const auto top = float(source.top());
    const auto right = float(source.right() + 1);
    const auto bottom = float(source.bottom() + 1);
    // The destination as a rect; the source corners are swapped to flip.
    m_drawCoords.getVertexArray().addQuad(float(target.left()), float(target.top()), float(target.right() + 1),
                                          float(target.bottom() + 1));
    VertexArray& texCoords = m_drawCoords.getTextureCoordArray();
    if (flip == kMirrorLeftRight)
        texCoords.addQuad(right, top, left, bottom);
    else if (flip == kUpsideDown)
        texCoords.addQuad(left, bottom, right, top);
    else
        texCoords.addQuad(left, top, right, bottom);
}

void FrameBuffer::draw()
{
    ensureStorage();
    if (m_disableBlend)
        glDisable(GL_BLEND);
    g_painter->setCompositionMode(m_compositionMode);
    g_painter->setTexture(m_texture);
    // At its own size every pixel samples a texel's centre, where smooth
    // filtering gives that texel: the nearest one is read, at less cost.
    const bool sampleNearest = m_ownSize && m_texture && m_texture->isSmooth();
    if (sampleNearest)
        setFiltering(GL_NEAREST);
    g_painter->drawCoords(m_drawCoords, DrawMode::TriangleStrip);
    if (sampleNearest)
        setFiltering(GL_LINEAR);
    if (g_painter->getCompositionMode() != CompositionMode::Normal)
        g_painter->setCompositionMode(CompositionMode::Normal);
    if (m_disableBlend)
        glEnable(GL_BLEND);
}

void FrameBuffer::setFiltering(int filter)
{
    // The painter has the texture bound.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

TexturePtr FrameBuffer::extractTexture()
{
    if (!m_texture)
        return nullptr;
    const Size size = m_texture->getSize();
    std::vector<uint8_t> pixels(size_t(size.area()) * 4);
    internalBind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    internalRelease();

    auto texture = std::make_shared<Texture>(std::make_shared<Image>(size, 4, pixels.data()), false, false);
    // Uploaded at once: the copy is made on the main thread anyway.
    texture->create();
    texture->setUpsideDown(true);
    restorePainterTexture(0);
    return texture;
}
