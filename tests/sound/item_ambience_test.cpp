// Item ambience on the loopback device: what counts on a tile, the looping
// sound chosen for the count, its gain and side by the nearest counting tile,
// the listener's steps and jumps, the ambient channel, and the rows of the
// debug snapshot.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sound/item_ambience_test_support.h"

namespace {

using namespace soundtest;
namespace loops = soundtest::loop_ids;

constexpr uint32_t kTorch = 10;
constexpr uint32_t kFire = 20;
constexpr uint32_t kWater = 30;
constexpr uint32_t kTorchType = 500;
constexpr uint32_t kFireType = 600;
constexpr uint32_t kEmberType = 601;
constexpr uint32_t kWaterType = 700;
constexpr uint32_t kUncountedType = 999;
constexpr int kAmbientChannel = 2;

using Counts = std::unordered_map<uint32_t, uint32_t>;

} // namespace

TEST_F(ItemAmbienceTest, AnItemBeyondItsReachIsTrackedAndCountsAfterAStepTowardIt)
{
    load({{kTorch, 3, {kTorchType}, {{loops::kA, 1}}}});
    put(around(4, 0), {kTorchType});
    tick();
    const auto& tracked = tables().trackedTiles;
    ASSERT_TRUE(tracked.contains(around(4, 0)));
    const SoundManager::TrackedAmbientTile far{
        .counts = {}, .hasAmbientItems = true, .minDistance = 3, .maxDistance = 3};
    EXPECT_EQ(tracked.at(around(4, 0)), far);
    EXPECT_TRUE(tables().effectStates.empty());
    EXPECT_EQ(playingAmbientLoops(), 0);

    moveTo(around(1, 0));
    EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested()) << "a step is applied at once";
    EXPECT_EQ(tables().trackedTiles.at(around(4, 0)).counts, (Counts{{kTorch, 1}}));
    ASSERT_TRUE(tables().effectStates.contains(kTorch));
    const SoundManager::AmbientEffectState& state = tables().effectStates.at(kTorch);
    EXPECT_EQ(state.itemCount, 1u);
    EXPECT_EQ(state.nearestDistance, 3.0);
    EXPECT_EQ(state.nearestPosition, around(4, 0));
    EXPECT_TRUE(state.active);
    const SoundSourcePtr source = ambienceSource(kTorch);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_TRUE(source->isLooping());
    EXPECT_TRUE(source->isRelative());
    EXPECT_EQ(source->getChannel(), kAmbientChannel);
    EXPECT_EQ(source->getName(), loopPath(loops::kA));
    EXPECT_EQ(playingAmbientLoops(), 1);
}

// The largest threshold not above the count wins, the later of equal ones,
// compared unsigned and in list order.
TEST_F(ItemAmbienceTest, TheLoopingSoundIsTheOneOfTheLargestThresholdReached)
{
    using Loops = std::vector<ClientItemAmbientEffect>;
    const struct
    {
        Loops loops;
        uint32_t count;
        uint32_t chosen;
    } cases[] = {
        {{{loops::kA, 1}, {loops::kB, 5}}, 0, 0},
        {{{loops::kA, 1}, {loops::kB, 5}}, 1, loops::kA},
        {{{loops::kA, 1}, {loops::kB, 5}}, 4, loops::kA},
        {{{loops::kA, 1}, {loops::kB, 5}}, 5, loops::kB},
        {{{loops::kA, 1}, {loops::kB, 5}}, 500, loops::kB},
        {{{loops::kB, 5}, {loops::kA, 1}}, 3, loops::kA},
        {{{loops::kB, 5}, {loops::kA, 1}}, 7, loops::kB},
        {{{loops::kA, 2}, {loops::kC, 2}}, 2, loops::kC},
        {{{loops::kA, 2}, {loops::kC, 2}}, 1, 0},
        {{{loops::kA, 0}}, 0, loops::kA},
        {{{loops::kA, 1}, {loops::kB, UINT32_MAX}}, UINT32_MAX, loops::kB},
        {{}, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << ", " << c.loops.size() << " entries");
        const ClientItemAmbient ambient{.id = 1, .countedTypes = {}, .maxSoundDistance = 8, .soundEffects = c.loops};
        EXPECT_EQ(g_sounds.resolveItemAmbientAudioFileId(ambient, c.count), c.chosen);
    }
}

