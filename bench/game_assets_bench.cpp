// One frame's animation phases for a screen of animated things, and their
// type lookups, beside the least work that gives the same answers: a phase
// from the clock by one modulo, and a plain vector index.

#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "game/assets/animator.h"
#include "game/assets/protobuf/appearances.pb.h"
#include "game/assets/thing_type_manager.h"

namespace {

// Measures two lookups, 4096 to an iteration, each against a minimal loop: the current phase of an
// animator, and the type behind an item id. The animator side runs on a manually advanced time
// source, so a frame is 16 ms of animation however long the iteration takes. At 100 ms a phase,
// the four phases repeat every 400 ms, or 25 frames.
constexpr int kAnimators = 4096;
constexpr int kPhases = 4;
constexpr int kPhaseMillis = 100;
constexpr int kFrameMillis = 16;

std::vector<Animator> makeAnimators()
{
    std::vector<Animator> animators(kAnimators);
    for (int i = 0; i < kAnimators; ++i) {
        corvanth::protobuf::appearances::SpriteAnimation animation;
        // Even indices are synchronized and odd ones are not, so half of the 4096 animators take
        // each setting. Equal minimum and maximum durations leave no spread in the phase length.
        animation.set_synchronized(i % 2 == 0);
        for (int phase = 0; phase < kPhases; ++phase) {
            auto* added = animation.add_sprite_phase();
            added->set_duration_min(kPhaseMillis);
            added->set_duration_max(kPhaseMillis);
        }
        animators[size_t(i)].unserializeAppearance(animation);
    }
    return animators;
}

void BM_AnimatorFrame(benchmark::State& state)
{
    stdext::ManualTimeSource source(1'000'000);
    stdext::ScopedTimeSource scope(source);
    std::vector<Animator> animators = makeAnimators();
    for (auto _ : state) {
        // The source must move before the clock is updated, and both before the phases are asked
        // for, or the frame would be measured at the previous time.
        source.advanceMillis(kFrameMillis);
        g_clock.update();
        int sum = 0;
        for (auto& animator : animators)
            sum += animator.getPhase();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_AnimatorFrame);

void BM_ReferencePhaseFromClock(benchmark::State& state)
{
    int64_t now = 1'000;
    for (auto _ : state) {
        now += kFrameMillis;
        int sum = 0;
        for (int i = 0; i < kAnimators; ++i) {
            benchmark::DoNotOptimize(i);
            // Adding i staggers the phases. In the first iteration now is 1016, so i = 0 gives 10
            // % 4 = 2 and i = 84 gives 11 % 4 = 3.
            sum += int((now + i) / kPhaseMillis % kPhases);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_ReferencePhaseFromClock);

void BM_RawThingTypeLookup(benchmark::State& state)
{
    ThingTypeManager things;
    things.init();
    ThingTypeList& items = things.getThingTypes(ThingCategoryItem);
    // The list is a reference into the manager, so this makes ids 0 to 4095 valid there, with the
    // added slots sharing the null type.
    items.resize(kAnimators, things.getNullThingType());
    for (auto _ : state) {
        uint64_t flags = 0;
        for (int i = 0; i < kAnimators; ++i)
            flags += things.getRawThingType(uint16_t(i), ThingCategoryItem)->getFlags();
        benchmark::DoNotOptimize(flags);
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
    things.terminate();
}
BENCHMARK(BM_RawThingTypeLookup);

void BM_ReferenceVectorIndex(benchmark::State& state)
{
    const ThingTypePtr type = std::make_shared<ThingType>();
    // The table holds bare pointers to one object, which type must keep alive until the loop ends.
    std::vector<ThingType*> table(kAnimators, type.get());
    for (auto _ : state) {
        uint64_t flags = 0;
        for (int i = 0; i < kAnimators; ++i) {
            benchmark::DoNotOptimize(i);
            flags += table[size_t(i)]->getFlags();
        }
        benchmark::DoNotOptimize(flags);
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_ReferenceVectorIndex);

} // namespace

BENCHMARK_MAIN();
