// Item ambience on the loopback device, its tracking side: what counts on a
// tile, the nearest counting tile, the listener's steps and jumps, the map's
// blocks, the tile changes merged into the tick, and the engine's resets.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sound/item_ambience_test_support.h"

using namespace soundtest;
using namespace soundtest::ambience;
namespace loops = soundtest::loop_ids;

namespace {

using Counts = std::unordered_map<uint32_t, uint32_t>;

} // namespace

// Being tracked and being counted are separate states. The torch lies four tiles away with a reach
// of 3, so its tile is remembered with empty counts, and a step to distance 3 makes it count. The
// reach includes its own distance.
TEST_F(ItemAmbienceTest, AnItemBeyondItsReachIsTrackedAndCountsAfterAStepTowardIt)
{
    load({{kTorch, 3, {kTorchType}, {{loops::kA, 1}}}});
    put(around(4, 0), {kTorchType});
    tick();
    const auto& tracked = tables().trackedTiles;
    ASSERT_TRUE(tracked.contains(around(4, 0)));
    // One ambience alone counts the torch type, so the tile's smallest and largest reach coincide
    // at 3. Empty counts beside a true hasAmbientItems mean that counted items lie there but none
    // is within reach.
    const SoundManager::TrackedAmbientTile far{
        .counts = {}, .hasAmbientItems = true, .minDistance = 3, .maxDistance = 3};
    EXPECT_EQ(tracked.at(around(4, 0)), far);
    EXPECT_TRUE(tables().effectStates.empty());
    EXPECT_EQ(playingAmbientLoops(), 0);

    moveTo(around(1, 0));
    EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested()) << "a step is applied at once";
    // No tick runs between the move and these checks, so the counts, the effect state and the
    // playing source must all come from the move itself.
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

// Each item of a counted type counts once for each ambience that counts it,
// a stack as one item.
TEST_F(ItemAmbienceTest, EachItemOnATileCountsOnceForEachAmbienceOfItsType)
{
    // Both ambiences count the ember type, so one ember adds to fire and to water. The reaches
    // differ, 8 and 2, but the test tile at (1, 1) is about 1.41 away and within both, so distance
    // plays no part here.
    load({{kFire, 8, {kFireType, kEmberType}, {{loops::kA, 1}}},
          {kWater, 2, {kWaterType, kEmberType}, {{loops::kC, 1}}}});
    // This tick carries out the rebuild that loading asked for, while the map is still empty. Each
    // case below then goes through the merging of a changed tile; a rebuild still due would ignore
    // the change and scan instead.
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
        if (c.tracked) {
            EXPECT_EQ(tracked.at(around(1, 1)).counts, c.counts);
        }
        for (const auto& [id, count] : c.counts)
            EXPECT_EQ(tables().effectStates.at(id).itemCount, count);
        // The loop above looks only at the expected ambiences, so the size is what rules out an
        // extra one. A lone ember gives two states and two loops, fire and water.
        EXPECT_EQ(tables().effectStates.size(), c.counts.size());
        EXPECT_EQ(playingAmbientLoops(), int(c.counts.size()));
        // Emptying the tile keeps one case's counts out of the next and checks that the last item
        // takes its effect state with it.
        removeTile(around(1, 1));
        tick();
        EXPECT_TRUE(tables().effectStates.empty());
    }
}