// Crossing a threshold restarts the ambience on the other file; below and
// above it the source stays and only its gain and side follow.
TEST_F(ItemAmbienceTest, TheCountCrossingAThresholdSwitchesTheLoopingSource)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}, {loops::kB, 5}}}});
    tick();
    SoundSourcePtr first;
    for (int i = 1; i <= 4; ++i) {
        put(around(i, 0), {kFireType});
        tick();
        const SoundSourcePtr source = ambienceSource(kFire);
        ASSERT_TRUE(source) << i << " items";
        EXPECT_EQ(source->getName(), loopPath(loops::kA)) << i << " items";
        if (!first)
            first = source;
        EXPECT_EQ(source, first) << "the same file keeps its source";
    }
    put(around(0, -1), {kFireType});
    tick();
    const SoundSourcePtr second = ambienceSource(kFire);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getName(), loopPath(loops::kB));
    EXPECT_FALSE(first->isPlaying()) << "the old source stopped";
    EXPECT_NEAR(second->getGain(), 1.0f - 1.0f / 8.0f, 1e-6f);
    EXPECT_EQ(playingAmbientLoops(), 1);

    removeTile(around(1, 0));
    tick();
    ASSERT_TRUE(ambienceSource(kFire));
    EXPECT_EQ(ambienceSource(kFire)->getName(), loopPath(loops::kA));
    EXPECT_FALSE(second->isPlaying());
    EXPECT_EQ(playingAmbientLoops(), 1);
}

// Each item of a counted type counts once for each ambience that counts it,
// a stack as one item.
TEST_F(ItemAmbienceTest, EachItemOnATileCountsOnceForEachAmbienceOfItsType)
{
    load({{kFire, 8, {kFireType, kEmberType}, {{loops::kA, 1}}},
          {kWater, 2, {kWaterType, kEmberType}, {{loops::kC, 1}}}});
    tick();
    const struct
    {
        std::vector<uint32_t> items;
        Counts counts;
        bool tracked;
    } cases[] = {
        {{kFireType, kFireType}, {{kFire, 2}}, true},
        {{kFireType}, {{kFire, 1}}, true}, // one stack, whatever its amount
        {{kUncountedType, kFireType, kUncountedType}, {{kFire, 1}}, true},
        {{kEmberType}, {{kFire, 1}, {kWater, 1}}, true},
        {{kEmberType, kWaterType, kFireType}, {{kFire, 2}, {kWater, 2}}, true},
        {{kUncountedType}, {}, false},
        {{}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items.size() << " items");
        put(around(1, 1), c.items);
        tick();
        const auto& tracked = tables().trackedTiles;
        ASSERT_EQ(tracked.contains(around(1, 1)), c.tracked);
        if (c.tracked)
            EXPECT_EQ(tracked.at(around(1, 1)).counts, c.counts);
        for (const auto& [id, count] : c.counts)
            EXPECT_EQ(tables().effectStates.at(id).itemCount, count);
        EXPECT_EQ(tables().effectStates.size(), c.counts.size());
        EXPECT_EQ(playingAmbientLoops(), int(c.counts.size()));
        removeTile(around(1, 1));
        tick();
        EXPECT_TRUE(tables().effectStates.empty());
    }
}

