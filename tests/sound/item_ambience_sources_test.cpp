// Item ambience on the loopback device, its playing side: the looping sound
// chosen for the count, its gain and side by the nearest counting tile, the
// ambient channel, the rows of the debug snapshot, and what the device renders.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound/item_ambience_test_support.h"

using namespace soundtest;
using namespace soundtest::ambience;
namespace loops = soundtest::loop_ids;

// The largest threshold not above the count wins, the later of equal ones,
// compared unsigned and in list order.
TEST_F(ItemAmbienceTest, TheLoopingSoundIsTheOneOfTheLargestThresholdReached)
{
    using Loops = std::vector<ClientItemAmbientEffect>;
    // With thresholds 5 and 1, in that order, a count of 7 reaches both and takes the 5, while a
    // count of 3 reaches only the 1. A threshold of 0 is reached even by a count of 0, so an empty
    // count is no special case.
    const struct
    {
        Loops loops;
        uint32_t count;
        // 0 means that no file is chosen, because the list is empty or the count is below every
        // threshold.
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
        // The ambience is handed straight to the function, so the choice is tested apart from
        // tiles and ticks.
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
    // Holding the first source here keeps the object alive after the manager changes to another,
    // so it can still be asked whether it plays.
    SoundSourcePtr first;
    // The items stand 1, 2, 3 and 4 tiles away. The count goes from 1 to 4 and stays below the
    // second threshold of 5, while the nearest item stays at distance 1.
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
    // The fifth item is also one tile away, so the count alone causes the switch, and the new
    // source starts at 1 - 1/8 = 0.875.
    put(around(0, -1), {kFireType});
    tick();
    const SoundSourcePtr second = ambienceSource(kFire);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getName(), loopPath(loops::kB));
    EXPECT_FALSE(first->isPlaying()) << "the old source stopped";
    EXPECT_NEAR(second->getGain(), 1.0f - 1.0f / 8.0f, 1e-6f);
    // Exactly one loop plays: the old file must not go on under the new one.
    EXPECT_EQ(playingAmbientLoops(), 1);

    // Back to four items. The switch down happens at the same threshold as the switch up, with no
    // margin between them.
    removeTile(around(1, 0));
    tick();
    ASSERT_TRUE(ambienceSource(kFire));
    EXPECT_EQ(ambienceSource(kFire)->getName(), loopPath(loops::kA));
    EXPECT_FALSE(second->isPlaying());
    EXPECT_EQ(playingAmbientLoops(), 1);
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
    // Both nearest tiles are 2 away, but the reaches differ: 1 - 2/8 = 0.75 for fire and 1 - 2/4 =
    // 0.5 for water.
    EXPECT_NEAR(fireGain, 0.75f, 1e-6f);
    EXPECT_NEAR(waterGain, 0.5f, 1e-6f);

    const SoundChannelPtr channel = g_sounds.getChannel(kAmbientChannel);
    channel->setGain(0.5f);
    // A second item on the same tile raises the count and leaves the distance alone, so any change
    // of gain comes from the channel. Only a fire tile is edited, yet the water must follow as
    // well, from 0.5 to 0.25.
    addItem(around(2, 0), kFireType);
    tick();
    EXPECT_NEAR(ambienceSource(kFire)->getGain(), fireGain * 0.5f, 1e-6f);
    EXPECT_NEAR(ambienceSource(kWater)->getGain(), waterGain * 0.5f, 1e-6f);

    channel->disable();
    addItem(around(2, 0), kFireType);
    tick();
    // A disabled channel drops the sources altogether, while a gain of zero keeps them playing in
    // silence.
    EXPECT_TRUE(tables().activeSources.empty());
    EXPECT_EQ(playingAmbientLoops(), 0);
    // One item from the start and two added since. Counting on while disabled is what lets the
    // ambience come back with the right file.
    EXPECT_EQ(tables().effectStates.at(kFire).itemCount, 3u) << "the counts go on";

    channel->enable();
    // Only a water tile is edited after the channel is enabled, but the fire has to sound again
    // too.
    addItem(around(0, 2), kWaterType);
    tick();
    EXPECT_EQ(playingAmbientLoops(), 2);
}

// A muted channel plays its ambience muted, not at the default gain.
TEST_F(ItemAmbienceTest, AnAmbientChannelAtGainZeroPlaysTheAmbienceSilent)
{
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}}}});
    g_sounds.getChannel(kAmbientChannel)->setGain(0.0f);
    // An item under the player has distance 0 and a full share of 1, so the zero below can only
    // come from the channel.
    put(kPlayer, {kFireType});
    tick();
    const SoundSourcePtr source = ambienceSource(kFire);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->getGain(), 0.0f);
    EXPECT_EQ(openAlGain(*source), 0.0f);
    // The level has to be exactly zero over the length of a whole loop, so no part of the file is
    // heard.
    EXPECT_EQ(renderLevel(kLoopFrames), 0.0f);
}

