// Placing textures into an atlas layer, as the first draw of each new sprite
// does, beside a plain best-fit scan over a vector of free rects doing the
// same placement and splitting.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "graphics/atlas_packer.h"

namespace {

constexpr int kLayerSize = 4096;

// Sprite-like sizes: mostly 32 x 32, some larger, a few odd ones.
std::vector<std::pair<int, int>> sizes(int count)
{
    std::vector<std::pair<int, int>> result;
    uint32_t seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int pick = int((seed >> 16) % 10);
        if (pick < 7)
            result.emplace_back(32, 32);
        else if (pick < 9)
            result.emplace_back(64, 64);
        else
            result.emplace_back(8 + int((seed >> 8) % 120), 8 + int((seed >> 4) % 120));
    }
    return result;
}

void BM_AtlasPackerPlace(benchmark::State& state)
{
    const auto wanted = sizes(int(state.range(0)));
    for (auto _ : state) {
        AtlasPacker packer;
        packer.addLayer(0, kLayerSize, kLayerSize);
        for (const auto& [w, h] : wanted)
            benchmark::DoNotOptimize(packer.take(w, h));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AtlasPackerPlace)->Arg(256)->Arg(2048);

// The reference: the same best fit and the same three-way split, found by
// scanning every free rect.
void BM_LinearScanPlace(benchmark::State& state)
{
    const auto wanted = sizes(int(state.range(0)));
    for (auto _ : state) {
        std::vector<FreeRegion> free = {{0, 0, kLayerSize, kLayerSize, 0}};
        for (const auto& [w, h] : wanted) {
            auto best = free.end();
            for (auto it = free.begin(); it != free.end(); ++it)
                if (it->width >= w && it->height >= h && (best == free.end() || FreeRegionOrder()(*it, *best)))
                    best = it;
            if (best == free.end())
                continue;
            const FreeRegion r = *best;
            free.erase(best);
            if (r.width > w)
                free.push_back({r.x + w, r.y, r.width - w, h, 0});
            if (r.height > h)
                free.push_back({r.x, r.y + h, w, r.height - h, 0});
            if (r.width > w && r.height > h)
                free.push_back({r.x + w, r.y + h, r.width - w, r.height - h, 0});
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LinearScanPlace)->Arg(256)->Arg(2048);

} // namespace

BENCHMARK_MAIN();