TEST_F(ItemAmbienceTest, RemovingTheNearestCountingTileFindsTheNextNearest)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}}}});
    put(around(1, 0), {kFireType});
    put(around(0, 3), {kFireType, kFireType});
    put(around(-2, -2), {kFireType});
    tick();
    const auto nearest = [] { return tables().effectStates.at(kFire); };
    EXPECT_EQ(nearest().nearestPosition, around(1, 0));
    EXPECT_EQ(nearest().itemCount, 4u);

    removeTile(around(1, 0));
    tick();
    EXPECT_EQ(nearest().nearestPosition, around(-2, -2));
    EXPECT_DOUBLE_EQ(nearest().nearestDistance, std::sqrt(8.0));
    EXPECT_EQ(nearest().itemCount, 3u);
    ASSERT_TRUE(ambienceSource(kFire));
    EXPECT_NEAR(ambienceSource(kFire)->getGain(), 1.0 - std::sqrt(8.0) / 8.0, 1e-6);

    put(around(-2, -2), {kUncountedType});
    tick();
    EXPECT_EQ(nearest().nearestPosition, around(0, 3));
    EXPECT_EQ(nearest().itemCount, 2u);

    const SoundSourcePtr source = ambienceSource(kFire);
    ASSERT_TRUE(source);
    removeTile(around(0, 3));
    tick();
    EXPECT_FALSE(tables().effectStates.contains(kFire));
    EXPECT_FALSE(source->isPlaying()) << "the last item went";
    EXPECT_TRUE(tables().activeSources.empty());
    EXPECT_EQ(playingAmbientLoops(), 0);
}

// Steps of at most a tile and a half on one floor move the listener at once;
// anything else waits for a rebuild at the next tick, and a move off the
// map forgets everything at once.
TEST_F(ItemAmbienceTest, StepsAreAppliedAtOnceAndOtherMovesRebuildAtTheNextTick)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}}}});
    put(around(3, 0), {kFireType});
    const SoundPosition offMap{70000, 1000, 7};
    const struct
    {
        const char* name;
        SoundPosition to;
        bool incremental;
        bool rebuild;
    } cases[] = {
        {"the same position", around(0, 0), true, false}, {"a straight step", around(0, -1), true, false},
        {"a diagonal step", around(-1, 1), true, false},  {"two tiles", around(2, 0), false, true},
        {"a knight's move", around(1, 2), false, true},   {"a floor down", around(0, 0, 1), false, true},
        {"a teleport", around(40, -30), false, true},     {"off the map", offMap, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.player = kPlayer;
        g_sounds.requestItemAmbienceRebuild();
        tick();
        ASSERT_EQ(tables().listener, kPlayer);
        ASSERT_TRUE(ambienceSource(kFire));
        const SoundSourcePtr before = ambienceSource(kFire);

        moveTo(c.to);
        EXPECT_EQ(g_sounds.isItemAmbienceRebuildRequested(), c.rebuild);
        if (c.incremental) {
            EXPECT_EQ(tables().listener, c.to);
            EXPECT_EQ(ambienceSource(kFire), before);
            EXPECT_NEAR(before->getGain(),
                        1.0 - std::hypot(double(kPlayer.x + 3 - c.to.x), double(kPlayer.y - c.to.y)) / 8.0, 1e-6);
        } else if (c.rebuild) {
            EXPECT_EQ(tables().listener, kPlayer) << "until the tick";
            moveTo(around(0, 0, 3));
            EXPECT_EQ(tables().listener, kPlayer) << "moves wait for the rebuild";
            m_world.player = c.to;
            tick();
            EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested());
            EXPECT_EQ(tables().listener, c.to);
            EXPECT_EQ(tables().effectStates.contains(kFire), c.to.z == kPlayer.z && c.to.x < kPlayer.x + 20);
        } else {
            EXPECT_FALSE(tables().tracking);
            EXPECT_EQ(tables().listener, SoundManager::kNoItemAmbiencePosition);
            EXPECT_TRUE(tables().trackedTiles.empty());
            EXPECT_TRUE(tables().effectStates.empty());
            EXPECT_TRUE(tables().activeSources.empty());
            EXPECT_FALSE(before->isPlaying());
        }
    }
    // From off the map, the first step back asks for a rebuild.
    moveTo(kPlayer);
    EXPECT_TRUE(g_sounds.isItemAmbienceRebuildRequested());
}

