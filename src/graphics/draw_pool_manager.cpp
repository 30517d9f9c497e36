/*
 * Sets up the pools and their atlases and forms the building side of drawing. preDraw selects a
 * pool for the calling thread and runs the callbacks, whose requests the add functions turn into
 * draw methods queued in that pool, and then releases the frame. The selection is thread-local, so
 * a request finds its pool without being passed one. The add functions use the selected pool
 * without a null check: they need init to have run and a selection other than Last.
 */
#include "graphics/draw_pool_manager.h"

#include "core/base/scope_guard.h"
#include "core/settings/config_manager.h"
#include "graphics/frame_buffer.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "graphics/texture_atlas.h"

namespace {

// Last doubles as "nothing selected", for which get returns null; a new thread starts that way.
thread_local DrawPoolType CURRENT_POOL = DrawPoolType::Last;

// 0 stands for the device's largest texture; a size below 1 means no atlas.
TextureAtlasPtr makeAtlas(Fw::TextureAtlasType type, int size, bool linearLayer)
{
    if (size == 0)
        size = g_graphics.getMaxTextureSize();
    // Tested after the replacement, so it catches a useless device limit as well as a negative
    // setting: with a limit of 8192, 0 gives 8192 and -1 gives null.
    if (size <= 0)
        return nullptr;
    return std::make_shared<TextureAtlas>(type, size, linearLayer);
}

DrawPool::DrawMethod makeMethod(DrawPool::DrawMethodType type, const Rect& dest = Rect(), const Rect& src = Rect())
{
    DrawPool::DrawMethod method;
    method.type = type;
    method.dest = dest;
    method.src = src;
    return method;
}

} // namespace

void resetSelectedPool()
{
    g_drawPool.select(DrawPoolType::Last);
}

void DrawPoolManager::init(uint16_t spriteSize)
{
    // 0 leaves the size as it stands; terminate does not reset it, so a size given to an earlier
    // init survives.
    if (spriteSize != 0)
        m_spriteSize = spriteSize;
    // Made once, before the loop, so that the pools given the foreground atlas share a single one.
    // Either may be null when its setting turns it off.
    const TextureAtlasPtr mapAtlas = makeAtlas(Fw::MapAtlas, g_configs.getMapAtlasSize(), false);
    const TextureAtlasPtr foregroundAtlas = makeAtlas(Fw::ForegroundAtlas, g_configs.getForegroundAtlasSize(), true);
    for (size_t i = 0; i < m_pools.size(); ++i) {
        m_pools[i] = DrawPool::create(DrawPoolType(i));
        if (DrawPoolType(i) == DrawPoolType::Map)
            m_pools[i]->setAtlas(mapAtlas);
        else if (DrawPoolType(i) != DrawPoolType::Light)
            m_pools[i]->setAtlas(foregroundAtlas);
    }
}

void DrawPoolManager::terminate()
{
    m_screenShader = nullptr;
    m_screenFramebuffer = nullptr;
    // The records describe pictures in the frame buffers of pools about to go, so a later init
    // must not compare new frames with them.
    for (FrameDamage& damage : m_damage)
        damage.forget();
    for (auto& pool : m_pools) {
        if (!pool)
            continue;
        pool->setEnable(false);
        pool.reset();
    }
    // No real viewport has this size, so the next draw counts as a resize and sets the projection
    // again.
    m_size = Size(-1, -1);
}

void DrawPoolManager::select(DrawPoolType type)
{
    // Selection and pre-drawing mark change together, so that the thread is marked while it has a
    // pool selected.
    CURRENT_POOL = type;
    setPreDrawingThread(type != DrawPoolType::Last);
}

DrawPoolType DrawPoolManager::getCurrentType() const
{
    return CURRENT_POOL;
}

void DrawPoolManager::repaint(DrawPoolType type) const
{
    if (DrawPool* pool = get(type))
        pool->repaint();
}

bool DrawPoolManager::shaderNeedFramebuffer() const
{
    // The answer follows the shader set in the selected pool at this moment; without a pool or a
    // shader it is false.
    const DrawPool* pool = getCurrentPool();
    const PainterShaderProgram* program = pool ? pool->currentState().shaderProgram : nullptr;
    return program && program->useFramebuffer();
}

