/*
 * Keeps the drawing state in members and passes it on to OpenGL. The setters for blending mode,
 * clipping and alpha writing return early when nothing changes; otherwise they store the value and
 * call the matching updateGl method, which works from the members alone. That lets refreshState
 * send the state again, without comparing, after other code has changed OpenGL directly. Colour,
 * opacity, shader program and matrices are merely stored here.
 */
#include "graphics/painter.h"

#include <GL/glew.h>

#include "graphics/texture.h"
#include "graphics/texture_manager.h"

Painter* g_painter = nullptr;

namespace {

// The clip rect that clips nothing.
const Rect kNoClip;

} // namespace

// Both sides must be non-zero, since they divide. For 800 x 600, x = 400 maps to 0, y = 0 to 1 and
// y = 600 to -1.
Matrix3 Painter::getTransformMatrix(const Size& size)
{
    const float w = float(size.width());
    const float h = float(size.height());
    // Read column by column by OpenGL: x' = 2x/w - 1, y' = 1 - 2y/h.
    return Matrix3({2.0f / w, 0.0f, 0.0f, 0.0f, -2.0f / h, 0.0f, -1.0f, 1.0f, 1.0f});
}

void Painter::setCompositionMode(CompositionMode compositionMode)
{
    if (m_compositionMode == compositionMode)
        return;
    m_compositionMode = compositionMode;
    updateGlCompositionMode();
}

void Painter::setBlendEquation(BlendEquation blendEquation)
{
    if (m_blendEquation == blendEquation)
        return;
    m_blendEquation = blendEquation;
    updateGlBlendEquation();
}

void Painter::setClipRect(const Rect& clipRect)
{
    if (m_clipRect == clipRect)
        return;
    m_clipRect = clipRect;
    updateGlClipRect();
}

void Painter::setClipBound(const Rect& bound)
{
    if (m_clipBound == bound)
        return;
    m_clipBound = bound;
    updateGlClipRect();
}

void Painter::setTexture(const TexturePtr& texture)
{
    if (!texture) {
        // Only the cached id is cleared; OpenGL keeps its binding, as updateGlTexture skips id 0.
        m_glTextureId = 0;
        return;
    }
    setTexture(texture->getId(), texture->getMatrixId());
}

void Painter::setTexture(uint32_t textureId, uint16_t textureMatrixId)
{
    if (m_glTextureId == textureId)
        return;
    m_glTextureId = textureId;
    if (textureId == 0)
        return;
    m_textureMatrix = g_textures.getMatrixById(textureMatrixId);
    updateGlTexture();
}

void Painter::setAlphaWriting(bool enable)
{
    if (m_alphaWriting == enable)
        return;
    m_alphaWriting = enable;
    updateGlAlphaWriting();
}

// Nothing is cached here, so neither resetState nor refreshState brings the earlier setting back:
// whoever turns blending off must turn it on again.
void Painter::setBlending(bool enable)
{
    if (enable)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

void Painter::setResolution(const Size& resolution, const Matrix3& projectionMatrix)
{
    if (m_resolution == resolution)
        return;
    // The default matrix stands for no projection given, and the one for a target of this size is
    // built instead.
    const Matrix3 projection =
        projectionMatrix.hash() == DEFAULT_MATRIX3.hash() ? getTransformMatrix(resolution) : projectionMatrix;
    if (projection.hash() != m_projectionMatrix.hash())
        m_projectionMatrix = projection;
    m_resolution = resolution;
    updateGlViewport();
}

// Goes through the setters where OpenGL is involved, so values already at their default cost no
// call. The texture, resolution and projection stay as they are.
void Painter::resetState()
{
    m_color = Color::white;
    m_opacity = 1.0f;
    setCompositionMode(CompositionMode::Normal);
    setBlendEquation(BlendEquation::Add);
    setClipRect(kNoClip);
    m_shaderProgram = nullptr;
    setAlphaWriting(false);
    if (m_transformMatrix.hash() != DEFAULT_MATRIX3.hash())
        m_transformMatrix = DEFAULT_MATRIX3;
}

void Painter::refreshState()
{
    updateGlViewport();
    updateGlCompositionMode();
    updateGlBlendEquation();
    updateGlClipRect();
    updateGlTexture();
    updateGlAlphaWriting();
}

void Painter::updateGlViewport()
{
    glViewport(0, 0, m_resolution.width(), m_resolution.height());
}

void Painter::updateGlCompositionMode()
{
    switch (m_compositionMode) {
        case CompositionMode::Normal:
            // The destination alpha accumulates: translucent drawing into a frame
            // buffer raises its alpha.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
            break;
        // With the Add equation this gives source * destination + destination * (1 - source
        // alpha), so a transparent black source leaves the target unchanged.
        case CompositionMode::Multiply:
            glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case CompositionMode::Addition:
            glBlendFunc(GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
            break;
        case CompositionMode::Replace:
            glBlendFunc(GL_ONE, GL_ZERO);
            break;
        // The target's own alpha decides the mix: the source shows fully where that alpha is 0 and
        // not at all where it is 1.
        case CompositionMode::DestinationBlending:
            glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
            break;
        case CompositionMode::Light:
            glBlendFunc(GL_ZERO, GL_SRC_COLOR);
            break;
    }
    // Other values are kept but select no blend function.
}

void Painter::updateGlBlendEquation()
{
    glBlendEquation(GLenum(m_blendEquation));
}

void Painter::updateGlClipRect()
{
    // Needed to turn the y axis over: in a target 600 high, a clip whose bottom is 29 starts at
    // OpenGL row 600 - 1 - 29 = 570.
    const int height = m_resolution.height();
    if (!m_clipRect.isValid() && !m_clipBound.isValid()) {
        glScissor(0, 0, m_resolution.width(), height);
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    Rect clip = m_clipRect;
    if (m_clipBound.isValid())
        clip = clip.isValid() ? clip.intersection(m_clipBound) : m_clipBound;
    // Reached when the rect and the bound do not meet. The test stays on with an empty box, which
    // rejects every pixel; turning it off would let everything through.
    if (!clip.isValid()) {
        glScissor(0, 0, 0, 0);
        return;
    }
    // The program's origin is the top-left corner, OpenGL's the bottom-left one.
    glScissor(clip.left(), height - 1 - clip.bottom(), clip.width(), clip.height());
}

void Painter::updateGlTexture()
{
    if (m_glTextureId != 0)
        glBindTexture(GL_TEXTURE_2D, m_glTextureId);
}

void Painter::updateGlAlphaWriting()
{
    // Colour is written either way; with alpha writing off, drawing leaves the target's alpha as
    // it was.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, m_alphaWriting ? GL_TRUE : GL_FALSE);
}