// An old position other than the tracked listener is a teleport, however
// near the new one lies.
TEST_F(ItemAmbienceTest, AStepFromAnotherPlaceThanTheListenerRebuilds)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}}}});
    tick();
    ASSERT_TRUE(tables().tracking);
    m_world.player = around(1, 0);
    g_sounds.onListenerPositionChanged(around(1, 0), around(5, 0));
    EXPECT_TRUE(g_sounds.isItemAmbienceRebuildRequested());
}

TEST_F(ItemAmbienceTest, TileChangesWaitForTheTickAndAreIgnoredWhileARebuildIsDueOrAudioIsOff)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}}}});
    tick();
    put(around(1, 0), {kFireType});
    addItem(around(1, 0), kFireType);
    put(SoundPosition{1000, 1000, 16}, {kFireType});
    EXPECT_TRUE(tables().tilesPending);
    EXPECT_EQ(tables().pendingTiles.size(), 1u) << "once per tile, and only map positions";
    EXPECT_TRUE(tables().effectStates.empty()) << "until the tick";
    tick();
    EXPECT_TRUE(tables().pendingTiles.empty());
    EXPECT_FALSE(tables().tilesPending);
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, 2u);

    g_sounds.requestItemAmbienceRebuild();
    put(around(2, 0), {kFireType});
    EXPECT_TRUE(tables().pendingTiles.empty()) << "the rebuild scans it";
    tick();
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, 3u);

    g_sounds.setAudioEnabled(false);
    EXPECT_FALSE(tables().tracking);
    EXPECT_TRUE(tables().effectStates.empty());
    put(around(3, 0), {kFireType});
    EXPECT_TRUE(tables().pendingTiles.empty());
    moveTo(around(1, 0));
    EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested()) << "steps are ignored while audio is off";
    tick();
    EXPECT_TRUE(tables().effectStates.empty());
    g_sounds.setAudioEnabled(true);
    EXPECT_TRUE(g_sounds.isItemAmbienceRebuildRequested());
    tick();
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, 4u);
    EXPECT_EQ(playingAmbientLoops(), 1);
}

// Stopping everything, loading a sounds file and disabling audio reset the
// ambience; only the file asks for a rebuild afterwards.
TEST_F(ItemAmbienceTest, TheEnginesStopsResetTheAmbience)
{
    const std::vector<AmbienceSpec> catalogue = {{kFire, 8, {kFireType}, {{loops::kA, 1}}}};
    load(catalogue);
    put(around(1, 0), {kFireType});
    const struct
    {
        const char* name;
        std::function<void()> stop;
        bool rebuild;
    } cases[] = {
        {"stopAll", [] { g_sounds.stopAll(); }, false},
        {"stopAllChannelsExcept", [] { g_sounds.stopAllChannelsExcept(kAmbientChannel); }, false},
        {"a sounds file", [&] { load(catalogue); }, true},
        {"audio off", [] { g_sounds.setAudioEnabled(false); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_sounds.setAudioEnabled(true);
        g_sounds.requestItemAmbienceRebuild();
        tick();
        const SoundSourcePtr source = ambienceSource(kFire);
        ASSERT_TRUE(source);
        put(around(2, 0), {kFireType});
        c.stop();
        EXPECT_FALSE(source->isPlaying());
        EXPECT_FALSE(tables().tracking);
        EXPECT_TRUE(tables().trackedTiles.empty());
        EXPECT_TRUE(tables().pendingTiles.empty());
        EXPECT_TRUE(tables().activeSources.empty());
        EXPECT_EQ(g_sounds.isItemAmbienceRebuildRequested(), c.rebuild);
    }
}

TEST_F(ItemAmbienceTest, TheAmbientChannelSwitchesAndScalesEveryAmbience)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}}}, {kWater, 4, {kWaterType}, {{loops::kC, 1}}}});
    put(around(2, 0), {kFireType});
    put(around(0, 2), {kWaterType});
    tick();
    ASSERT_EQ(playingAmbientLoops(), 2);
    const float fireGain = ambienceSource(kFire)->getGain();
    const float waterGain = ambienceSource(kWater)->getGain();
    EXPECT_NEAR(fireGain, 0.75f, 1e-6f);
    EXPECT_NEAR(waterGain, 0.5f, 1e-6f);

    const SoundChannelPtr channel = g_sounds.getChannel(kAmbientChannel);
    channel->setGain(0.5f);
    addItem(around(2, 0), kFireType);
    tick();
    EXPECT_NEAR(ambienceSource(kFire)->getGain(), fireGain * 0.5f, 1e-6f);
    EXPECT_NEAR(ambienceSource(kWater)->getGain(), waterGain * 0.5f, 1e-6f);

    channel->disable();
    addItem(around(2, 0), kFireType);
    tick();
    EXPECT_TRUE(tables().activeSources.empty());
    EXPECT_EQ(playingAmbientLoops(), 0);
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, 3u) << "the counts go on";

    channel->enable();
    addItem(around(0, 2), kWaterType);
    tick();
    EXPECT_EQ(playingAmbientLoops(), 2);
}

