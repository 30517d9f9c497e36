#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/rect.h"
#include "core/base/size.h"
#include "graphics/draw_pool.h"

// What the main thread keeps of the last frame drawn into a pool's own frame
// buffer, to find where the next frame changes the picture. The two frames
// are matched object by object, in order: a geometry object by its state and
// its coordinates, an action queued with a key by its key and the painter
// state it finds. The damage is the bounding rect of what either frame has
// without a match; every pixel outside it sees the same draws in the same
// order in both frames, so it keeps the picture it has. The record reuses
// its storage from frame to frame. Main thread.
class FrameDamage
{
public:
    // The frame buffer a frame is drawn into.
    struct Target
    {
        uint32_t textureUniqueId = 0;
        Size size;
        bool clearsToTransparent = false;
    };

    // Records the frame in the place of the last and tells what it changes:
    // std::nullopt when it is to be drawn in full (the first frame, another
    // target or one that does not clear to transparent, a texture changed in
    // place, objects the record cannot follow: shader programs, state
    // actions, actions without a key, a keyed action that changed), an
    // invalid rect when it changes nothing, else the damage.
    std::optional<Rect> update(const std::vector<DrawPool::DrawObject>& objects, const Target& target);
    // Whether object index of the frame last recorded may draw inside area.
    bool reaches(size_t index, const Rect& area) const
    {
        return index < m_reach.size() && m_reach[index].isValid() && m_reach[index].intersects(area);
    }
    // The next frame is drawn in full.
    void forget() { m_valid = false; }

    // How far ahead the match looks for an object that moved in the order.
    static constexpr size_t kLookahead = 64;
    static constexpr size_t kNone = SIZE_MAX;

private:
    // What decides an object's pixels besides its coordinates.
    struct Look
    {
        uint64_t stateHash = 0;
        std::array<float, 9> transform{};
        Rect clipRect;
        float opacity = 1.0f;
        uint32_t color = 0;
        uint32_t blendEquation = 0;
        uint32_t textureUniqueId = 0;
        uint32_t textureId = 0;
        uint16_t textureMatrixId = 0;
        uint8_t compositionMode = 0;
        // Not 0 for a keyed action, whose look is otherwise the painter state
        // it finds.
        uint64_t actionKey = 0;

        bool operator==(const Look&) const = default;
    };

    struct Record
    {
        uint64_t key = 0;
        Look look;
        // Invalid for an action: it may draw anywhere.
        Rect bounds;
        uint32_t firstFloat = 0;
        uint32_t vertexFloats = 0;
        uint32_t textureFloats = 0;
    };

    // The records of one frame, their coordinates in one array.
    struct Frame
    {
        std::vector<Record> records;
        std::vector<float> floats;
    };

    // Fills the current frame's record; false when it cannot be followed.
    bool record(const std::vector<DrawPool::DrawObject>& objects, const Rect& whole);
    void recordGeometry(const CoordsBuffer& coords, const Look& look, const Rect& bounds);
    // The union of the unmatched objects' bounds; std::nullopt when an
    // action is among them.
    std::optional<Rect> compare() const;
    // How many records of frame from start on come before the first one the
    // same as record index of other; kNone when none does within kLookahead.
    static size_t distanceTo(const Frame& frame, size_t start, const Frame& other, size_t index);
    static bool same(const Frame& a, size_t indexA, const Frame& b, size_t indexB);

    static Look lookOf(const DrawPool::PoolState& state);
    static uint64_t keyOf(const Look& look, const float* floats, size_t count);

    Frame m_current;
    Frame m_previous;
    // Per object of the frame last recorded: where it may draw.
    std::vector<Rect> m_reach;
    Target m_target;
    uint64_t m_textureEpoch = 0;
    bool m_valid = false;
};
