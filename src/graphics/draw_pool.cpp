// Queueing into a draw pool: state hashes, merging, the state setters and
// their once-only form, transforms and the coordinate-buffer cache.

#include "graphics/draw_pool.h"

#include <cmath>

#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "graphics/draw_pool_hash.h"
#include "graphics/frame_buffer.h"
#include "graphics/texture.h"
#include "graphics/texture_atlas.h"

namespace {

// Queues drawing requests so that those with equal state end up in one coordinate buffer and can
// be drawn together. A request passes through a fixed path in add: the texture check may move its
// source into the atlas, the state is hashed, a buffer with that hash is found or appended, and
// the geometry goes into it. The setters change the current state, and a once-only value lasts
// until the next add ends, whether or not that request was kept. For a pool with its own frame
// buffer, the draw keys are also folded in order into a content hash. resetState has to run before
// each build, as it drops the raw buffer pointers and restarts the hashes.
const uint64_t kIdentityHash = Matrix3().hash();
const uint32_t kWhite = Color::white.rgba();

// Whether the request brings texture coordinates: a given buffer's own, or
// the source rect of a textured method.
bool bringsTextureCoords(const DrawPool::DrawMethod& method, const CoordsBuffer* coordsBuffer)
{
    // A given buffer decides alone; the method's source is not looked at then.
    if (coordsBuffer)
        return coordsBuffer->isTextured();
    return method.src.isValid() && method.type != DrawPool::DrawMethodType::Triangle &&
           method.type != DrawPool::DrawMethodType::BoundingRect;
}

} // namespace

DrawPool::DrawPool(DrawPoolType type) : m_type(type)
{
    restartRefreshTimer();
}

DrawPool::~DrawPool()
{
    // Buffers let go from here on are deleted rather than cached.
    m_enabled = false;
    // Each buffer's deleter reads this pool's flag and cache, so the objects have to go while both
    // still exist. The cache itself holds raw pointers and is freed by hand at the end.
    for (auto& list : m_objects)
        list.clear();
    m_objectsFlushed.clear();
    m_objectsReleased.clear();
    m_objectsDraw.clear();
    m_groupedBuffers.clear();
    for (CoordsBuffer* buffer : m_coordsCache)
        delete buffer;
}

void DrawPool::add(const Color& color, const TexturePtr& texture, DrawMethod&& method,
                   const CoordsBufferPtr& coordsBuffer)
{
    Texture* atlasTexture = nullptr;
    // The order matters: acceptsTexture names the atlas layer and moves the source, and updateHash
    // must see both. updateHash also writes the state hash that targetBuffer looks up.
    if (!acceptsTexture(texture, method, coordsBuffer.get(), atlasTexture) ||
        !updateHash(method, atlasTexture ? atlasTexture : texture.get(), color, coordsBuffer != nullptr)) {
        // A dropped request still uses up the once-only values; otherwise they would leak into the
        // next one.
        resetOnlyOnceParameters();
        return;
    }

    CoordsBuffer* target = targetBuffer(texture, atlasTexture, color);
    if (coordsBuffer) {
        target->getVertexArray().append(coordsBuffer->getVertexArray());
        target->getTextureCoordArray().append(coordsBuffer->getTextureCoordArray());
    } else {
        // A geometry the buffer refuses (a repeat of too many tiles) is
        // dropped alone; the build goes on.
        try {
            addCoords(*target, method);
        } catch (const stdext::exception& e) {
            g_logger.warning("Draw request dropped: {}", e.what());
        }
    }
    resetOnlyOnceParameters();
}

