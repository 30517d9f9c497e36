// The main thread's side of the draw pools: each pool's released frame is
// swapped in and drawn, frame-buffer pools show their picture, and the whole
// screen may pass through a screen shader.

#include <algorithm>

#include "graphics/draw_pool_manager.h"
#include "graphics/frame_buffer.h"
#include "graphics/graphics.h"
#include "graphics/texture_atlas.h"

namespace {

// Map, light, creature information, foreground map, user interface: each
// over the one before.
constexpr std::array kDrawOrder = {DrawPoolType::Map, DrawPoolType::Light, DrawPoolType::CreatureInformation,
                                   DrawPoolType::ForegroundMap, DrawPoolType::Foreground};

// A frame-buffer pool shows one fixed picture until its next frame, unless
// its drawing hooks (a map shader) move it; a pool without one redraws its
// objects every frame, and their animated textures move on meanwhile.
bool changesPicture(DrawPool& pool)
{
    if (pool.isReady())
        return true;
    if (!pool.hasFrameBuffer())
        return !pool.getDrawingObjects().empty();
    return pool.getOnBeforeDraw() || pool.getOnAfterDraw();
}

} // namespace

bool DrawPoolManager::hasNewPicture() const
{
    if (g_graphics.getViewportSize() != m_size || m_screenShader)
        return true;
    return std::ranges::any_of(
        m_pools, [](const DrawPoolPtr& pool) { return pool && pool->isEnabled() && changesPicture(*pool); });
}

void DrawPoolManager::draw()
{
    const Size& viewport = g_graphics.getViewportSize();
    if (viewport != m_size) {
        m_size = viewport;
        m_projection = Painter::getTransformMatrix(m_size);
        g_painter->setResolution(m_size, m_projection);
    }
    const bool screenPass = beginScreenPass();
    for (DrawPoolType type : kDrawOrder)
        drawPool(type);
    if (screenPass)
        endScreenPass();
}

void DrawPoolManager::drawPool(DrawPoolType type)
{
    DrawPool* pool = get(type);
    if (!pool || !pool->isEnabled())
        return;
    drawObjects(*pool);
    if (!pool->hasFrameBuffer())
        return;
    g_painter->resetState();
    if (pool->getOnBeforeDraw())
        pool->getOnBeforeDraw()();
    pool->getFrameBuffer()->draw();
    if (pool->getOnAfterDraw())
        pool->getOnAfterDraw()();
}

void DrawPoolManager::drawObjects(DrawPool& pool) const
{
    const FrameBufferPtr& frameBuffer = pool.getFrameBuffer();
    if (pool.isReady()) {
        if (frameBuffer)
            frameBuffer->bind();
        pool.takeReleased();
    } else if (frameBuffer) {
        // Nothing new: the picture stays.
        return;
    }
    for (const DrawPool::DrawObject& object : pool.getDrawingObjects())
        drawObject(pool, object);
    if (frameBuffer)
        frameBuffer->release();
    if (pool.getAtlas())
        pool.getAtlas()->flush();
}

void DrawPoolManager::drawObject(DrawPool& pool, const DrawPool::DrawObject& object) const
{
    if (object.action) {
        object.action();
        return;
    }
    if (!object.coords)
        return;
    object.state.execute(&pool);
    g_painter->drawCoords(*object.coords, DrawMode::Triangles);
}

bool DrawPoolManager::beginScreenPass()
{
    if (!m_screenShader || m_size.width() <= 0 || m_size.height() <= 0)
        return false;
    if (!m_screenFramebuffer) {
        m_screenFramebuffer = std::make_shared<FrameBuffer>();
        m_screenFramebuffer->setSmooth(false);
        m_screenFramebuffer->setAutoClear(false);
        m_screenFramebuffer->disableBlend();
        m_screenFramebuffer->setAutoResetState(true);
    }
    if (!m_screenFramebuffer->getTexture() || m_screenFramebuffer->getSize() != m_size)
        m_screenFramebuffer->resize(m_size);
    m_screenFramebuffer->bind();
    g_painter->clear(Color::black);
    return true;
}

void DrawPoolManager::endScreenPass()
{
    m_screenFramebuffer->release();
    g_painter->resetState();
    g_painter->setAlphaWriting(true);
    g_painter->setShaderProgram(m_screenShader);
    m_screenShader->bind();
    m_screenShader->setUniformValue("u_WalkOffset", 0.0f, 0.0f);
    const Size size = m_screenFramebuffer->getSize();
    m_screenFramebuffer->prepare(Rect(Point(0, 0), m_size), Rect(Point(0, 0), size), Color::alpha);
    m_screenFramebuffer->draw();
    g_painter->setShaderProgram(nullptr);
}
