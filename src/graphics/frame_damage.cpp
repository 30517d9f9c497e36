/*
 * Finds the part of a frame buffer that a new frame changes, by matching its draw objects against
 * those of the frame before. update() swaps the two frames' storage, lets record() refill
 * m_current from the object list, and calls compare() when both frames can be matched. record()
 * also fills m_reach with one entry per object in list order, so that an index into the list can
 * be tested against an area afterwards. A hash rejects most unequal pairs early; fields and
 * coordinates decide the rest.
 */
#include "graphics/frame_damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/draw_pool_hash.h"
#include "graphics/texture.h"

namespace {

// Coordinates beyond this are cut before they become pixels: no frame
// buffer is near as large.
constexpr float kFar = 1 << 24;

// An invalid clip rect means no clipping. An empty result comes back as a default Rect.
Rect cut(const Rect& bounds, const Rect& clip, const Rect& whole)
{
    Rect result = clip.isValid() ? bounds.intersection(clip) : bounds;
    result = result.intersection(whole);
    return result.isValid() ? result : Rect();
}

// Where the triangles of a buffer may put pixels: the bounding box of its
// vertices under the state's transform, one pixel wider on each side than a
// pixel centre inside it can be, cut to the clip rect and the target. The
// whole target when the transform is not affine or a coordinate not finite.
Rect boundsOf(const CoordsBuffer& coords, const DrawPool::PoolState& state, const Rect& whole)
{
    const VertexArray& vertices = coords.getVertexArray();
    const size_t count = vertices.getFloatCount();
    if (count < 2)
        return Rect();
    const float* v = vertices.vertices();
    float minX = v[0];
    float maxX = v[0];
    float minY = v[1];
    float maxY = v[1];
    bool finite = true;
    for (size_t i = 0; i + 1 < count; i += 2) {
        // std::min and std::max drop a NaN passed as second argument, so the box alone would not
        // show it; the flag does.
        finite = finite && std::isfinite(v[i]) && std::isfinite(v[i + 1]);
        minX = std::min(minX, v[i]);
        maxX = std::max(maxX, v[i]);
        minY = std::min(minY, v[i + 1]);
        maxY = std::max(maxY, v[i + 1]);
    }
    // Read column by column, as the vertex program reads it.
    const float* m = state.transformMatrix.data();
    // With 0, 0, 1 in these places w is 1 for each vertex, so no division is needed and the
    // transformed corners bound the result.
    if (!finite || m[2] != 0.0f || m[5] != 0.0f || m[8] != 1.0f)
        return cut(whole, state.clipRect, whole);
    float left = kFar;
    float right = -kFar;
    float top = kFar;
    float bottom = -kFar;
    // All four corners are needed because a rotation mixes the axes: with x' = -y and y' = x, a
    // box from (0, 0) to (10, 4) becomes -4 to 0 by 0 to 10.
    for (const float x : {minX, maxX}) {
        for (const float y : {minY, maxY}) {
            // The clamp keeps the casts to int in range. It lets a NaN through, which the test
            // below catches.
            const float tx = std::clamp(m[0] * x + m[3] * y + m[6], -kFar, kFar);
            const float ty = std::clamp(m[1] * x + m[4] * y + m[7], -kFar, kFar);
            if (!std::isfinite(tx) || !std::isfinite(ty))
                return cut(whole, state.clipRect, whole);
            left = std::min(left, tx);
            right = std::max(right, tx);
            top = std::min(top, ty);
            bottom = std::max(bottom, ty);
        }
    }
    Rect bounds;
    bounds.setCoords(int(std::floor(left)) - 1, int(std::floor(top)) - 1, int(std::ceil(right)) + 1,
                     int(std::ceil(bottom)) + 1);
    return cut(bounds, state.clipRect, whole);
}

} // namespace

