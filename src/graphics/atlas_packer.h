#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "graphics/atlas_region.h"

// A free rectangle of one atlas layer.
struct FreeRegion
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t layer = 0;

    // 64-bit: the largest atlas the configuration allows has more pixels
    // than a 32-bit int holds.
    int64_t area() const { return int64_t(width) * height; }
    bool operator==(const FreeRegion&) const = default;
};

// Lower layer first, then smaller area, then higher up, then further left.
// Regions that agree on these four keys are the same region.
struct FreeRegionOrder
{
    bool operator()(const FreeRegion& a, const FreeRegion& b) const;
};

// The space bookkeeping of one group of atlas layers (all of one filtering),
// without any GL: the free rectangles of every layer, best-fit placement,
// and the regions of removed textures that wait for a texture of exactly
// their size.
class AtlasPacker
{
public:
    using FreeSet = std::set<FreeRegion, FreeRegionOrder>;

    // The whole layer becomes one free region.
    void addLayer(int32_t layer, int32_t width, int32_t height);
    // The smallest free region that holds width x height (then the lowest
    // layer, the topmost, the leftmost), taken out of the free regions with
    // the rest of it split into up to three free regions: right of, below and
    // diagonal to the taken corner. Nothing when no region is big enough.
    std::optional<FreeRegion> take(int32_t width, int32_t height);

    // Keeps a removed texture's region, with its space, for the next texture
    // of exactly its width and height.
    void park(std::unique_ptr<AtlasRegion> region);
    // The last region parked for this size, or null.
    std::unique_ptr<AtlasRegion> reclaim(uint16_t width, uint16_t height);

    const FreeSet& freeRegions() const { return m_free; }
    // Distinct texture sizes with parked regions.
    size_t inactiveSizes() const { return m_inactive.size(); }

private:
    void addFree(const FreeRegion& region);
    static uint32_t sizeKey(uint16_t width, uint16_t height) { return (uint32_t(width) << 16) | height; }

    FreeSet m_free;
    // The same regions by area, for the best-fit search.
    std::map<int64_t, FreeSet> m_freeByArea;
    std::unordered_map<uint32_t, std::vector<std::unique_ptr<AtlasRegion>>> m_inactive;
};