// gain = channel gain × max(1 − d / reach, 0.1); the side is ±1 only a full
// reach east or west on the listener's row.
TEST_F(ItemAmbienceTest, TheGainAndTheSideFollowTheNearestCountingTile)
{
    load({{kFire, 10, {kFireType}, {{loops::kA, 1}}}});
    // At (6, 8) the distance is exactly 10, which is still in reach: 1 - 10/10 = 0 is raised to
    // the floor of 0.1. At (3, 4) the distance is 5 and the share 0.5. Neither lies a full reach
    // to one side, so both have side 0.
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
        // The second round shows that the floor is scaled as well: at the edge of the reach the
        // gain is 0.5 × 0.1 = 0.05, not 0.1.
        g_sounds.getChannel(kAmbientChannel)->setGain(channelGain);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "gain " << channelGain << " at " << c.dx << "," << c.dy);
            put(around(c.dx, c.dy), {kFireType});
            tick();
            const SoundSourcePtr source = ambienceSource(kFire);
            ASSERT_TRUE(source);
            EXPECT_NEAR(source->getGain(), channelGain * c.share, 1e-6);
            // The second coordinate is 0 in every case, so a tile to the north or south is heard
            // only through its distance.
            EXPECT_EQ(source->getPosition(), PointF(float(c.side), 0));
            // The tile has to go before the next case, or it could be the nearest one there. The
            // missing source after the tick shows that each case starts afresh.
            removeTile(around(c.dx, c.dy));
            tick();
            ASSERT_FALSE(ambienceSource(kFire));
        }
    }
}

TEST_F(ItemAmbienceTest, AnAmbienceWithoutAUsableLoopingSoundHasNoSource)
{
    // Each type counts for one ambience only, so one tile holding all four gives each a count of
    // 1. That reaches every threshold but the 2 of ambience 3.
    load({
        {1, 8, {1001}, {{loops::kEmptyName, 1}}},
        {2, 8, {1002}, {{loops::kUnnamed, 1}}},
        {3, 8, {1003}, {{loops::kA, 2}}},
        {4, 8, {1004}, {{loops::kB, 1}}},
    });
    put(around(1, 0), {1001, 1002, 1003, 1004});
    tick();
    // All four are counted and have a state, whether or not they can sound. Only ambience 4 gets
    // as far as a source.
    EXPECT_EQ(tables().effectStates.size(), 4u);
    EXPECT_EQ(tables().activeSources.size(), 1u);
    ASSERT_TRUE(ambienceSource(4));
    EXPECT_TRUE(tables().effectStates.at(4).active);
    // Its count reaches the threshold, so a chosen entry alone does not make an ambience active:
    // the sound must also have a file to play.
    EXPECT_FALSE(tables().effectStates.at(1).active);
    EXPECT_EQ(playingAmbientLoops(), 1);
}

TEST_F(ItemAmbienceTest, TheSnapshotListsTheSoundingAmbiencesNearestFirst)
{
    load({
        {kFire, 8, {kFireType, kEmberType}, {{loops::kA, 1}, {loops::kB, 3}}},
        {kWater, 5, {kWaterType}, {{loops::kC, 1}}},
        {kTorch, 8, {kTorchType}, {{loops::kEmptyName, 1}}},
    });
    // The order on the tile matters. The ember lies before the fire and both count for the fire
    // ambience, so the ember is the item its row names.
    put(around(2, 0), {kUncountedType, kWaterType, kEmberType, kFireType});
    put(around(0, 3), {kWaterType});
    // These two bring the fire's count to 1 + 1 + 2 = 4, past the threshold of 3, so its row shows
    // the second file. The nearest tile is still the one at distance 2.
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
    // The torch is listed although nothing plays for it: the item rows follow the counts, and the
    // source rows below follow what plays.
    EXPECT_EQ(snapshot.items, expected);

    int itemAmbient = 0;
    for (const SoundDebugSourceState& row : snapshot.sources) {
        EXPECT_EQ(row.kind, "item-ambient");
        EXPECT_EQ(row.channelName, "Ambient");
        EXPECT_TRUE(row.looping);
        ++itemAmbient;
    }
    EXPECT_EQ(itemAmbient, 2) << "the torch has no file to play";
    // A channel's row stands one place before its id, as the rows are indexed from 0.
    EXPECT_EQ(snapshot.channels[kAmbientChannel - 1].activeSources, 2);
}

// The looping source plays on across the ticks that adjust it, without a
// gap at its loop point, and goes quiet when its last item goes.
TEST_F(ItemAmbienceTest, ALoopingAmbienceRendersWithoutAGapAndStopsWithItsLastItem)
{
    // The second threshold is out of reach: the test starts with one item and adds three, at steps
    // 0, 2 and 4, so the count ends at 4 of 10.
    load({{kFire, 8, {kFireType}, {{loops::kA, 1}, {loops::kB, 10}}}});
    put(kPlayer, {kFireType});
    tick();
    const SoundSourcePtr source = ambienceSource(kFire);
    ASSERT_TRUE(source);
    // A two-hundredth of a second. A longer window could hide a short gap behind the sound on
    // either side of it.
    constexpr int kWindow = LoopbackDevice::kRate / 200;
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        // Half a loop and more per tick: the loop point passes inside the render.
        const std::vector<float> samples = render(kLoopFrames * 3 / 2);
        // The windows follow one another without overlap, and a rest shorter than a window is left
        // out. The player is never more than one tile from the first item, so the gain stays at
        // 0.875 or above, well clear of the limit.
        for (size_t from = 0; from + kWindow <= samples.size(); from += kWindow)
            ASSERT_GT(level(samples, from, kWindow), 0.1f) << "frames from " << from;
        if (step % 2 == 0)
            addItem(around(1, 0), kFireType);
        else
            moveTo(step == 1 ? around(0, 1) : kPlayer);
        tick();
        ASSERT_EQ(ambienceSource(kFire), source) << "the count stays below the second file";
    }
    // Emptying the map directly tells the sound manager nothing. The two calls after it name the
    // tiles that held items, so that the tick looks at them again.
    m_world.tiles.clear();
    removeTile(kPlayer);
    removeTile(around(1, 0));
    tick();
    EXPECT_FALSE(source->isPlaying());
    // One short window is rendered and thrown away, so that what the mixer may still put out right
    // after the stop is not measured as sound.
    render(kWindow);
    EXPECT_EQ(renderLevel(kLoopFrames), 0.0f);
}