// The type must name an existing pool. On return the selection is Last, whatever it was before, so
// a build cannot be nested in another pool's. A callback that throws skips the release, and the
// half-built frame is not handed over.
void DrawPoolManager::preDraw(DrawPoolType type, const std::function<void()>& first,
                              const std::function<void()>& second, const Rect& dest, const Rect& src,
                              const Color& clearColor)
{
    select(type);
    // Drawing code may throw (the dispatcher running the build logs it): the
    // thread must not stay marked as building.
    ScopeGuard unselect([this] { select(DrawPoolType::Last); });
    DrawPool* pool = get(type);
    pool->resetState();
    if (first)
        first();
    if (second)
        second();
    // The placement goes to the pool selected now, which is the one being built unless a callback
    // changed the selection; after resetSelectedPool there is none and nothing is queued. Being a
    // FramePlacement, it runs in drawArea even when no part of the picture is redrawn.
    if (pool->hasFrameBuffer()) {
        // The picture's place on the screen, given at the end so that it
        // follows whatever the callbacks drew.
        if (DrawPool* current = getCurrentPool())
            current->addAction(DrawPool::FramePlacement{pool, dest, src, clearColor});
    }
    pool->release();
}

void DrawPoolManager::addTextured(DrawPool::DrawMethodType type, const Rect& dest, const TexturePtr& texture,
                                  const Rect& src, const Color& color) const
{
    DrawPool* pool = getCurrentPool();
    // A dropped request still has to use up the once-only settings, or they would apply to the
    // next request instead.
    if (!dest.isValid() || !src.isValid()) {
        pool->resetOnlyOnceParameters();
        return;
    }
    pool->add(color, texture, makeMethod(type, dest, src));
}

void DrawPoolManager::addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src,
                                      const Color& color) const
{
    addTextured(DrawPool::DrawMethodType::Rect, dest, texture, src, color);
}

void DrawPoolManager::addTexturedPos(const TexturePtr& texture, int x, int y, const Color& color) const
{
    // One size serves both rects, so the texture is drawn unscaled: 32x16 at (10, 20) covers 32x16
    // from that point.
    const Size size = texture ? texture->getSize() : Size();
    addTexturedRect(Rect(Point(x, y), size), texture, Rect(Point(0, 0), size), color);
}

void DrawPoolManager::addUpsideDownTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src,
                                                const Color& color) const
{
    addTextured(DrawPool::DrawMethodType::UpsideDownRect, dest, texture, src, color);
}

void DrawPoolManager::addTexturedRepeatedRect(const Rect& dest, const TexturePtr& texture, const Rect& src,
                                              const Color& color) const
{
    addTextured(DrawPool::DrawMethodType::RepeatedRect, dest, texture, src, color);
}

void DrawPoolManager::addFilledRect(const Rect& dest, const Color& color) const
{
    DrawPool* pool = getCurrentPool();
    if (!dest.isValid()) {
        pool->resetOnlyOnceParameters();
        return;
    }
    pool->add(color, nullptr, makeMethod(DrawPool::DrawMethodType::Rect, dest));
}

void DrawPoolManager::addFilledTriangle(const Point& a, const Point& b, const Point& c, const Color& color) const
{
    DrawPool* pool = getCurrentPool();
    // Two equal corners leave no area. Distinct corners on one line, such as (0,0), (1,1), (2,2),
    // still pass.
    if (a == b || a == c || b == c) {
        pool->resetOnlyOnceParameters();
        return;
    }
    DrawPool::DrawMethod method = makeMethod(DrawPool::DrawMethodType::Triangle);
    method.a = a;
    method.b = b;
    method.c = c;
    pool->add(color, nullptr, std::move(method));
}

void DrawPoolManager::addBoundingRect(const Rect& dest, const Color& color, uint16_t lineWidth) const
{
    DrawPool* pool = getCurrentPool();
    if (!dest.isValid() || lineWidth == 0) {
        pool->resetOnlyOnceParameters();
        return;
    }
    DrawPool::DrawMethod method = makeMethod(DrawPool::DrawMethodType::BoundingRect, dest);
    method.lineWidth = lineWidth;
    pool->add(color, nullptr, std::move(method));
}

void DrawPoolManager::addTexturedCoordsBuffer(const TexturePtr& texture, const CoordsBufferPtr& buffer,
                                              const Color& color) const
{
    // The geometry comes from the buffer, so the method stays at its defaults and no rect is
    // checked.
    getCurrentPool()->add(color, texture, DrawPool::DrawMethod(), buffer);
}

void DrawPoolManager::removeTextureFromAtlas(uint32_t textureId, bool smooth) const
{
    // Pools sharing an atlas each pass the same id to it, so removeTexture has to accept an id it
    // has already dropped.
    for (const auto& pool : m_pools)
        if (pool && pool->getAtlas())
            pool->getAtlas()->removeTexture(textureId, smooth);
}

std::string DrawPoolManager::getAtlasStats() const
{
    // One pool stands for each atlas, since the others with an atlas share the foreground one. A
    // missing pool also reads as "disabled".
    const auto stats = [this](DrawPoolType type) -> std::string {
        const DrawPool* pool = get(type);
        return pool && pool->getAtlas() ? pool->getAtlas()->getStats() : "disabled";
    };
    return "map=" + stats(DrawPoolType::Map) + " | fg=" + stats(DrawPoolType::Foreground);
}
