// The satellite map drawn into the current pool: the floors and levels of
// detail a view visits, where each chunk lands, and the chunk textures made
// on their first draw.

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/app/logger.h"
#include "game/map/satellite_map.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/texture.h"

namespace {

// Goes through drawChunks as a run-time format string, so it may hold no placeholder beyond the
// one the chunk path fills; fmt would throw on a second.
constexpr std::string_view kFailedSatelliteChunk = "SatelliteMap: failed to load chunk '{}'";
constexpr std::string_view kFailedMinimapChunk = "SatelliteMap: failed to load minimap chunk '{}'";
// A chunk's side in squares per level of detail.
constexpr double kSquaresPerLod = 0.03125 * SatelliteMap::kChunkPixels;
// Both ends of int are exact in double; a float would round the upper one up to 2147483648, which
// is past int.
constexpr double kLowestCoordinate = std::numeric_limits<int>::min();
constexpr double kHighestCoordinate = std::numeric_limits<int>::max();

// Puts the pool's clip rect and opacity back when the draw ends.
class PoolStateRestore
{
public:
    // Reads the state at construction, so it must be built before the draw changes the clip rect
    // or the opacity. The pool is held by reference and must outlive it.
    explicit PoolStateRestore(DrawPool& pool) :
        m_pool(pool), m_clipRect(pool.getClipRect()), m_opacity(pool.getOpacity())
    {
    }
    ~PoolStateRestore()
    {
        m_pool.setClipRect(m_clipRect);
        m_pool.setOpacity(m_opacity);
    }
    PoolStateRestore(const PoolStateRestore&) = delete;
    PoolStateRestore& operator=(const PoolStateRestore&) = delete;

private:
    DrawPool& m_pool;
    Rect m_clipRect;
    float m_opacity;
};

} // namespace

// Compares the squares that one screen pixel covers, since chunkRect multiplies squares by scale
// to get pixels. Scale 2 gives 0.5 and level 16, scale 1 gives level 32, scale 0.5 gives 2.0 and
// level 64; at these scales a chunk lands at exactly its texture's size.
int32_t SatelliteMap::pickLod(float scale)
{
    const float pixelsPerSquare = 1.0f / scale;
    if (pixelsPerSquare <= 0.5f)
        return 16;
    if (pixelsPerSquare <= 1.0f)
        return 32;
    return 64;
}

std::vector<int32_t> SatelliteMap::lodsToDraw(float scale)
{
    // The coarser level goes first, so finer chunks cover it and it still shows where a fine one
    // is absent. Scale 2 gives 32 then 16, scale 1 gives 64 then 32, scale 0.5 gives 64 once.
    const int32_t coarse = 1.0f / scale <= 0.5f ? 32 : 64;
    const int32_t fine = pickLod(scale);
    if (fine == coarse)
        return {coarse};
    return {coarse, fine};
}

std::vector<std::pair<int32_t, std::optional<float>>> SatelliteMap::floorsToDraw(int32_t z, float floorSeparatorOpacity)
{
    std::vector<std::pair<int32_t, std::optional<float>>> floors;
    if (z < 0 || z > kSurfaceFloor)
        return floors;
    if (z == kSurfaceFloor || floorSeparatorOpacity <= 0.0f) {
        floors.emplace_back(z, std::nullopt);
        return floors;
    }
    const bool separated = floorSeparatorOpacity < 1.0f;
    for (int32_t floor = kSurfaceFloor; floor > z; --floor)
        floors.emplace_back(floor, separated ? std::optional<float>(floorSeparatorOpacity) : std::nullopt);
    // The viewed floor needs an explicit 1.0, because draw leaves the opacity alone where none is
    // given and the separator's value would carry over. For z = kSurfaceFloor - 2 and 0.4 the list
    // is two floors at 0.4, then z at 1.0.
    floors.emplace_back(z, separated ? std::optional<float>(1.0f) : std::nullopt);
    return floors;
}