// A muted channel plays its ambience muted, not at the default gain.
TEST_F(ItemAmbienceTest, AnAmbientChannelAtGainZeroPlaysTheAmbienceSilent)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}}}});
    g_sounds.getChannel(kAmbientChannel)->setGain(0.0f);
    put(kPlayer, {kFireType});
    tick();
    const SoundSourcePtr source = ambienceSource(kFire);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->getGain(), 0.0f);
    EXPECT_EQ(openAlGain(*source), 0.0f);
    EXPECT_EQ(renderLevel(kLoopFrames), 0.0f);
}

// gain = channel gain × max(1 − d / reach, 0.1); the side is ±1 only a full
// reach east or west on the listener's row.
TEST_F(ItemAmbienceTest, TheGainAndTheSideFollowTheNearestCountingTile)
{
    load({{kFire, 10, {kFireType}, {{loops::kA, 1}}}});
    const struct
    {
        int dx;
        int dy;
        double share;
        int side;
    } cases[] = {
        {0, 0, 1.0, 0},  {5, 0, 0.5, 0},    {-5, 0, 0.5, 0}, {0, 9, 0.1, 0},   {-9, 0, 0.1, 0},
        {10, 0, 0.1, 1}, {-10, 0, 0.1, -1}, {6, 8, 0.1, 0},  {-8, -6, 0.1, 0}, {3, 4, 0.5, 0},
    };
    for (const float channelGain : {1.0f, 0.5f}) {
        g_sounds.getChannel(kAmbientChannel)->setGain(channelGain);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "gain " << channelGain << " at " << c.dx << "," << c.dy);
            put(around(c.dx, c.dy), {kFireType});
            tick();
            const SoundSourcePtr source = ambienceSource(kFire);
            ASSERT_TRUE(source);
            EXPECT_NEAR(source->getGain(), channelGain * c.share, 1e-6);
            EXPECT_EQ(source->getPosition(), Point(c.side, 0));
            removeTile(around(c.dx, c.dy));
            tick();
            ASSERT_FALSE(ambienceSource(kFire));
        }
    }
}

TEST_F(ItemAmbienceTest, AnAmbienceWithoutAUsableLoopingSoundHasNoSource)
{
    load({
        {1, 8, {1001}, {{loops::kEmptyName, 1}}},
        {2, 8, {1002}, {{loops::kUnnamed, 1}}},
        {3, 8, {1003}, {{loops::kA, 2}}},
        {4, 8, {1004}, {{loops::kB, 1}}},
    });
    put(around(1, 0), {1001, 1002, 1003, 1004});
    tick();
    EXPECT_EQ(tables().effectStates.size(), 4u);
    EXPECT_EQ(tables().activeSources.size(), 1u);
    ASSERT_TRUE(ambienceSource(4));
    EXPECT_TRUE(tables().effectStates.at(4).active);
    EXPECT_FALSE(tables().effectStates.at(1).active);
    EXPECT_EQ(playingAmbientLoops(), 1);
}