bool DrawPool::acceptsTexture(const TexturePtr& texture, DrawMethod& method, const CoordsBuffer* coordsBuffer,
                              Texture*& atlasTexture) const
{
    // Textured geometry without a texture draws nothing, and would share the
    // buffer of untextured geometry of the same state.
    if (!texture)
        return !bringsTextureCoords(method, coordsBuffer);
    const bool emptyBuffer =
        coordsBuffer && coordsBuffer->getVertexCount() == 0 && coordsBuffer->getTextureCoordCount() == 0;
    // A texture needs a source rect or a filled buffer, so even a textured triangle is dropped
    // when its source is not valid.
    if ((!method.src.isValid() && !coordsBuffer) || emptyBuffer)
        return false;
    if (!m_atlas)
        return true;
    const AtlasRegion* region = texture->getAtlasRegion(m_atlas->getType());
    // The acquire load keeps the reads of the region's position and layer after the check of the
    // flag.
    if (region && region->enabled.load(std::memory_order_acquire)) {
        // With a region at (256, 64), a source starting at (0, 32) becomes one starting at (256,
        // 96). Since this happens before hashing, a texture that moves into the atlas also changes
        // the draw key.
        if (method.src.isValid())
            method.src.translate(region->x, region->y);
        atlasTexture = region->atlasTexture;
    }
    return true;
}

CoordsBuffer* DrawPool::targetBuffer(const TexturePtr& texture, Texture* atlasTexture, const Color& color)
{
    auto& list = m_objects[size_t(m_currentOrder)];
    const uint64_t hash = currentState().hash;
    // Only the last object is compared, which keeps the painting order. An action object has no
    // buffer, so it ends the run and the next geometry starts a new object.
    if (!list.empty() && list.back().coords && list.back().state.hash == hash)
        return list.back().coords.get();
    if (!m_groupByState)
        return appendObject(texture, atlasTexture, color).coords.get();

    // The map is shared by all draw orders, so a state first queued under one order keeps
    // collecting there. It does not own the buffers, which belong to the queued objects, and
    // growing a list moves the objects but not their buffers.
    CoordsBuffer*& grouped = m_groupedBuffers[hash];
    if (!grouped)
        grouped = appendObject(texture, atlasTexture, color).coords.get();
    return grouped;
}

DrawPool::DrawObject& DrawPool::appendObject(const TexturePtr& texture, Texture* atlasTexture, const Color& color)
{
    auto& list = m_objects[size_t(m_currentOrder)];
    // The state is copied here, so later setter calls do not affect an object already queued. The
    // returned reference holds only until the list grows again.
    list.push_back(DrawObject{nullptr, getCoordsBuffer(), getState(texture, atlasTexture, color)});
    return list.back();
}

bool DrawPool::updateHash(const DrawMethod& method, const Texture* texture, const Color& color, bool hasCoords)
{
    PoolState& state = currentState();
    // Only values that differ from the defaults are folded in, so a white, untextured request in
    // the default state hashes to 0. Inside a bound temporary frame buffer the bind count comes
    // first, which keeps equal states of two binds in separate buffers.
    uint64_t h = m_framebufferDepth < 0 ? 0 : drawhash::combine(0, m_bindCount);
    if (state.blendEquation != BlendEquation::Add)
        h = drawhash::combine(h, uint64_t(state.blendEquation));
    if (state.compositionMode != CompositionMode::Normal)
        h = drawhash::combine(h, uint64_t(state.compositionMode));
    if (state.opacity < 1.0f)
        h = drawhash::combine(h, drawhash::real(state.opacity));
    if (state.clipRect.isValid())
        h = drawhash::combine(h, drawhash::rect(state.clipRect));
    if (state.shaderProgram)
        h = drawhash::combine(h, state.shaderProgram->getHash());
    if (state.transformMatrix.hash() != kIdentityHash)
        h = drawhash::combine(h, state.transformMatrix.hash());
    if (color.rgba() != kWhite)
        h = drawhash::combine(h, color.rgba());
    if (texture)
        h = drawhash::combine(h, texture->hash());
    state.hash = h;

    // Without an own frame buffer there is no content hash to keep, and repeated draws are not
    // dropped.
    if (!m_framebuffer)
        return true;

    // The key starts from the state hash and adds the geometry, so the same rect with another
    // opacity counts as another draw.
    uint64_t draw = h;
    if (method.type == DrawMethodType::Triangle) {
        for (const Point* p : {&method.a, &method.b, &method.c})
            if (!p->isNull())
                draw = drawhash::combine(draw, drawhash::point(*p));
    } else {
        if (method.dest.isValid())
            draw = drawhash::combine(draw, drawhash::rect(method.dest));
        if (method.type == DrawMethodType::BoundingRect) {
            if (method.lineWidth != 0)
                draw = drawhash::combine(draw, method.lineWidth);
        } else if (method.src.isValid()) {
            draw = drawhash::combine(draw, drawhash::rect(method.src));
        }
    }

    // Only a direct repeat is dropped: of A, A, B, A the second A goes and the last stays. The
    // vertices of a given buffer are not part of the key, so equal keys prove nothing there and
    // the request is kept.
    if (!hasCoords && draw == m_lastDrawHash)
        return false;
    updateContentHash(draw);
    return true;
}

