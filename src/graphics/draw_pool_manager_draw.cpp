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

// Whether drawing the pool would leave the window as it is: it has no
// frame to show and, with a frame buffer, no picture placed yet.
bool showsNothing(DrawPool* pool)
{
    if (!pool || !pool->isEnabled())
        return true;
    if (pool->isReady())
        return false;
    if (pool->hasFrameBuffer())
        return !pool->getFrameBuffer()->canDraw() && !pool->getOnBeforeDraw() && !pool->getOnAfterDraw();
    return pool->getDrawingObjects().empty();
}

} // namespace

bool DrawPoolManager::hasNewPicture() const
{
    if (g_graphics.getViewportSize() != m_size || m_screenShader)
        return true;
    return std::ranges::any_of(
        m_pools, [](const DrawPoolPtr& pool) { return pool && pool->isEnabled() && changesPicture(*pool); });
}

void DrawPoolManager::draw(int backBufferAge)
{
    const Size& viewport = g_graphics.getViewportSize();
    const bool resized = viewport != m_size;
    if (resized) {
        m_size = viewport;
        m_projection = Painter::getTransformMatrix(m_size);
        g_painter->setResolution(m_size, m_projection);
    }
    const bool screenPass = beginScreenPass();
    // Alone on the window, the interface picture changes it only where its
    // own frame does; that frame is drawn first to know where.
    const InterfaceFrame ui = screenPass || resized ? InterfaceFrame{} : drawInterfaceAlone();
    m_lastShownAlone = ui.drawn && ui.asIs;
    const std::optional<Rect> area = ui.change ? m_presents.areaFor(backBufferAge, *ui.change) : std::nullopt;
    m_presents.record(ui.change);
    m_lastPresentArea = area;
    if (area && !area->isValid())
        return;
    if (area)
        g_painter->setClipBound(*area);
    if (!screenPass)
        clearWindow();
    for (DrawPoolType type : kDrawOrder) {
        if (ui.drawn && type == DrawPoolType::Foreground)
            showPicture(*get(type));
        else
            drawPool(type);
    }
    if (area)
        g_painter->setClipBound(Rect());
    if (screenPass)
        endScreenPass();
}

DrawPoolManager::InterfaceFrame DrawPoolManager::drawInterfaceAlone()
{
    const bool othersQuiet = std::ranges::all_of(
        kDrawOrder, [this](DrawPoolType type) { return type == DrawPoolType::Foreground || showsNothing(get(type)); });
    DrawPool* pool = get(DrawPoolType::Foreground);
    if (!othersQuiet || !pool || !pool->isEnabled() || !pool->hasFrameBuffer() || pool->getOnBeforeDraw() ||
        pool->getOnAfterDraw())
        return {};
    m_interfaceChange = std::nullopt;
    drawObjects(*pool);
    InterfaceFrame frame{.drawn = true, .asIs = pool->getFrameBuffer()->coversAsIs(m_size), .change = std::nullopt};
    // The change tells of the window only when the last picture was laid
    // the same way.
    if (frame.asIs && m_lastShownAlone)
        frame.change = m_interfaceChange;
    return frame;
}

void DrawPoolManager::drawPool(DrawPoolType type)
{
    DrawPool* pool = get(type);
    if (!pool || !pool->isEnabled())
        return;
    drawObjects(*pool);
    if (pool->hasFrameBuffer())
        showPicture(*pool);
}

void DrawPoolManager::showPicture(DrawPool& pool)
{
    g_painter->resetState();
    if (pool.getOnBeforeDraw())
        pool.getOnBeforeDraw()();
    pool.getFrameBuffer()->draw();
    if (pool.getOnAfterDraw())
        pool.getOnAfterDraw()();
}

void DrawPoolManager::drawObjects(DrawPool& pool)
{
    const FrameBufferPtr& frameBuffer = pool.getFrameBuffer();
    if (!pool.isReady()) {
        // Nothing new: the picture stays.
        if (frameBuffer) {
            noteChange(pool, Rect());
            return;
        }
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
    noteChange(pool, area);
    if (area)
        drawArea(pool, *area);
    else
        drawAll(pool);
}

void DrawPoolManager::noteChange(const DrawPool& pool, const std::optional<Rect>& area)
{
    if (pool.getType() == DrawPoolType::Foreground)
        m_interfaceChange = area;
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

void DrawPoolManager::clearWindow()
{
    // The back buffer holds an older frame (or nothing defined): what the
    // pools leave translucent would blend over it and build up frame after
    // frame. Opaque black, as the screen pass starts from: a window is
    // opaque, and a new buffer shows black.
    g_painter->resetState();
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::black);
    g_painter->setAlphaWriting(false);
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