// The sounds file's largest distance is scanned over the blocks the map
// holds, not over a square of 2 × 4,294,967,295 + 1 tiles a side.
TEST_F(ItemAmbienceTest, TheLargestDistanceOfTheFileScansOnlyTheMapsBlocks)
{
    load({{kFire, UINT32_MAX, {kFireType}, {{loops::kA, 1}}}});
    ASSERT_EQ(g_sounds.getItemAmbienceScanDistance(), UINT32_MAX);
    put(around(3000, 0), {kFireType});
    put(SoundPosition{5, 60000, kPlayer.z}, {kFireType});
    put(around(0, 0, 1), {kFireType});
    m_world.tileQueries = 0;
    tick();
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, 2u) << "another floor does not count";
    EXPECT_EQ(tables().effectStates.at(kFire).nearestPosition, around(3000, 0));
    EXPECT_LE(m_world.tileQueries, 2u * 32 * 32);
    const SoundSourcePtr source = ambienceSource(kFire);
    ASSERT_TRUE(source);
    EXPECT_NEAR(source->getGain(), 1.0f, 1e-5f);

    moveTo(around(1, 0));
    EXPECT_EQ(tables().listener, around(1, 0));
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, 2u);
    EXPECT_DOUBLE_EQ(tables().effectStates.at(kFire).nearestDistance, 2999.0);
    EXPECT_EQ(ambienceSource(kFire), source);
}

TEST_F(ItemAmbienceTest, TheSnapshotListsTheSoundingAmbiencesNearestFirst)
{
    load({
        {kFire, 8, {kFireType, kEmberType}, {{loops::kA, 1}, {loops::kB, 3}}},
        {kWater, 5, {kWaterType}, {{loops::kC, 1}}},
        {kTorch, 8, {kTorchType}, {{loops::kEmptyName, 1}}},
    });
    put(around(2, 0), {kUncountedType, kWaterType, kEmberType, kFireType});
    put(around(0, 3), {kWaterType});
    put(around(-4, 0), {kFireType, kFireType});
    put(around(0, -6), {kTorchType});
    tick();
    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    // Fire and water are equally near: the larger count comes first.
    const std::vector<SoundDebugItemState> expected = {
        {.itemId = uint16_t(kEmberType),
         .effectId = kFire,
         .audioFileId = loops::kB,
         .itemCount = 4,
         .distance = 2.0f,
         .position = {kPlayer.x + 2, kPlayer.y, kPlayer.z},
         .fileName = loopName(loops::kB)},
        {.itemId = uint16_t(kWaterType),
         .effectId = kWater,
         .audioFileId = loops::kC,
         .itemCount = 2,
         .distance = 2.0f,
         .position = {kPlayer.x + 2, kPlayer.y, kPlayer.z},
         .fileName = loopName(loops::kC)},
        {.itemId = uint16_t(kTorchType),
         .effectId = kTorch,
         .audioFileId = loops::kEmptyName,
         .itemCount = 1,
         .distance = 6.0f,
         .position = {kPlayer.x, kPlayer.y - 6, kPlayer.z},
         .fileName = ""},
    };
    EXPECT_EQ(snapshot.items, expected);

    int itemAmbient = 0;
    for (const SoundDebugSourceState& row : snapshot.sources) {
        EXPECT_EQ(row.kind, "item-ambient");
        EXPECT_EQ(row.channelName, "Ambient");
        EXPECT_TRUE(row.looping);
        ++itemAmbient;
    }
    EXPECT_EQ(itemAmbient, 2) << "the torch has no file to play";
    EXPECT_EQ(snapshot.channels[kAmbientChannel - 1].activeSources, 2);
}