void DrawPool::updateContentHash(uint64_t key)
{
    if (key == m_lastDrawHash)
        return;
    m_lastDrawHash = key;
    // A repaint marker stored by another thread between the load and the
    // store makes the exchange fail; the fold then starts from the marker.
    uint64_t current = m_contentHash.load(std::memory_order_relaxed);
    // Folding depends on order: keys A and B give combine(combine(0, A), B). After a failed
    // exchange current holds the value found, so the next try folds onto that.
    while (!m_contentHash.compare_exchange_weak(current, drawhash::combine(current, key), std::memory_order_relaxed))
        ;
}

DrawPool::PoolState DrawPool::getState(const TexturePtr& texture, Texture* atlasTexture, const Color& color) const
{
    PoolState copy = currentState();
    if (copy.color.rgba() != color.rgba())
        copy.color = color;
    if (atlasTexture) {
        // Atlas layers are named by id, so requests from different textures on one layer can share
        // an object.
        copy.textureId = atlasTexture->getId();
        copy.textureMatrixId = atlasTexture->getMatrixId();
        return copy;
    }
    if (!texture)
        return copy;
    // The id is enough only for a texture already made that could go into an atlas but finds no
    // atlas or no room. Others are kept by pointer, so that execute can create them and try to
    // place them on the main thread.
    if (texture->getId() != 0 && texture->canCacheInAtlas() && (!m_atlas || !m_atlas->canAdd(*texture))) {
        copy.textureId = texture->getId();
        copy.textureMatrixId = texture->getMatrixId();
    } else {
        copy.texture = texture;
    }
    return copy;
}

void DrawPool::addCoords(CoordsBuffer& buffer, const DrawMethod& method)
{
    switch (method.type) {
        case DrawMethodType::Rect:
            if (method.src.isValid())
                buffer.addRect(method.dest, method.src);
            else
                buffer.addRect(method.dest);
            break;
        case DrawMethodType::Triangle:
            buffer.getVertexArray().addTriangle(method.a, method.b, method.c);
            break;
        case DrawMethodType::RepeatedRect:
            buffer.addRepeatedRects(method.dest, method.src);
            break;
        case DrawMethodType::BoundingRect:
            buffer.addBoudingRect(method.dest, method.lineWidth);
            break;
        case DrawMethodType::UpsideDownRect:
            buffer.addUpsideDownRect(method.dest, method.src);
            break;
    }
}

void DrawPool::addAction(std::function<void()> action, uint64_t key)
{
    // Key 0 means no key: the action is queued but leaves the content hash alone, so a change in
    // what it does is not noticed by the repaint decision.
    actionList().push_back(DrawObject{std::move(action), nullptr, PoolState(), key});
    if (m_framebuffer && key != 0)
        updateContentHash(key);
}