// Nearest means the straight-line distance. Once (1, 0) is gone, (-2, -2) at about 2.83 comes
// before (0, 3) at 3, although it takes more steps along the axes, 4 against 3.
TEST_F(ItemAmbienceTest, RemovingTheNearestCountingTileFindsTheNextNearest)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}}}});
    put(around(1, 0), {kFireType});
    put(around(0, 3), {kFireType, kFireType});
    put(around(-2, -2), {kFireType});
    tick();
    // Looks the state up again at each call and returns a copy, so that every check sees the
    // tables as the latest tick left them.
    const auto nearest = [] { return tables().effectStates.at(kFire); };
    EXPECT_EQ(nearest().nearestPosition, around(1, 0));
    // Item counts add up over the tiles within reach, here 1 + 2 + 1, while the nearest position
    // comes from one tile alone.
    EXPECT_EQ(nearest().itemCount, 4u);

    removeTile(around(1, 0));
    tick();
    EXPECT_EQ(nearest().nearestPosition, around(-2, -2));
    EXPECT_DOUBLE_EQ(nearest().nearestDistance, std::sqrt(8.0));
    EXPECT_EQ(nearest().itemCount, 3u);
    ASSERT_TRUE(ambienceSource(kFire));
    // The gain falls in a straight line with the distance to the nearest counting tile, as a share
    // of the reach: 1 - 2.83 / 8 is about 0.65. The number of items does not enter into it.
    EXPECT_NEAR(ambienceSource(kFire)->getGain(), 1.0 - std::sqrt(8.0) / 8.0, 1e-6);

    // The tile stays on the map but holds nothing that counts any more, which must lower the count
    // just as removing the tile does.
    put(around(-2, -2), {kUncountedType});
    tick();
    EXPECT_EQ(nearest().nearestPosition, around(0, 3));
    EXPECT_EQ(nearest().itemCount, 2u);

    // Held here because the table drops its entry at the next tick, and the source must still be
    // there to show that it was stopped.
    const SoundSourcePtr source = ambienceSource(kFire);
    ASSERT_TRUE(source);
    removeTile(around(0, 3));
    tick();
    EXPECT_FALSE(tables().effectStates.contains(kFire));
    EXPECT_FALSE(source->isPlaying()) << "the last item went";
    EXPECT_TRUE(tables().activeSources.empty());
    EXPECT_EQ(playingAmbientLoops(), 0);
}

// A step rescans a tracked tile only when its distance crosses one of the
// tile's reaches: from at most the smallest to above it, or from at most the
// largest to above it, either way.
TEST(ItemAmbienceRescanTest, ATrackedTileIsRescannedOnlyWhenAStepCanChangeItsCounts)
{
    // Stands for the absence of a reach and not for a distance to compare with. The case that
    // moves from 1 to 1e12, beyond 4,294,967,295, would otherwise cross it and be rescanned.
    constexpr uint32_t kNone = UINT32_MAX;
    // The next double above each reach. The pair pins the boundary exactly: a distance equal to
    // the reach is inside, and the smallest step above it is outside.
    const double aboveMin = std::nextafter(3.0, 4.0);
    const double aboveMax = std::nextafter(5.0, 6.0);
    const struct
    {
        const char* name;
        bool hasAmbientItems;
        uint32_t minDistance;
        uint32_t maxDistance;
        double from;
        double to;
        bool rescan;
    } cases[] = {
        {"no ambient items", false, 3, 5, 2.0, 6.0, false},
        {"no reach", true, kNone, 0, 0.0, 1.0, false},
        {"no reach, up to the largest distance", true, kNone, kNone, 1.0, 1e12, false},
        {"both at the smallest reach", true, 3, 5, 3.0, 3.0, false},
        {"inside, to the smallest reach", true, 3, 5, 2.0, 3.0, false},
        {"the smallest reach, just above it", true, 3, 5, 3.0, aboveMin, true},
        {"just above the smallest reach, to it", true, 3, 5, aboveMin, 3.0, true},
        {"between the reaches", true, 3, 5, 4.0, 4.0, true},
        {"the largest reach, just above it", true, 3, 5, 5.0, aboveMax, true},
        {"both just above the largest reach", true, 3, 5, aboveMax, 6.0, false},
        {"from inside to beyond", true, 3, 5, 2.0, 6.0, true},
        {"from beyond to inside", true, 3, 5, 6.0, 2.0, true},
        {"one reach, to it", true, 3, 3, 2.5, 3.0, false},
        {"one reach, across it", true, 3, 3, 3.0, aboveMin, true},
        {"one reach, beyond it", true, 3, 3, aboveMin, 4.0, false},
    };
    // With a reach, the expected results follow one rule: rescan when the nearer distance is at
    // most the largest reach and the farther one is above the smallest. From 4 to 4 between
    // reaches 3 and 5 therefore rescans, since the two extremes cannot tell whether another reach
    // lies between them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundManager::TrackedAmbientTile tile{.counts = {},
                                                    .hasAmbientItems = c.hasAmbientItems,
                                                    .minDistance = c.minDistance,
                                                    .maxDistance = c.maxDistance};
        EXPECT_EQ(g_sounds.shouldRescanTrackedAmbientTile(tile, c.from, c.to), c.rescan);
    }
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
        // The player is put back without a report, so the rebuild has to be requested by hand.
        // Otherwise a case would start from wherever the one before it left the listener.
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
            // The same source object shows that the loop played on through the step and was not
            // started afresh; only its gain follows.
            EXPECT_EQ(ambienceSource(kFire), before);
            // The fire lies at (3, 0) from the start. The step to (0, -1) leaves it hypot(3, 1),
            // about 3.16, away for a gain near 0.60, and the step to (-1, 1) about 4.12 away for a
            // gain near 0.48.
            EXPECT_NEAR(before->getGain(),
                        1.0 - std::hypot(double(kPlayer.x + 3 - c.to.x), double(kPlayer.y - c.to.y)) / 8.0, 1e-6);
        } else if (c.rebuild) {
            EXPECT_EQ(tables().listener, kPlayer) << "until the tick";
            moveTo(around(0, 0, 3));
            EXPECT_EQ(tables().listener, kPlayer) << "moves wait for the rebuild";
            // Set without a report, after a reported move three floors away. The rebuild must
            // therefore take its position from the world at the tick and not from the last move it
            // was told of.
            m_world.player = c.to;
            tick();
            EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested());
            EXPECT_EQ(tables().listener, c.to);
            // Two of the rebuilds keep the fire within reach: it is 1 away from (2, 0) and about
            // 2.83 from (1, 2). The floor change and the teleport lose it, and the bound of 20
            // tiles singles out the teleport.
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
    // This relies on the off-map case being the last in the table, because it leaves no tracked
    // listener for a step to start from.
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
    // Called directly because moveTo would report the true old position. The new place is one tile
    // from the tracked listener and would pass as a step, but the reported start at (5, 0) does
    // not match it.
    g_sounds.onListenerPositionChanged(around(1, 0), around(5, 0));
    EXPECT_TRUE(g_sounds.isItemAmbienceRebuildRequested());
}

