// Filling a coordinate buffer with textured rects, as a draw pool does every
// frame, beside plain push-backs onto two float vectors doing the same work.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/base/rect.h"
#include "graphics/coords_buffer.h"

namespace {

constexpr int kTileSize = 32;
constexpr int kColumns = 40;

Rect destOf(int index)
{
    return Rect((index % kColumns) * kTileSize, (index / kColumns) * kTileSize, kTileSize, kTileSize);
}

Rect srcOf(int index)
{
    return Rect((index % 8) * kTileSize, 0, kTileSize, kTileSize);
}

// The buffer is reused across iterations as draw pools reuse theirs, so after
// the first round no add allocates.
void BM_CoordsBufferTexturedRects(benchmark::State& state)
{
    const int count = int(state.range(0));
    CoordsBuffer buffer;
    for (auto _ : state) {
        buffer.clear();
        for (int i = 0; i < count; ++i)
            buffer.addRect(destOf(i), srcOf(i));
        benchmark::DoNotOptimize(buffer.getVertexArray().vertices());
        benchmark::DoNotOptimize(buffer.getTextureCoordArray().vertices());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_CoordsBufferTexturedRects)->Arg(64)->Arg(4096);

void pushRect(std::vector<float>& floats, const Rect& rect)
{
    const float left = float(rect.left()), top = float(rect.top());
    const float right = float(rect.right() + 1), bottom = float(rect.bottom() + 1);
    for (const float value : {left, top, right, top, left, bottom, left, bottom, right, top, right, bottom})
        floats.push_back(value);
}

// Reference: the same twelve floats per rect pushed onto two reused vectors.
void BM_CoordsBufferTexturedRects_VectorPushBack(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<float> vertices, texels;
    for (auto _ : state) {
        vertices.clear();
        texels.clear();
        for (int i = 0; i < count; ++i) {
            pushRect(vertices, destOf(i));
            pushRect(texels, srcOf(i));
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(texels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_CoordsBufferTexturedRects_VectorPushBack)->Arg(64)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