std::vector<DrawPool::DrawObject>& DrawPool::actionList()
{
    // The current draw order is ignored here: actions of the map pool go to the third list, those
    // of other pools to the first.
    return m_objects[size_t(m_type == DrawPoolType::Map ? DrawOrder::Third : DrawOrder::First)];
}

void DrawPool::repaint()
{
    // Moving the start back makes 1000 more milliseconds seem to have passed, more than the delays
    // of 2, 50 and 100 set in the pool's code.
    m_refreshStart.fetch_sub(1000, std::memory_order_relaxed);
    m_contentHash.store(kRepaintMarker, std::memory_order_relaxed);
}

void DrawPool::setOpacity(float opacity, bool onlyOnce)
{
    // The old value is saved only by the first once-only call. From 1.0, once-only calls with 0.5
    // and then 0.2 draw at 0.2 and return to 1.0. The other setters work alike.
    if (onlyOnce && !(m_onlyOnceFlags & kOpacity)) {
        m_savedOpacity = currentState().opacity;
        m_onlyOnceFlags |= kOpacity;
    }
    currentState().opacity = opacity;
}

void DrawPool::setClipRect(const Rect& clipRect, bool onlyOnce)
{
    if (onlyOnce && !(m_onlyOnceFlags & kClipRect)) {
        m_savedClipRect = currentState().clipRect;
        m_onlyOnceFlags |= kClipRect;
    }
    currentState().clipRect = clipRect;
}

void DrawPool::setCompositionMode(CompositionMode mode, bool onlyOnce)
{
    if (onlyOnce && !(m_onlyOnceFlags & kCompositionMode)) {
        m_savedCompositionMode = currentState().compositionMode;
        m_onlyOnceFlags |= kCompositionMode;
    }
    currentState().compositionMode = mode;
}

void DrawPool::setBlendEquation(BlendEquation equation, bool onlyOnce)
{
    if (onlyOnce && !(m_onlyOnceFlags & kBlendEquation)) {
        m_savedBlendEquation = currentState().blendEquation;
        m_onlyOnceFlags |= kBlendEquation;
    }
    currentState().blendEquation = equation;
}

void DrawPool::setShaderProgram(const PainterShaderProgramPtr& program, bool onlyOnce,
                                const std::function<void()>& action)
{
    PoolState& state = currentState();
    PainterShaderProgram* replaceColor = g_painter ? g_painter->getReplaceColorShader().get() : nullptr;
    // While something is drawn as a silhouette no other program replaces it.
    if (replaceColor && state.shaderProgram == replaceColor)
        return;
    if (onlyOnce && !(m_onlyOnceFlags & kShaderProgram)) {
        // Program and action are saved as a pair, since the action belongs to the program it was
        // set with.
        m_savedShaderProgram = state.shaderProgram;
        m_savedShaderAction = state.action;
        m_onlyOnceFlags |= kShaderProgram;
    }
    if (program) {
        // Asks for a refresh every 50 ms while a program is in use. The delay stays until
        // resetState, even if the program was set for one request.
        if (program.get() != replaceColor)
            m_shaderRefreshDelay = 50;
        // Only the raw pointer is kept, so the program has to outlive the objects queued with it.
        state.shaderProgram = program.get();
        state.action = action;
    } else {
        state.shaderProgram = nullptr;
        state.action = nullptr;
    }
}

void DrawPool::resetShaderProgram()
{
    // Writes the state directly, so it also ends a silhouette, which setShaderProgram with null
    // would leave in place. A pending once-only restore still brings its saved program back.
    currentState().shaderProgram = nullptr;
    currentState().action = nullptr;
}