TEST_F(ItemAmbienceTest, TileChangesWaitForTheTickAndAreIgnoredWhileARebuildIsDueOrAudioIsOff)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}}}});
    tick();
    put(around(1, 0), {kFireType});
    addItem(around(1, 0), kFireType);
    // Floor 16 is outside the map, so this change must not join the pending tiles, although the
    // test world does store the tile.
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
    // The two items at (1, 0) and the new one at (2, 0), whose own change was never queued.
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
    // The item put at (3, 0) while audio was off was not queued either. The rebuild requested by
    // switching audio on finds it: 2 + 1 + 1.
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, 4u);
    EXPECT_EQ(playingAmbientLoops(), 1);
}

// Stopping everything, loading a sounds file, disabling audio, restarting the
// device and closing the engine reset the ambience; only the file asks for a
// rebuild afterwards.
TEST_F(ItemAmbienceTest, TheEnginesStopsResetTheAmbience)
{
    const std::vector<AmbienceEntry> catalogue = {{kFire, 8, {kFireType}, {{loops::kA, 1}}}};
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
        {"a device restart", [] { g_sounds.restartAudioDevice(""); }, false},
        // Last: it closes the engine.
        {"terminate", [] { g_sounds.terminate(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case may leave audio off and leaves the tables empty, so each round switches audio on
        // and rebuilds before it stops anything.
        g_sounds.setAudioEnabled(true);
        g_sounds.requestItemAmbienceRebuild();
        tick();
        const SoundSourcePtr source = ambienceSource(kFire);
        ASSERT_TRUE(source);
        ASSERT_TRUE(source->isPlaying());
        // Leaves a change waiting without a tick, so that the check on pendingTiles below has
        // something for the reset to clear.
        put(around(2, 0), {kFireType});
        c.stop();
        // This holds also when stopAllChannelsExcept spares the ambient channel: the item loops
        // play on that channel but are reset all the same.
        EXPECT_FALSE(source->isPlaying());
        EXPECT_FALSE(tables().tracking);
        EXPECT_TRUE(tables().trackedTiles.empty());
        EXPECT_TRUE(tables().pendingTiles.empty());
        EXPECT_TRUE(tables().activeSources.empty());
        EXPECT_EQ(g_sounds.isItemAmbienceRebuildRequested(), c.rebuild);
    }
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
    // Counts the queries of the coming tick alone, leaving out any made while the tiles were put.
    m_world.tileQueries = 0;
    tick();
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, 2u) << "another floor does not count";
    EXPECT_EQ(tables().effectStates.at(kFire).nearestPosition, around(3000, 0));
    // Two blocks on the player's floor hold a tile, so at most 2 × 32 × 32 = 2,048 tiles may be
    // asked for. The tile one floor away adds no block to the scan.
    EXPECT_LE(m_world.tileQueries, 2u * 32 * 32);
    const SoundSourcePtr source = ambienceSource(kFire);
    ASSERT_TRUE(source);
    // A distance of 3,000 out of 4,294,967,295 takes less than a millionth off the gain.
    EXPECT_NEAR(source->getGain(), 1.0f, 1e-5f);

    moveTo(around(1, 0));
    EXPECT_EQ(tables().listener, around(1, 0));
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, 2u);
    EXPECT_DOUBLE_EQ(tables().effectStates.at(kFire).nearestDistance, 2999.0);
    EXPECT_EQ(ambienceSource(kFire), source);
}

