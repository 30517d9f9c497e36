// The main thread's side of the draw pools: each pool's released frame is
// swapped in and drawn, frame-buffer pools show their picture, and the whole
// screen may pass through a screen shader.

#include <algorithm>
#include <optional>

#include "graphics/draw_pool_manager.h"
#include "graphics/frame_buffer.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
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

void DrawPoolManager::drawObjects(DrawPool& pool)
{
    const FrameBufferPtr& frameBuffer = pool.getFrameBuffer();
    if (!pool.isReady()) {
        // Nothing new: the picture stays.
        if (frameBuffer)
            return;
        drawAll(pool);
        return;
    }
    pool.takeReleased();
    std::optional<Rect> area;
    if (frameBuffer) {
        const TexturePtr& texture = frameBuffer->getTexture();
        const FrameDamage::Target target{texture ? texture->getUniqueId() : 0, frameBuffer->getSize(),
                                         frameBuffer->clearsToTransparent()};
        area = m_damage[size_t(pool.getType())].update(pool.getDrawingObjects(), target);
    }
    if (area)
        drawArea(pool, *area);
    else
        drawAll(pool);
}

void DrawPoolManager::drawAll(DrawPool& pool) const
{
    const FrameBufferPtr& frameBuffer = pool.getFrameBuffer();
    if (frameBuffer)
        frameBuffer->bind();
    for (const DrawPool::DrawObject& object : pool.getDrawingObjects())
        drawObject(pool, object);
    if (frameBuffer)
        frameBuffer->release();
    if (pool.getAtlas())
        pool.getAtlas()->flush();
}

void DrawPoolManager::drawArea(DrawPool& pool, const Rect& area) const
{
    const FrameDamage& damage = m_damage[size_t(pool.getType())];
    const std::vector<DrawPool::DrawObject>& objects = pool.getDrawingObjects();
    const bool redraws = area.isValid();
    if (redraws)
        pool.getFrameBuffer()->bindToRepair(area);
    for (size_t i = 0; i < objects.size(); ++i) {
        const DrawPool::DrawObject& object = objects[i];
        if (object.action) {
            if (redraws || object.action.target<DrawPool::FramePlacement>())
                object.action();
            continue;
        }
        if (!redraws || !object.coords)
            continue;
        // Every state is applied, as a full draw does, for what the painter
        // and the atlas keep of it.
        object.state.execute(&pool);
        if (damage.reaches(i, area))
            g_painter->drawCoords(*object.coords, DrawMode::Triangles);
    }
    if (redraws)
        pool.getFrameBuffer()->release();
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
