/*
 * Hands out atlas space in two ways: take cuts a new rectangle from the free regions, while park
 * and reclaim pass on whole regions by exact size. Parked space does not return to the free
 * regions. m_free and m_freeByArea hold the same regions and must change together.
 */
#include "graphics/atlas_packer.h"

#include <tuple>

bool FreeRegionOrder::operator()(const FreeRegion& a, const FreeRegion& b) const
{
    return std::make_tuple(a.layer, a.area(), a.y, a.x) < std::make_tuple(b.layer, b.area(), b.y, b.x);
}

void AtlasPacker::addLayer(int32_t layer, int32_t width, int32_t height)
{
    addFree(FreeRegion{0, 0, width, height, layer});
}

void AtlasPacker::addFree(const FreeRegion& region)
{
    m_free.insert(region);
    m_freeByArea[region.area()].insert(region);
}

std::optional<FreeRegion> AtlasPacker::take(int32_t width, int32_t height)
{
    std::optional<FreeRegion> found;
    // Smaller areas cannot fit and are skipped, but enough area is not enough: a 16x256 region
    // matches the area of 64x64 and is still too narrow.
    for (auto it = m_freeByArea.lower_bound(int64_t(width) * height); it != m_freeByArea.end() && !found; ++it) {
        for (const FreeRegion& region : it->second) {
            if (region.width >= width && region.height >= height) {
                found = region;
                break;
            }
        }
    }
    if (!found)
        return std::nullopt;

    const FreeRegion r = *found;
    m_free.erase(r);
    auto areaIt = m_freeByArea.find(r.area());
    areaIt->second.erase(r);
    if (areaIt->second.empty())
        m_freeByArea.erase(areaIt);

    const int32_t restWidth = r.width - width;
    const int32_t restHeight = r.height - height;
    // Taking 32x16 from a 100x50 region at 0,0 leaves 68x16 at 32,0, then 32x34 at 0,16 and 68x34
    // at 32,16.
    if (restWidth > 0)
        addFree(FreeRegion{r.x + width, r.y, restWidth, height, r.layer});
    if (restHeight > 0)
        addFree(FreeRegion{r.x, r.y + height, width, restHeight, r.layer});
    if (restWidth > 0 && restHeight > 0)
        addFree(FreeRegion{r.x + width, r.y + height, restWidth, restHeight, r.layer});
    return FreeRegion{r.x, r.y, width, height, r.layer};
}

void AtlasPacker::park(std::unique_ptr<AtlasRegion> region)
{
    const uint32_t key = sizeKey(region->width, region->height);
    m_inactive[key].push_back(std::move(region));
}

std::unique_ptr<AtlasRegion> AtlasPacker::reclaim(uint16_t width, uint16_t height)
{
    const auto it = m_inactive.find(sizeKey(width, height));
    if (it == m_inactive.end())
        return nullptr;
    // A list is erased with its last region, so one that is found has a last element.
    std::unique_ptr<AtlasRegion> region = std::move(it->second.back());
    it->second.pop_back();
    if (it->second.empty())
        m_inactive.erase(it);
    return region;
}