// The scan is cut to the map's blocks: items on either side of a block's
// edge, in every direction, count alike.
TEST_F(ItemAmbienceTest, TheScanReachesAcrossTheEdgesOfTheMapsBlocks)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}}}});
    // The player stands three tiles short of a block's corner.
    const SoundPosition corner{1023, 1023, kPlayer.z};
    m_world.player = SoundPosition{corner.x - 3, corner.y - 3, corner.z};
    // The offsets are from the corner, while the player stands at (-3, -3) from it. So (5, -3) and
    // (-11, -3) are exactly 8 away, on the edge of the reach, and the others are nearer.
    const int offsets[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {-4, 0}, {0, -4}, {3, 1}, {1, 3}, {5, -3}, {-11, -3}};
    for (const auto& [dx, dy] : offsets)
        put({corner.x + dx, corner.y + dy, corner.z}, {kFireType});
    // Beyond the reach, in a block of their own.
    put({corner.x + 5, corner.y + 5, corner.z}, {kFireType});
    // Nine tiles from the player in a straight line, just past the reach of 8. The tile before it
    // is hypot(8, 8), about 11.3, away.
    put({corner.x - 3, corner.y - 12, corner.z}, {kFireType});
    g_sounds.requestItemAmbienceRebuild();
    tick();
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, std::size(offsets));
    EXPECT_EQ(tables().trackedTiles.size(), std::size(offsets));

    // Steps across the corner bring the tiles of the far blocks in and out.
    for (const int back : {2, 1, 0})
        moveTo({corner.x - back, corner.y - back, corner.z});
    // The three diagonal moves are about 1.41 tiles each, below the limit of a tile and a half, so
    // all of them are applied as steps.
    EXPECT_FALSE(g_sounds.isItemAmbienceRebuildRequested());
    EXPECT_EQ(tables().listener, corner);
    // From the corner, (-11, -3) is about 11.4 away and drops out, while (5, 5) is about 7.07 away
    // and comes in. One for one, the count stays at 10.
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
    // Putting the player back in the world tells the engine nothing, so the rebuild has to be
    // requested here.
    g_sounds.requestItemAmbienceRebuild();
    tick();
    ASSERT_EQ(playingAmbientLoops(), 1);
    m_world.player.reset();
    // Gives the tick a tile change to deal with while the player is gone; it must neither keep the
    // loop playing nor start another.
    addItem(around(1, 0), kFireType);
    tick();
    EXPECT_EQ(playingAmbientLoops(), 0);
    EXPECT_TRUE(tables().activeSources.empty());
}
