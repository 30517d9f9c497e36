// The minimap under play and saving: storing the aware area's squares as the
// map reports them (18 × 14 squares on 8 floors), beside writing the same
// three bytes into a plain hash map from position; and building the save
// file of 64 changed blocks, beside zlib compressing the same bytes alone.

#include <cstdint>
#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "game/assets/thing_type_manager.h"
#include "game/map/minimap.h"
#include "game/map/tile.h"
#include "game/thing_type_builder.h"
#include "game/world/item.h"

namespace {

constexpr uint16_t kGroundId = 1;
constexpr uint16_t kOtherGroundId = 2;
constexpr int kSavedBlocks = 64;

// The block spans 18 x 14 squares on floors 0 to 7, 2016 in all, with x running fastest. Tile
// lists built from it keep this order, so index i names the same square in both.
std::vector<Position> awareSquares()
{
    std::vector<Position> squares;
    for (int z = 0; z <= 7; ++z) {
        for (int y = 994; y <= 1007; ++y) {
            for (int x = 992; x <= 1009; ++x)
                squares.emplace_back(x, y, uint8_t(z));
        }
    }
    return squares;
}

// Registers the two ground types in the global g_things and tears them down again, so two fixtures
// must not be alive at once. Types come first and go last: the minimap is terminated before them.
class MinimapFixture
{
public:
    MinimapFixture()
    {
        g_things.init();
        testsupport::TypeBuilder(ThingCategoryItem, kGroundId).attr(ThingAttrGround).groundSpeed(150).minimapColor(20);
        // Only the first type gets a minimap colour and the ground speeds differ too, so swapping
        // one ground for the other changes what is stored for a square.
        testsupport::TypeBuilder(ThingCategoryItem, kOtherGroundId).attr(ThingAttrGround).groundSpeed(220);
        m_minimap.init();
    }
    ~MinimapFixture()
    {
        m_minimap.terminate();
        g_things.terminate();
    }

    // Tiles of the squares, each with a ground of one of two kinds.
    static std::vector<TilePtr> tilesOf(const std::vector<Position>& squares, uint16_t groundId)
    {
        std::vector<TilePtr> tiles;
        for (const Position& square : squares) {
            auto tile = std::make_shared<Tile>(square);
            auto ground = std::make_shared<Item>();
            ground->setId(groundId);
            tile->addThing(ground, -1);
            tiles.push_back(tile);
        }
        return tiles;
    }

    Minimap m_minimap;
};

void BM_MinimapStoreAwareArea(benchmark::State& state)
{
    MinimapFixture fixture;
    const std::vector<Position> squares = awareSquares();
    // Both tile sets are built before timing starts. Being declared after the fixture, they are
    // destroyed before it terminates the types.
    const std::vector<TilePtr> first = MinimapFixture::tilesOf(squares, kGroundId);
    const std::vector<TilePtr> second = MinimapFixture::tilesOf(squares, kOtherGroundId);
    bool flip = false;
    for (auto _ : state) {
        // Alternating the sets makes each pass store the other ground than the pass before, so no
        // pass repeats the values already there.
        const std::vector<TilePtr>& tiles = flip ? second : first;
        for (size_t i = 0; i < squares.size(); ++i)
            fixture.m_minimap.updateTile(squares[i], tiles[i]);
        flip = !flip;
    }
    // The inverted rate gives time per square: a pass of 201.6 microseconds over 2016 squares
    // reads as 100 ns.
    state.counters["time_per_square"] = benchmark::Counter(
        double(squares.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MinimapStoreAwareArea)->Unit(benchmark::kMicrosecond);

void BM_ReferenceHashMapStoreAwareArea(benchmark::State& state)
{
    // The timed loop leaves the fixture's minimap alone; the fixture is here for the ground types.
    MinimapFixture fixture;
    const std::vector<Position> squares = awareSquares();
    const std::vector<TilePtr> first = MinimapFixture::tilesOf(squares, kGroundId);
    const std::vector<TilePtr> second = MinimapFixture::tilesOf(squares, kOtherGroundId);
    // The map outlives the passes, so only the first one inserts keys and later ones overwrite
    // them.
    absl::flat_hash_map<Position, MinimapTile, Position::Hasher> map;
    bool flip = false;
    for (auto _ : state) {
        const std::vector<TilePtr>& tiles = flip ? second : first;
        for (size_t i = 0; i < squares.size(); ++i) {
            const Tile& tile = *tiles[i];
            // Speed is stored in tens to fit a byte: 150 becomes 15 and 220 becomes 22.
            map[squares[i]] = MinimapTile{1, tile.getMinimapColorByte(), uint8_t(tile.getGroundSpeed() / 10)};
        }
        benchmark::DoNotOptimize(map);
        flip = !flip;
    }
    state.counters["time_per_square"] = benchmark::Counter(
        double(squares.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReferenceHashMapStoreAwareArea)->Unit(benchmark::kMicrosecond);

// Blocks whose squares differ from one save to the next, so that each save
// compresses them again.
void changeBlocks(Minimap& minimap, uint8_t round)
{
    // Blocks lie side by side along x on floor 7. Every third square is written: in block 2, i =
    // 130 is absent but i = 132 lands at x = 132, y = 2. The colour shifts with the round, 132
    // then 133, and still differs when the round wraps from 255 to 0.
    for (int b = 0; b < kSavedBlocks; ++b) {
        for (int i = 0; i < MinimapBlock::kTileCount; i += 3)
            minimap.updateTile({b * 64 + i % 64, i / 64, 7},
                               MinimapTile{1, uint8_t((i + round) % 216), uint8_t(i % 30)});
    }
}

void BM_MinimapEncodeChangedBlocks(benchmark::State& state)
{
    MinimapFixture fixture;
    uint8_t round = 0;
    for (auto _ : state) {
        // Changing the squares is kept out of the measured time, leaving just the encoding.
        state.PauseTiming();
        changeBlocks(fixture.m_minimap, round++);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fixture.m_minimap.encodeCvmm());
    }
}
BENCHMARK(BM_MinimapEncodeChangedBlocks)->Unit(benchmark::kMillisecond);

void BM_ReferenceZlibCompressBlocks(benchmark::State& state)
{
    MinimapFixture fixture;
    uint8_t round = 0;
    // Sized for zlib's worst case, so one buffer serves every block even if its bytes don't
    // shrink.
    std::vector<uint8_t> out(compressBound(MinimapBlock::kTileBytes));
    for (auto _ : state) {
        state.PauseTiming();
        changeBlocks(fixture.m_minimap, round++);
        state.ResumeTiming();
        for (int b = 0; b < kSavedBlocks; ++b) {
            const MinimapBlockPtr block = fixture.m_minimap.getBlock({b * 64, 0, 7});
            // compress2 reads this as the buffer's capacity and overwrites it with the compressed
            // size, so it must be set afresh for each block.
            uLongf length = out.size();
            compress2(out.data(), &length, reinterpret_cast<const Bytef*>(block->getTiles().data()),
                      MinimapBlock::kTileBytes, 3);
            benchmark::DoNotOptimize(length);
        }
    }
}
BENCHMARK(BM_ReferenceZlibCompressBlocks)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