void DrawPool::resetOnlyOnceParameters()
{
    if (m_onlyOnceFlags == 0)
        return;
    // The values return to the state that is current now, so a once-only setter and its request
    // must lie on the same side of a frame-buffer bind or release.
    PoolState& state = currentState();
    if (m_onlyOnceFlags & kOpacity)
        state.opacity = m_savedOpacity;
    if (m_onlyOnceFlags & kBlendEquation)
        state.blendEquation = m_savedBlendEquation;
    if (m_onlyOnceFlags & kClipRect)
        state.clipRect = m_savedClipRect;
    if (m_onlyOnceFlags & kCompositionMode)
        state.compositionMode = m_savedCompositionMode;
    if (m_onlyOnceFlags & kShaderProgram) {
        state.shaderProgram = m_savedShaderProgram;
        state.action = m_savedShaderAction;
    }
    m_onlyOnceFlags = 0;
}

void DrawPool::setTransform(const Matrix3& transform)
{
    currentState().transformMatrix = transform;
}

void DrawPool::pushTransformMatrix()
{
    m_transformStack.push_back(currentState().transformMatrix);
}

void DrawPool::popTransformMatrix()
{
    // Each pop needs an earlier push; back() on an empty stack is undefined.
    setTransform(m_transformStack.back());
    m_transformStack.pop_back();
}

void DrawPool::scale(float factor)
{
    if (factor == m_scale)
        return;
    m_scale = factor;
    // Replaces the matrix instead of multiplying, so an earlier translation or rotation is lost.
    // The same factor as last time leaves the matrix as it stands.
    setTransform(Matrix3({factor, 0, 0, 0, factor, 0, 0, 0, 1}));
}

void DrawPool::translate(float x, float y)
{
    const Matrix3 translation({1, 0, x, 0, 1, y, 0, 0, 1});
    // Transposed, the offsets sit in the bottom row, the form for points written as rows.
    // Multiplying on the right then applies the steps in the order of the calls.
    setTransform(currentState().transformMatrix * translation.transposed());
}

void DrawPool::rotate(float angle)
{
    // The angle is in radians.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Matrix3 rotation({c, -s, 0, s, c, 0, 0, 0, 1});
    setTransform(currentState().transformMatrix * rotation.transposed());
}

void DrawPool::rotate(float x, float y, float angle)
{
    // Moves the pivot to the origin, turns, and moves it back, so that (x, y) itself stays in
    // place.
    translate(-x, -y);
    rotate(angle);
    translate(x, y);
}

void DrawPool::releaseCachedCoordsBuffers()
{
    for (CoordsBuffer* buffer : m_coordsCache)
        delete buffer;
    m_coordsCache.clear();
}

CoordsBufferPtr DrawPool::getCoordsBuffer()
{
    CoordsBuffer* buffer;
    if (m_coordsCache.empty()) {
        buffer = new CoordsBuffer;
    } else {
        buffer = m_coordsCache.back();
        m_coordsCache.pop_back();
    }
    // The deleter returns the buffer to this pool, so the pool must outlive the pointer. The cache
    // has no lock, so the last pointer has to be dropped on the building thread.
    return CoordsBufferPtr(buffer, [this](CoordsBuffer* spent) {
        if (isEnabled()) {
            spent->clear();
            m_coordsCache.push_back(spent);
        } else {
            delete spent;
        }
    });
}

void DrawPool::startContentHash()
{
    // Taking the hash and zeroing it in one step keeps a marker stored after
    // it for what comes next.
    const uint64_t content = m_contentHash.exchange(0, std::memory_order_relaxed);
    if (content != kRepaintMarker)
        m_previousContentHash = content;
}

void DrawPool::resetState()
{
    m_groupedBuffers.clear();
    startContentHash();
    // Only the current level of the state stack is reset, so binds and releases must be balanced
    // by now.
    currentState() = PoolState();
    // Otherwise the first draw of this frame could pass for a repeat of the last draw of the frame
    // before.
    m_lastDrawHash = 0;
    // Counting from 0 again gives an unchanged frame the same hashes as before.
    m_bindCount = 0;
    m_shaderRefreshDelay = 0;
    // Has to agree with the default matrix just set, or scale would skip a factor that is no
    // longer applied.
    m_scale = 1.0f;
}
