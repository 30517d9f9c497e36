// A draw pool's frames: configuration per layer, its own and temporary frame
// buffers, the repaint decision, and the hand-over of a built frame to the
// main thread.

#include <mutex>

#include "core/base/clock.h"
#include "graphics/draw_pool.h"
#include "graphics/draw_pool_hash.h"
#include "graphics/frame_buffer.h"
#include "graphics/texture.h"
#include "graphics/texture_atlas.h"

// Sets up a pool for its layer and carries each built frame from the building thread to the main
// thread. Temporary frame buffers are bound and released through queued actions, which run only
// when the main thread draws the frame. release compares the content hash with the previous one
// and either drops an unchanged frame or publishes it under the lock; takeReleased then swaps it
// in for drawing. The list drawn before travels back in that swap and is freed by the builder, so
// spent coordinate buffers return to the cache on the thread that uses it.
std::unique_ptr<DrawPool> DrawPool::create(DrawPoolType type)
{
    std::unique_ptr<DrawPool> pool(new DrawPool(type));
    switch (type) {
        case DrawPoolType::Map:
            // A negative size makes the frame buffer object but leaves it without a size until a
            // later call gives one.
            pool->setFramebuffer(Size(-1, -1));
            pool->m_framebuffer->setAlphaWriting(false);
            pool->m_framebuffer->disableBlend();
            break;
        case DrawPoolType::Foreground:
            pool->setFramebuffer(Size(-1, -1));
            pool->m_refreshDelay = 100;
            // Serves as index 0, so the first bind uses this buffer and not one made with
            // smoothing off by getTemporaryFrameBuffer.
            pool->m_temporaryFramebuffers.push_back(std::make_shared<FrameBuffer>());
            break;
        case DrawPoolType::CreatureInformation:
        case DrawPoolType::ForegroundMap:
            pool->m_groupByState = true;
            pool->m_refreshDelay = 2;
            break;
        default:
            break;
    }
    return pool;
}

int64_t DrawPool::refreshElapsed() const
{
    return g_clock.millis() - m_refreshStart.load(std::memory_order_relaxed);
}

void DrawPool::restartRefreshTimer()
{
    m_refreshStart.store(g_clock.millis(), std::memory_order_relaxed);
}

void DrawPool::setFramebuffer(const Size& size)
{
    if (!m_framebuffer) {
        m_framebuffer = std::make_shared<FrameBuffer>();
        m_framebuffer->setAutoResetState(true);
    }
    if (size.width() < 0 || size.height() < 0)
        return;
    if (!m_framebuffer->resize(size))
        return;
    m_framebuffer->prepare(Rect(), Rect(), Color::alpha);
    // A resized buffer needs a new picture even if the next build queues the same requests.
    repaint();
}

void DrawPool::removeFramebuffer()
{
    startContentHash();
    m_lastDrawHash = 0;
    m_framebuffer = nullptr;
}

FrameBufferPtr& DrawPool::getTemporaryFrameBuffer(uint8_t index)
{
    if (index < m_temporaryFramebuffers.size())
        return m_temporaryFramebuffers[index];
    // One buffer is appended whatever the index, so indexes have to come up without gaps, as
    // nested binds do: 0, then 1, then 2.
    auto frameBuffer = std::make_shared<FrameBuffer>();
    frameBuffer->setSmooth(false);
    m_temporaryFramebuffers.push_back(std::move(frameBuffer));
    return m_temporaryFramebuffers.back();
}

void DrawPool::bindFrameBuffer(const Size& size, const Color& color)
{
    ++m_framebufferDepth;
    ++m_bindCount;
    // The colour goes to the outer state, before the index moves on; releaseFrameBuffer captures
    // that state and draws the picture with it.
    if (color.rgba() != Color::white.rgba())
        currentState().color = color;
    // The index is not checked. With ten states, at most nine binds may be open at once.
    ++m_stateIndex;
    currentState() = PoolState();

    // Copied now, because the member will have changed by the time the action runs.
    const auto depth = uint8_t(m_framebufferDepth);
    actionList().push_back(DrawObject{[this, size, depth] {
                                          PoolState().execute(this);
                                          const FrameBufferPtr& frameBuffer = getTemporaryFrameBuffer(depth);
                                          frameBuffer->resize(size);
                                          frameBuffer->bind();
                                      },
                                      nullptr, PoolState()});
}

void DrawPool::releaseFrameBuffer(const Rect& dest, uint8_t flipDirection)
{
    // Must come before the capture below, which takes the outer state for drawing the finished
    // picture.
    --m_stateIndex;
    const auto depth = uint8_t(m_framebufferDepth);
    actionList().push_back(DrawObject{[this, dest, flipDirection, depth, state = currentState()] {
                                          const FrameBufferPtr& frameBuffer = getTemporaryFrameBuffer(depth);
                                          // The temporary buffer is released first, so that the
                                          // state and the draw apply to the target outside it.
                                          frameBuffer->release();
                                          state.execute(this);
                                          const Size size = frameBuffer->getSize();
                                          frameBuffer->prepare(dest, Rect(Point(0, 0), size), Color::alpha,
                                                               flipDirection);
                                          frameBuffer->draw();
                                      },
                                      nullptr, PoolState()});
    // The draws inside do not know where their picture lands, so a picture that only moved would
    // otherwise leave the content hash unchanged.
    if (m_framebuffer && !dest.isNull())
        updateContentHash(drawhash::rect(dest));
    --m_framebufferDepth;
}