std::optional<Rect> FrameDamage::update(const std::vector<DrawPool::DrawObject>& objects, const Target& target)
{
    const uint64_t epoch = Texture::contentEpoch();
    // Must be worked out before the members below are overwritten: it compares the new target and
    // epoch with those of the frame recorded last.
    const bool comparable = m_valid && target.textureUniqueId != 0 && target.clearsToTransparent &&
                            target.textureUniqueId == m_target.textureUniqueId && target.size == m_target.size &&
                            epoch == m_textureEpoch;
    std::swap(m_current, m_previous);
    // Recorded even when it cannot be compared, so that the next frame has something to match. A
    // false result forces the next frame to be drawn in full too.
    m_valid = record(objects, Rect(Point(0, 0), target.size));
    m_target = target;
    m_textureEpoch = epoch;
    if (!comparable || !m_valid)
        return std::nullopt;
    return compare();
}

// Each path through the loop adds exactly one entry to m_reach, which keeps it aligned with
// objects. An object that cannot be followed does not end the loop, as reaches() needs the later
// entries.
bool FrameDamage::record(const std::vector<DrawPool::DrawObject>& objects, const Rect& whole)
{
    m_current.records.clear();
    m_current.floats.clear();
    m_reach.clear();
    // The painter state an action finds: the last geometry object's.
    Look painterState = lookOf(DrawPool::PoolState());
    bool followed = true;
    for (const DrawPool::DrawObject& object : objects) {
        if (object.action) {
            const bool placement = object.action.target<DrawPool::FramePlacement>() != nullptr;
            m_reach.push_back(placement ? Rect() : whole);
            if (placement)
                continue;
            followed = followed && object.actionKey != 0;
            Look look = painterState;
            look.actionKey = object.actionKey;
            m_current.records.push_back(Record{keyOf(look, nullptr, 0), look, Rect(), 0, 0, 0});
            continue;
        }
        if (!object.coords) {
            m_reach.emplace_back();
            continue;
        }
        followed = followed && !object.state.shaderProgram && !object.state.action;
        // Updated before the bounds are known, since an action further on finds this state even
        // when the geometry is clipped away entirely.
        painterState = lookOf(object.state);
        const Rect bounds = boundsOf(*object.coords, object.state, whole);
        m_reach.push_back(bounds);
        // What puts no pixel anywhere changes no pixel.
        if (bounds.isValid())
            recordGeometry(*object.coords, painterState, bounds);
    }
    return followed;
}

// Vertices and texture coordinates form one run in the shared array. The record keeps the run's
// index and not a pointer, because a later insert may move the storage.
void FrameDamage::recordGeometry(const CoordsBuffer& coords, const Look& look, const Rect& bounds)
{
    const VertexArray& vertices = coords.getVertexArray();
    const VertexArray& texCoords = coords.getTextureCoordArray();
    std::vector<float>& floats = m_current.floats;
    const size_t first = floats.size();
    floats.insert(floats.end(), vertices.vertices(), vertices.vertices() + vertices.getFloatCount());
    floats.insert(floats.end(), texCoords.vertices(), texCoords.vertices() + texCoords.getFloatCount());
    const size_t count = floats.size() - first;
    m_current.records.push_back(Record{keyOf(look, floats.data() + first, count), look, bounds, uint32_t(first),
                                       uint32_t(vertices.getFloatCount()), uint32_t(texCoords.getFloatCount())});
}

