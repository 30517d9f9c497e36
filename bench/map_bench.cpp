// The map store under a full map description: filling and clearing the
// aware area of a central position (18 × 14 squares on floors 0 to 7, a
// ground and two items each), and a one-square move of the central position,
// which drops what left the area. Beside each, absl::flat_hash_map from
// position to things makes the same requests with one lookup each: a clean
// and three inserts per described square, a find and erase per cleared one,
// and an erase of every entry outside the moved area.

#include <cstdint>
#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include "core/app/event_dispatcher.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/map.h"
#include "game/map/tile.h"
#include "game/thing_type_builder.h"
#include "game/world/item.h"

namespace {

constexpr uint16_t kGroundId = 1;
constexpr uint16_t kItemId = 2;
constexpr int kThingsPerSquare = 3;
constexpr Position kCentre{1000, 1000, 7};
constexpr uint8_t kLowestFloor = 7;

// The squares a map description sends: each floor's area shifted along the
// view diagonal so that it projects onto the centre's area.
std::vector<Position> awareSquares(const Position& centre)
{
    std::vector<Position> squares;
    for (int z = 0; z <= kLowestFloor; ++z) {
        const int shift = kLowestFloor - z;
        for (int y = centre.y - 6; y <= centre.y + 7; ++y) {
            for (int x = centre.x - 8; x <= centre.x + 9; ++x)
                squares.emplace_back(x + shift, y + shift, uint8_t(z));
        }
    }
    return squares;
}

class MapFixture
{
public:
    MapFixture()
    {
        g_things.init();
        testsupport::TypeBuilder(ThingCategoryItem, kGroundId).attr(ThingAttrGround);
        testsupport::TypeBuilder(ThingCategoryItem, kItemId);
        g_map.init();
        g_map.setCentralPosition(kCentre);
    }

    ~MapFixture()
    {
        g_map.clean();
        g_dispatcher.poll();
        g_textDispatcher.poll();
        g_things.terminate();
    }

    // A ground and two items, made once and placed again and again.
    std::vector<ThingPtr> thingsFor(size_t squares) const
    {
        std::vector<ThingPtr> things;
        for (size_t i = 0; i < squares; ++i) {
            for (const uint16_t id : {kGroundId, kItemId, kItemId}) {
                auto item = std::make_shared<Item>();
                item->setId(id);
                things.push_back(item);
            }
        }
        return things;
    }
};

void describeSquare(const Position& square, const ThingPtr* things)
{
    g_map.cleanTile(square);
    for (int i = 0; i < kThingsPerSquare; ++i)
        g_map.addThing(things[i], square, -1);
}

void BM_MapFillAndClearAwareArea(benchmark::State& state)
{
    MapFixture fixture;
    const std::vector<Position> squares = awareSquares(kCentre);
    const std::vector<ThingPtr> things = fixture.thingsFor(squares.size());
    for (auto _ : state) {
        for (size_t i = 0; i < squares.size(); ++i)
            describeSquare(squares[i], &things[i * kThingsPerSquare]);
        for (const Position& square : squares)
            g_map.cleanTile(square);
        g_textDispatcher.poll();
    }
    state.counters["time_per_thing"] = benchmark::Counter(
        double(things.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MapFillAndClearAwareArea)->Unit(benchmark::kMicrosecond);

// Reference: absl::flat_hash_map making the same requests, one lookup each:
// the clean of a square finds and empties its entry, each thing added looks
// its square up (inserting it the first time), and the clear finds and
// erases each square.
using ReferenceMap = absl::flat_hash_map<Position, std::vector<ThingPtr>, Position::Hasher>;

void referenceClean(ReferenceMap& map, const Position& square)
{
    if (const auto found = map.find(square); found != map.end())
        found->second.clear();
}

void referenceDescribe(ReferenceMap& map, const Position& square, const ThingPtr* things)
{
    referenceClean(map, square);
    for (int i = 0; i < kThingsPerSquare; ++i)
        map[square].push_back(things[i]);
}

void referenceErase(ReferenceMap& map, const Position& square)
{
    if (const auto found = map.find(square); found != map.end()) {
        found->second.clear();
        map.erase(found);
    }
}

void BM_ReferenceHashMapFillAndClear(benchmark::State& state)
{
    MapFixture fixture;
    const std::vector<Position> squares = awareSquares(kCentre);
    const std::vector<ThingPtr> things = fixture.thingsFor(squares.size());
    ReferenceMap map;
    for (auto _ : state) {
        for (size_t i = 0; i < squares.size(); ++i)
            referenceDescribe(map, squares[i], &things[i * kThingsPerSquare]);
        for (const Position& square : squares)
            referenceErase(map, square);
        benchmark::DoNotOptimize(map);
    }
    state.counters["time_per_thing"] = benchmark::Counter(
        double(things.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReferenceHashMapFillAndClear)->Unit(benchmark::kMicrosecond);

// Places a ground and two items on every square of the area that has none.
void fillMissing(const std::vector<Position>& squares, const std::vector<ThingPtr>& things)
{
    for (size_t i = 0; i < squares.size(); ++i) {
        if (!g_map.getTile(squares[i]))
            describeSquare(squares[i], &things[i * kThingsPerSquare]);
    }
    g_dispatcher.poll();
    g_textDispatcher.poll();
}

void BM_MapMoveCentreOneSquare(benchmark::State& state)
{
    MapFixture fixture;
    const Position east(kCentre.x + 1, kCentre.y, kCentre.z);
    const std::vector<Position> westSquares = awareSquares(kCentre);
    const std::vector<Position> eastSquares = awareSquares(east);
    const std::vector<ThingPtr> westThings = fixture.thingsFor(westSquares.size());
    const std::vector<ThingPtr> eastThings = fixture.thingsFor(eastSquares.size());
    bool atEast = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (atEast)
            fillMissing(eastSquares, eastThings);
        else
            fillMissing(westSquares, westThings);
        state.ResumeTiming();
        atEast = !atEast;
        g_map.setCentralPosition(atEast ? east : kCentre);
    }
    state.counters["time_per_tile"] = benchmark::Counter(
        double(westSquares.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MapMoveCentreOneSquare)->Unit(benchmark::kMicrosecond);

bool insideArea(const Position& centre, const Position& position)
{
    Position projected = position;
    while (projected.z < centre.z)
        projected.coveredDown(1);
    return centre.x - 8 <= projected.x && projected.x <= centre.x + 9 && centre.y - 6 <= projected.y &&
           projected.y <= centre.y + 7;
}

void BM_ReferenceHashMapMoveCentre(benchmark::State& state)
{
    MapFixture fixture;
    const Position east(kCentre.x + 1, kCentre.y, kCentre.z);
    const std::vector<Position> westSquares = awareSquares(kCentre);
    const std::vector<ThingPtr> things = fixture.thingsFor(westSquares.size());
    ReferenceMap map;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < westSquares.size(); ++i)
            referenceDescribe(map, westSquares[i], &things[i * kThingsPerSquare]);
        state.ResumeTiming();
        absl::erase_if(map, [&](const auto& entry) { return !insideArea(east, entry.first); });
        benchmark::DoNotOptimize(map);
    }
    state.counters["time_per_tile"] = benchmark::Counter(
        double(westSquares.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReferenceHashMapMoveCentre)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