uint16_t DrawPool::effectiveDelay() const
{
    // A delay of 0 means no timed refresh and so never wins: 100 and 50 give 50, 2 and 50 give 2,
    // 0 and 50 give 50.
    if (m_shaderRefreshDelay == 0)
        return m_refreshDelay;
    return m_refreshDelay != 0 ? std::min(m_refreshDelay, m_shaderRefreshDelay) : m_shaderRefreshDelay;
}

bool DrawPool::canRepaint() const
{
    // While a released frame still waits to be taken, no new one is asked for.
    if (!isEnabled() || isReady())
        return false;
    const uint16_t delay = effectiveDelay();
    return delay != 0 && refreshElapsed() >= delay;
}

void DrawPool::joinInto(std::vector<DrawObject>& out, std::vector<DrawObject>& list)
{
    auto first = list.begin();
    // Only the first object needs the test, as neighbours inside a list were merged when queued.
    // If one list ends and the next begins with the same hash, both become one draw, and the
    // second buffer is let go by the clear below.
    if (!out.empty() && first != list.end() && out.back().coords && first->coords &&
        out.back().state.hash == first->state.hash) {
        CoordsBuffer& target = *out.back().coords;
        target.getVertexArray().append(first->coords->getVertexArray());
        target.getTextureCoordArray().append(first->coords->getTextureCoordArray());
        ++first;
    }
    out.insert(out.end(), std::make_move_iterator(first), std::make_move_iterator(list.end()));
    list.clear();
}

void DrawPool::flush()
{
    // Joining may free a buffer the map still points to, and later requests must not land in
    // objects already flushed. What is flushed here is painted below anything queued afterwards,
    // whatever its draw order.
    m_groupedBuffers.clear();
    for (auto& list : m_objects)
        joinInto(m_objectsFlushed, list);
}

void DrawPool::clearBuildObjects()
{
    for (auto& list : m_objects)
        list.clear();
    m_objectsFlushed.clear();
}

void DrawPool::release()
{
    const uint64_t content = getContentHash();
    // Only a pool with its own frame buffer can skip a frame, because its last picture is still
    // there to show. With a delay an unchanged frame still goes through once the time is up; with
    // none it is dropped.
    if (m_framebuffer && content == m_previousContentHash && content != kRepaintMarker) {
        const uint16_t delay = effectiveDelay();
        if (delay == 0 || refreshElapsed() < delay) {
            clearBuildObjects();
            return;
        }
    }
    // A repaint stored after the last fold leaves the frame shown without a
    // hash of its own: the next build compares with the marker, which no
    // build matches, and not with the frame before this one.
    if (content == kRepaintMarker)
        m_previousContentHash = kRepaintMarker;
    // Restarted only for a frame that is handed over, so dropped frames do not put off the next
    // refresh.
    restartRefreshTimer();

    std::scoped_lock guard(m_lock);
    // Frees the objects already drawn, or a frame the main thread never took. This happens on the
    // building thread, as the unlocked buffer cache requires.
    m_objectsReleased.clear();
    // Flushed objects go in first to stay below the lists joined after them, and the build starts
    // again with an empty list.
    m_objectsReleased.swap(m_objectsFlushed);
    for (auto& list : m_objects)
        joinInto(m_objectsReleased, list);
    m_ready.store(true, std::memory_order_release);
}

void DrawPool::takeReleased()
{
    std::scoped_lock guard(m_lock);
    // The list just drawn is handed back, not cleared here, so its buffers are not let go on the
    // main thread.
    m_objectsReleased.swap(m_objectsDraw);
    m_ready.store(false, std::memory_order_release);
}

void DrawPool::FramePlacement::operator()() const
{
    pool->getFrameBuffer()->prepare(dest, src, clearColor);
}

void DrawPool::PoolState::execute(DrawPool* pool) const
{
    Painter& painter = *g_painter;
    if (painter.getColor().rgba() != color.rgba())
        painter.setColor(color);
    painter.setOpacity(opacity);
    painter.setCompositionMode(compositionMode);
    painter.setBlendEquation(blendEquation);
    painter.setClipRect(clipRect);
    painter.setShaderProgram(shaderProgram);
    if (painter.getTransformMatrix().hash() != transformMatrix.hash())
        painter.setTransformMatrix(transformMatrix);
    // Runs once the program is set, so it can work on that program.
    if (action)
        action();

    if (!texture) {
        // For an untextured request both ids are 0.
        painter.setTexture(textureId, textureMatrixId);
        return;
    }
    texture->create();
    painter.setTexture(texture);
    const TextureAtlasPtr& atlas = pool->getAtlas();
    // Placed only after it was set for this draw, whose coordinates were queued for the texture
    // itself. Later requests can use the region once it is enabled.
    if (texture->canCacheInAtlas() && atlas && !texture->getAtlasRegion(atlas->getType()))
        atlas->addTexture(texture);
}