std::optional<Rect> SatelliteMap::chunkRect(const SatelliteChunkKey& key, const Rect& screenRect,
                                            const Position& center, float scale)
{
    // Chunk corners come from file names (any 32-bit number), so they are
    // placed in double and refused before a conversion could leave int.
    const double size = std::ceil(double(key.lod) * kSquaresPerLod * double(scale));
    // Summed in 64 bits, as two large int edges could overflow; edges 0 and 799 give 399.
    const double centreX = double((int64_t(screenRect.left()) + screenRect.right()) / 2);
    const double centreY = double((int64_t(screenRect.top()) + screenRect.bottom()) / 2);
    // The corner rounds down and the side rounds up, so chunks one unrounded side apart may
    // overlap by a pixel but leave no gap.
    const double left = std::floor((double(key.x) * kSquaresPerUnit - double(center.x)) * double(scale) + centreX);
    const double top = std::floor((double(key.y) * kSquaresPerUnit - double(center.y)) * double(scale) + centreY);
    const auto fits = [](double value) { return value >= kLowestCoordinate && value <= kHighestCoordinate; };
    // Written so that a NaN fails too.
    if (!(size >= 1.0 && fits(size) && fits(left) && fits(top) && fits(left + size - 1) && fits(top + size - 1)))
        return std::nullopt;
    Rect rect;
    rect.setCoords(int(left), int(top), int(left + size - 1), int(top + size - 1));
    return rect;
}

void SatelliteMap::drawChunks(ChunkMap& chunks, const ChunkIndex& index, int32_t z, int32_t lod, const Rect& screenRect,
                              const Position& center, float scale, std::string_view failedText)
{
    const auto keys = index.find(indexKey(z, lod));
    if (keys == index.end())
        return;
    const Rect source(0, 0, kChunkPixels, kChunkPixels);
    for (const SatelliteChunkKey& key : keys->second) {
        const std::optional<Rect> dest = chunkRect(key, screenRect, center, scale);
        // Tested before the texture is looked at, so a chunk outside the view is not loaded.
        if (!dest || !dest->intersects(screenRect))
            continue;
        ChunkInfo& chunk = chunks[key];
        if (!chunk.texture) {
            if (chunk.failed)
                continue;
            chunk.texture = loadChunkTexture(chunk.path);
            if (!chunk.texture) {
                // Remembered so that a bad chunk costs one load attempt and one warning, not one
                // per frame.
                chunk.failed = true;
                g_logger.warning(fmt::format(fmt::runtime(failedText), chunk.path));
                continue;
            }
        }
        g_drawPool.addTexturedRect(*dest, chunk.texture, source);
    }
}

void SatelliteMap::draw(const Rect& screenRect, const Position& center, float scale, const Color& color,
                        float floorSeparatorOpacity)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!screenRect.isValid() || m_satelliteChunks.empty() || !pool)
        return;
    PoolStateRestore restore(*pool);
    pool->setClipRect(screenRect);
    // Filled before the loop sets a floor's opacity, so the separator does not thin the
    // background; of the colour, just the alpha counts.
    g_drawPool.addFilledRect(screenRect, Color(0, 0, 0, int(color.a())));
    for (const auto& [floor, opacity] : floorsToDraw(center.z, floorSeparatorOpacity)) {
        if (opacity)
            pool->setOpacity(*opacity);
        for (const int32_t lod : lodsToDraw(scale))
            drawChunks(m_satelliteChunks, m_satelliteIndex, floor, lod, screenRect, center, scale,
                       kFailedSatelliteChunk);
    }
}

void SatelliteMap::drawStaticMinimap(const Rect& screenRect, const Position& center, float scale, const Color& color)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!screenRect.isValid() || m_minimapChunks.empty() || !pool)
        return;
    PoolStateRestore restore(*pool);
    pool->setClipRect(screenRect);
    g_drawPool.addFilledRect(screenRect, Color(0, 0, 0, int(color.a())));
    // One floor at the pool's own opacity: the surface limit and the separator of floorsToDraw do
    // not apply here.
    for (const int32_t lod : lodsToDraw(scale))
        drawChunks(m_minimapChunks, m_minimapIndex, center.z, lod, screenRect, center, scale, kFailedMinimapChunk);
}