// Walks both frames in step. If the last frame was A B C and this one is A C, B meets C: the old
// frame has C at distance 0 after B, so B alone is unmatched and the walk goes on with C against
// C.
std::optional<Rect> FrameDamage::compare() const
{
    const std::vector<Record>& before = m_previous.records;
    const std::vector<Record>& now = m_current.records;
    Rect damage;
    bool actionChanged = false;
    const auto unmatched = [&](const Record& record) {
        actionChanged = actionChanged || record.look.actionKey != 0;
        damage = damage.united(record.bounds);
    };
    size_t i = 0;
    size_t j = 0;
    while (i < before.size() && j < now.size() && !actionChanged) {
        if (same(m_previous, i, m_current, j)) {
            ++i;
            ++j;
            continue;
        }
        // The nearer of a match further on in either frame: the records
        // passed over are gone, or new; without one, both records changed.
        const size_t dropped = distanceTo(m_previous, i + 1, m_current, j);
        const size_t added = distanceTo(m_current, j + 1, m_previous, i);
        // A tie goes to the old frame. For A B turned into B A, A is passed over in the old frame,
        // B matches, and A is left over in the new one.
        if (dropped != kNone && (added == kNone || dropped <= added)) {
            for (const size_t end = i + 1 + dropped; i < end; ++i)
                unmatched(before[i]);
        } else if (added != kNone) {
            for (const size_t end = j + 1 + added; j < end; ++j)
                unmatched(now[j]);
        } else {
            unmatched(before[i++]);
            unmatched(now[j++]);
        }
    }
    for (; i < before.size(); ++i)
        unmatched(before[i]);
    for (; j < now.size(); ++j)
        unmatched(now[j]);
    if (actionChanged)
        return std::nullopt;
    return damage;
}

size_t FrameDamage::distanceTo(const Frame& frame, size_t start, const Frame& other, size_t index)
{
    const size_t end = std::min(frame.records.size(), start + kLookahead);
    for (size_t k = start; k < end; ++k)
        if (same(frame, k, other, index))
            return k - start;
    return kNone;
}

bool FrameDamage::same(const Frame& a, size_t indexA, const Frame& b, size_t indexB)
{
    const Record& x = a.records[indexA];
    const Record& y = b.records[indexB];
    // A different key settles it early, but equal keys may be a collision, so the fields are
    // compared too. The two counts are tested apart: the same floats split differently are another
    // object.
    if (x.key != y.key || x.vertexFloats != y.vertexFloats || x.textureFloats != y.textureFloats || !(x.look == y.look))
        return false;
    const size_t count = size_t(x.vertexFloats) + x.textureFloats;
    return count == 0 ||
           std::memcmp(a.floats.data() + x.firstFloat, b.floats.data() + y.firstFloat, count * sizeof(float)) == 0;
}

FrameDamage::Look FrameDamage::lookOf(const DrawPool::PoolState& state)
{
    Look look;
    look.stateHash = state.hash;
    std::copy_n(state.transformMatrix.data(), look.transform.size(), look.transform.begin());
    look.clipRect = state.clipRect;
    look.opacity = state.opacity;
    look.color = state.color.rgba();
    look.blendEquation = uint32_t(state.blendEquation);
    look.compositionMode = uint8_t(state.compositionMode);
    if (state.texture) {
        look.textureUniqueId = state.texture->getUniqueId();
        look.textureId = state.texture->getId();
        look.textureMatrixId = state.texture->getMatrixId();
    } else {
        look.textureId = state.textureId;
        look.textureMatrixId = state.textureMatrixId;
    }
    return look;
}

// Transform, clip rect and opacity are not mixed in directly; same() compares them. Whatever is
// hashed must be equal for records same() should match, or real matches would be rejected.
uint64_t FrameDamage::keyOf(const Look& look, const float* floats, size_t count)
{
    uint64_t key = drawhash::combine(look.stateHash, look.actionKey);
    key = drawhash::combine(key, look.color);
    key = drawhash::combine(key, look.textureId);
    for (size_t i = 0; i + 1 < count; i += 2) {
        uint64_t pair = 0;
        std::memcpy(&pair, floats + i, sizeof(pair));
        key = drawhash::combine(key, pair);
    }
    if (count % 2 != 0) {
        uint32_t last = 0;
        std::memcpy(&last, floats + count - 1, sizeof(last));
        key = drawhash::combine(key, last);
    }
    return key;
}