// The looping source plays on across the ticks that adjust it, without a
// gap at its loop point, and goes quiet when its last item goes.
TEST_F(ItemAmbienceTest, ALoopingAmbienceRendersWithoutAGapAndStopsWithItsLastItem)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}, {loops::kB, 10}}}});
    put(kPlayer, {kFireType});
    tick();
    const SoundSourcePtr source = ambienceSource(kFire);
    ASSERT_TRUE(source);
    constexpr int kWindow = LoopbackDevice::kRate / 200;
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        // Half a loop and more per tick: the loop point passes inside the render.
        const std::vector<float> samples = render(kLoopFrames * 3 / 2);
        for (size_t from = 0; from + kWindow <= samples.size(); from += kWindow)
            ASSERT_GT(level(samples, from, kWindow), 0.1f) << "frames from " << from;
        if (step % 2 == 0)
            addItem(around(1, 0), kFireType);
        else
            moveTo(step == 1 ? around(0, 1) : kPlayer);
        tick();
        ASSERT_EQ(ambienceSource(kFire), source) << "the count stays below the second file";
    }
    m_world.tiles.clear();
    removeTile(kPlayer);
    removeTile(around(1, 0));
    tick();
    EXPECT_FALSE(source->isPlaying());
    render(kWindow);
    EXPECT_EQ(renderLevel(kLoopFrames), 0.0f);
}

// The scan is cut to the map's blocks: items on either side of a block's
// edge, in every direction, count alike.
TEST_F(ItemAmbienceTest, TheScanReachesAcrossTheEdgesOfTheMapsBlocks)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}}}});
    // The player stands three tiles short of a block's corner.
    const SoundPosition corner{1023, 1023, kPlayer.z};
    m_world.player = SoundPosition{corner.x - 3, corner.y - 3, corner.z};
    const int offsets[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {-4, 0}, {0, -4}, {3, 1}, {1, 3}, {5, -3}, {-11, -3}};
    for (const auto& [dx, dy] : offsets)
        put({corner.x + dx, corner.y + dy, corner.z}, {kFireType});
    // Beyond the reach, in a block of their own.
    put({corner.x + 5, corner.y + 5, corner.z}, {kFireType});
    put({corner.x - 3, corner.y - 12, corner.z}, {kFireType});
    g_sounds.requestItemAmbienceRebuild();
    tick();
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, std::size(offsets));
    EXPECT_EQ(tables().trackedTiles.size(), std::size(offsets));

    // Steps across the corner bring the tiles of the far blocks in and out.
    for (const int back : {2, 1, 0})
        moveTo({corner.x - back, corner.y - back, corner.z});
    EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested());
    EXPECT_EQ(tables().listener, corner);
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, std::size(offsets)) << "the west tile left, the far one came";
    EXPECT_FALSE(tables().trackedTiles.contains({corner.x - 11, corner.y - 3, corner.z}));
    EXPECT_TRUE(tables().trackedTiles.contains({corner.x + 5, corner.y + 5, corner.z}));
}

// Without a local player nothing is tracked; a player that goes away silences
// the ambience at the next update.
TEST_F(ItemAmbienceTest, WithoutALocalPlayerTheAmbienceIsSilent)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}}}});
    put(around(1, 0), {kFireType});
    m_world.player.reset();
    tick();
    EXPECT_FALSE(tables().tracking);
    EXPECT_EQ(playingAmbientLoops(), 0);

    m_world.player = kPlayer;
    g_sounds.requestItemAmbienceRebuild();
    tick();
    ASSERT_EQ(playingAmbientLoops(), 1);
    m_world.player.reset();
    addItem(around(1, 0), kFireType);
    tick();
    EXPECT_EQ(playingAmbientLoops(), 0);
    EXPECT_TRUE(tables().activeSources.empty());
}
