// The sounds the server announces, played by the engine on the loopback
// device: the judgement by the player's settings, the one-second cooldown,
// the choice of the audio file, the gain and the direction by where the sound
// happens around the player, and the channels they play on.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "sound/protocol_sound_test_support.h"

namespace {

using namespace soundtest;
namespace ids = soundtest::sound_ids;

constexpr uint8_t kOwn = 1;
constexpr uint8_t kCreature = 3;
constexpr uint8_t kUnknownKind = 4;

// For a case that does not play, gain and pan are never compared; the loop moves on once no source
// was started.
struct DistanceCase
{
    SoundPosition position;
    bool plays;
    float gain;
    float pan;
};

} // namespace

// The creature volume at 50 gives a base gain of 0.5: the gain falls by an
// eighth of it per tile, the direction turns to the side the sound is on, and
// floors do not count.
TEST_F(ProtocolSoundTest, TheGainAndTheDirectionFollowTheDistanceFromThePlayer)
{
    setting("battleSoundCreature", "50");
    // At (-4, 3) the distance is 5, so the gain is 0.5 * (1 - 5/8) = 0.1875, while the pan comes
    // from dx alone: -4/8 = -0.5. At exactly 8 tiles the formula would give 0, yet the sound still
    // starts with a gain of 0.001. At (8, 1) the distance is about 8.06, past the reach, and
    // nothing starts.
    const DistanceCase cases[] = {
        {around(0, 0), true, 0.5f, 0.0f},   {around(4, 0), true, 0.25f, 0.5f},    {around(-4, 3), true, 0.1875f, -0.5f},
        {around(8, 0), true, 0.001f, 1.0f}, {around(-8, 0), true, 0.001f, -1.0f}, {around(0, 0, -2), true, 0.5f, 0.0f},
        {around(9, 0), false, 0.0f, 0.0f},  {around(8, 1), false, 0.0f, 0.0f},
    };
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x - kPlayer.x << "," << c.position.y - kPlayer.y << ","
                                        << int(c.position.z) - kPlayer.z);
        // All cases announce the same id, so without a full second between them the cooldown would
        // refuse every case after a started one.
        later(1000);
        const SoundSourcePtr source = announce(kCreature, ids::kCreatureAttack, c.position);
        ASSERT_EQ(source != nullptr, c.plays);
        if (!source)
            continue;
        EXPECT_EQ(source->getName(), playedPath(audio_ids::kAttack));
        EXPECT_EQ(source->getChannel(), SoundManager::kProtocolMainChannel);
        EXPECT_NEAR(source->getGain(), c.gain, 1e-6f);
        EXPECT_TRUE(source->isRelative());
        // The source is relative to the listener, so its position is a pure direction of length
        // one. A pan of 0.5 gives z = -sqrt(1 - 0.25), about -0.866; a pan of 1 gives z = 0,
        // straight to the side. The distance shows in the gain and not in this vector.
        const std::vector<float> position = openAlPosition(*source);
        EXPECT_NEAR(position[0], c.pan, 1e-6f);
        EXPECT_NEAR(position[1], 0.0f, 1e-6f);
        EXPECT_NEAR(position[2], -std::sqrt(1.0f - c.pan * c.pan), 1e-6f) << "one unit from the listener";
    }
}

// What the listener hears: a sound on the player's row between the player
// and the full reach is heard on its side, not in the middle.
TEST_F(ProtocolSoundTest, ASoundEastOfThePlayerIsHeardOnTheRight)
{
    // The level is measured right after each announcement with no engine tick between, so the test
    // first makes sure that the file is in the cache.
    g_sounds.preload(playedPath(audio_ids::kAttack));
    ASSERT_EQ(g_sounds.getCachedBufferCount(), 1u);
    // For a sound to the east the ratio is a lower bound, for one to the west an upper bound: -4
    // mirrors 4 with 1/1.5. The value for 0 is not read, as that case compares with 1 within 0.02.
    struct
    {
        int dx;
        float rightOverLeft;
    } cases[] = {{0, 1.0f}, {4, 1.5f}, {8, 4.0f}, {-4, 1.0f / 1.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        later(1000);
        const SoundSourcePtr source = announce(kCreature, ids::kCreatureAttack, around(c.dx, 0));
        ASSERT_TRUE(source);
        const auto [left, right] = renderStereo(LoopbackDevice::kRate / 10);
        // Stopped before the next case, so that its tone does not mix into the next measurement.
        source->stop();
        // Total silence would make the ratio below 0/0, so it ends the test here with a clear
        // failure.
        ASSERT_GT(left + right, 0.0f);
        if (c.dx == 0)
            EXPECT_NEAR(right / left, 1.0f, 0.02f);
        else if (c.dx > 0)
            EXPECT_GT(right / left, c.rightOverLeft);
        else
            EXPECT_LT(right / left, c.rightOverLeft);
    }
}

TEST_F(ProtocolSoundTest, ARepeatWithinASecondIsSkippedAndMainAndSecondaryShareTheCooldown)
{
    ASSERT_TRUE(announce(kCreature, ids::kCreatureAttack, kPlayer));
    // Tries both sides of the limit. The refused attempt at 999 ms must not renew the stamp, or
    // the one a millisecond later would be refused as well.
    later(999);
    EXPECT_FALSE(announce(kCreature, ids::kCreatureAttack, kPlayer)) << "999 ms after";
    EXPECT_TRUE(announce(kCreature, ids::kFood, kPlayer)) << "another id has a cooldown of its own";
    later(1);
    EXPECT_TRUE(announce(kCreature, ids::kCreatureAttack, kPlayer)) << "1000 ms after";

    later(1000);
    // The shared cooldown is tried in both directions: main first blocks the secondary 10 ms
    // later, then, 1010 ms after that main sound, the secondary starts and blocks main.
    const SoundSourcePtr main = announce(kCreature, ids::kSpell, kPlayer);
    later(10);
    const SoundSourcePtr secondary = announce(kCreature, ids::kSpell, kPlayer, true);
    EXPECT_TRUE(main);
    EXPECT_FALSE(secondary);
    later(1000);
    const SoundSourcePtr secondaryFirst = announce(kCreature, ids::kSpell, kPlayer, true);
    later(10);
    EXPECT_FALSE(announce(kCreature, ids::kSpell, kPlayer));
    ASSERT_TRUE(secondaryFirst);
    EXPECT_EQ(secondaryFirst->getChannel(), SoundManager::kProtocolSecondaryChannel);
}

// A sound that did not start leaves no cooldown behind; stamps older than
// ten seconds are purged.
TEST_F(ProtocolSoundTest, OnlyAStartedSoundStampsItsCooldown)
{
    // Only the secondary channel is disabled, so the same sound can still start on the main one
    // further down.
    g_sounds.getChannel(SoundManager::kProtocolSecondaryChannel)->disable();
    EXPECT_FALSE(announce(kCreature, ids::kSpell, kPlayer, true)) << "its channel is disabled";
    EXPECT_FALSE(announce(kCreature, ids::kSpell, around(9, 0))) << "out of reach";
    EXPECT_EQ(g_sounds.getProtocolCooldownCount(), 0u);
    // Starts although the same id was refused twice at this very clock time, which shows that
    // neither refusal left a stamp.
    EXPECT_TRUE(announce(kCreature, ids::kSpell, kPlayer));
    EXPECT_TRUE(announce(kCreature, ids::kFood, kPlayer));
    EXPECT_EQ(g_sounds.getProtocolCooldownCount(), 2u);

    // One millisecond past the ten seconds for both stamps. The single stamp counted afterwards
    // belongs to the sound just announced.
    later(10001);
    EXPECT_TRUE(announce(kCreature, ids::kCreatureAttack, kPlayer));
    EXPECT_EQ(g_sounds.getProtocolCooldownCount(), 1u) << "the old stamps went with the purge";
}

TEST_F(ProtocolSoundTest, TheGoverningVolumeScalesOrMutesTheSound)
{
    // An empty gain means that no source may start at all, which differs from a source with gain
    // 0. A volume of 1 or less starts nothing, 2 gives 0.02, and 150 is capped at 1.0.
    const struct
    {
        const char* key;
        const char* text;
        uint8_t kind;
        uint16_t soundId;
        std::optional<float> gain;
    } cases[] = {
        {"battleSoundCreature", "1", kCreature, ids::kCreatureAttack, std::nullopt},
        {"battleSoundCreature", "-5", kCreature, ids::kCreatureAttack, std::nullopt},
        {"battleSoundCreature", "2", kCreature, ids::kCreatureAttack, 0.02f},
        {"battleSoundCreature", "150", kCreature, ids::kCreatureAttack, 1.0f},
        // The food of a creature is an item sound: the creature volume does not reach it.
        {"battleSoundCreature", "1", kCreature, ids::kFood, 1.0f},
        {"soundItems", "30", kCreature, ids::kFood, 0.3f},
        {"battleSoundOwnBattle", "40", kOwn, ids::kSpell, 0.4f},
        // No volume governs a battle sound of this kind.
        {"battleSoundOwnBattle", "1", kUnknownKind, ids::kSpell, 1.0f},
        {"battleSoundCreature", "1", kUnknownKind, ids::kSpell, 1.0f},
        // Unknown to the catalogue: judged as type 0, but without a file.
        {"battleSoundOwnBattle", "100", kOwn, 999, std::nullopt},
        {"battleSoundOwnBattle", "100", kOwn, ids::kWithoutFile, std::nullopt},
        {"battleSoundOwnBattle", "100", kOwn, ids::kUnnamedFile, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.text << " kind " << int(c.kind) << " id " << c.soundId);
        setting(c.key, c.text);
        // Ids repeat from case to case, so each needs its cooldown to have run out; otherwise a
        // missing source could come from the cooldown and not from the volume.
        later(1000);
        const SoundSourcePtr source = announce(c.kind, c.soundId, kPlayer);
        // Also guards the check below: once this holds, a source exists only where the case has a
        // gain to dereference.
        ASSERT_EQ(source != nullptr, c.gain.has_value());
        if (source) {
            EXPECT_NEAR(source->getGain(), *c.gain, 1e-6f);
        }
        // Back to full, so that each case changes one setting only. The cases whose key does not
        // govern the sound expect 1.0 and would fail if a lowered volume were left behind.
        setting(c.key, "100");
    }
}

TEST_F(ProtocolSoundTest, ASwitchMutesItsGroupOnly)
{
    setting("battleSoundCreatureSubChannelsNoises", "false");
    EXPECT_FALSE(announce(kCreature, ids::kCreatureNoise, kPlayer));
    EXPECT_TRUE(announce(kOwn, ids::kCreatureNoise, kPlayer)) << "the player's own noises have no switch";
    setting("battleSoundOwnBattleSubChannelsAttack", "false");
    later(1000);
    EXPECT_FALSE(announce(kOwn, ids::kSpell, kPlayer));
    EXPECT_TRUE(announce(kCreature, ids::kSpell, kPlayer));
    // The same judgement without starting anything. The cooldown has no part in it: the creature's
    // spell started a moment ago, and the answer for it is still yes.
    EXPECT_FALSE(g_sounds.shouldPlayProtocolSound(kOwn, ids::kSpell));
    EXPECT_TRUE(g_sounds.shouldPlayProtocolSound(kCreature, ids::kSpell));
}

TEST_F(ProtocolSoundTest, NothingPlaysWithoutAudioAPlayerOrAMapPosition)
{
    // Each condition is broken alone and then restored. All attempts use the same id with the
    // clock standing still, so a stamp left by any refusal would make the final announcement fail.
    m_world.player.reset();
    EXPECT_FALSE(announce(kCreature, ids::kSpell, kPlayer));
    // The sound itself stays on the map, since around counts from the constant kPlayer and not
    // from the moved player. Only the listener's x of 70000 is past the limit of ListenerWorld.
    m_world.player = SoundPosition{70000, 1000, 7};
    EXPECT_FALSE(announce(kCreature, ids::kSpell, around(0, 0))) << "the player is off the map";
    m_world.player = kPlayer;
    EXPECT_FALSE(announce(kCreature, ids::kSpell, SoundPosition{1000, 1000, 16})) << "the sound is off the map";
    g_sounds.setAudioEnabled(false);
    EXPECT_FALSE(g_sounds.shouldPlayProtocolSound(kCreature, ids::kSpell));
    EXPECT_FALSE(announce(kCreature, ids::kSpell, kPlayer));
    g_sounds.setAudioEnabled(true);
    EXPECT_EQ(g_sounds.getProtocolCooldownCount(), 0u);
    EXPECT_TRUE(g_sounds.getProtocolDebugEvents().empty());
    EXPECT_TRUE(announce(kCreature, ids::kSpell, kPlayer));
}

// The existing channel rule holds for protocol sounds: a channel at gain 0
// plays them silent rather than at the default gain.
TEST_F(ProtocolSoundTest, AChannelAtGainZeroPlaysItsProtocolSoundsSilent)
{
    g_sounds.preload(playedPath(audio_ids::kAttack));
    g_sounds.getChannel(SoundManager::kProtocolMainChannel)->setGain(0.0f);
    // A silent sound still counts as started, unlike one muted by its volume setting, which gives
    // no source.
    const SoundSourcePtr silent = announce(kCreature, ids::kCreatureAttack, kPlayer);
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->getGain(), 0.0f);
    const auto [left, right] = renderStereo(LoopbackDevice::kRate / 10);
    EXPECT_EQ(left + right, 0.0f);

    g_sounds.getChannel(SoundManager::kProtocolSecondaryChannel)->setGain(0.5f);
    // Another id is needed here, because the clock has not moved and the two channels share the
    // cooldown of an id.
    const SoundSourcePtr half = announce(kCreature, ids::kFood, kPlayer, true);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->getGain(), 0.5f, 1e-6f);
}

TEST_F(ProtocolSoundTest, ARandomListIsChosenFromEvenlyAndASingleFileIsNotAmongIt)
{
    // A fixed seed makes the counts the same on every run with the same random library, so the
    // statistical check below does not fail now and then by chance.
    g_sounds.seedRandomEngine(20261219);
    constexpr int kDraws = 3000;
    std::array<int, 3> counts{};
    for (int i = 0; i < kDraws; ++i) {
        // Asks for the choice alone, without starting a sound, so thousands of draws meet no
        // cooldown.
        const std::optional<uint32_t> chosen = g_sounds.chooseProtocolAudioFileId(ids::kRandom);
        ASSERT_TRUE(chosen);
        // Both bounds are asserted before the id is turned into an index. The single file's id 4
        // would otherwise wrap around in the unsigned subtraction and write outside counts.
        ASSERT_GE(*chosen, audio_ids::kFirstRandom);
        ASSERT_LT(*chosen, audio_ids::kFirstRandom + 3) << "the single file is never chosen";
        ++counts[*chosen - audio_ids::kFirstRandom];
    }
    // Chi-square with two degrees of freedom; 13.8 is exceeded by chance once
    // in a thousand fair runs.
    const double expected = kDraws / 3.0;
    // With 1000 expected for each file, counts of 1050, 1000 and 950 add 2.5 + 0 + 2.5 = 5, well
    // under the limit. Counts of 1100, 1000 and 900 give 20 and fail.
    double chiSquare = 0;
    for (const int count : counts)
        chiSquare += (count - expected) * (count - expected) / expected;
    EXPECT_LT(chiSquare, 13.8) << counts[0] << " " << counts[1] << " " << counts[2];

    EXPECT_EQ(g_sounds.chooseProtocolAudioFileId(ids::kSpell), audio_ids::kSpell);
    EXPECT_EQ(g_sounds.chooseProtocolAudioFileId(ids::kWithoutFile), std::nullopt);
    EXPECT_EQ(g_sounds.chooseProtocolAudioFileId(999), std::nullopt);

    const SoundSourcePtr source = announce(kCreature, ids::kRandom, kPlayer);
    ASSERT_TRUE(source);
    EXPECT_NE(source->getName(), playedPath(audio_ids::kSingle));
}

TEST_F(ProtocolSoundTest, InterfaceSoundsPlayByAudioFileOrByTheirEffectsFirstFile)
{
    // The number may be an audio file id (1 to 12 in this catalogue) or a sound effect id (from
    // 100 on). The ranges do not overlap here, so the test does not show which one would win.
    const std::pair<int, std::optional<uint32_t>> cases[] = {
        {int(audio_ids::kFood), audio_ids::kFood},
        {ids::kUiList, audio_ids::kUiFirst},
        {ids::kUiSingle, audio_ids::kUiSingle},
        {ids::kWithoutFile, std::nullopt},
        {999, std::nullopt},
        {0, std::nullopt},
        {-3, std::nullopt},
    };
    for (const auto& [id, audio] : cases) {
        SCOPED_TRACE(id);
        // Played twice with the clock standing still, so a cooldown would show in the second
        // round. The list has to give its first file both times, where protocol sounds draw from a
        // list at random.
        for (int repeat = 0; repeat < 2; ++repeat) {
            const size_t before = g_sounds.getSources().size();
            g_sounds.playUiSoundById(id);
            ASSERT_EQ(g_sounds.getSources().size(), before + (audio ? 1 : 0)) << "no cooldown for interface sounds";
            if (!audio)
                continue;
            const SoundSourcePtr& source = g_sounds.getSources().back();
            EXPECT_EQ(source->getName(), playedPath(*audio));
            EXPECT_EQ(source->getChannel(), SoundManager::kUiChannel);
            EXPECT_EQ(source->getGain(), 1.0f);
        }
    }
    EXPECT_TRUE(g_sounds.getProtocolDebugEvents().empty());
}

TEST_F(ProtocolSoundTest, TheEventLogKeepsTheNewest32)
{
    // Forty different ids avoid the cooldown. At 50 ms apart the first is only 1950 ms old at the
    // end, below the 2500 ms an event lives, so the first eight go because of the limit of 32 and
    // not because of their age.
    for (uint16_t i = 0; i < ids::kEventCount; ++i) {
        later(50);
        ASSERT_TRUE(announce(kCreature, uint16_t(ids::kFirstEvent + i), around(3, 4), i % 2 == 1));
    }
    const auto& events = g_sounds.getProtocolDebugEvents();
    ASSERT_EQ(events.size(), 32u);
    EXPECT_EQ(events.front().soundEffectId, ids::kFirstEvent + 8);
    // The last round has i = 39, which is odd and therefore secondary; the one before it went to
    // the main channel. An offset of (3, 4) is 5 tiles away, so at full volume the gain is 1 - 5/8
    // = 0.375.
    const SoundDebugEventState& last = events.back();
    EXPECT_EQ(last.soundEffectId, ids::kFirstEvent + 39);
    EXPECT_EQ(last.audioFileId, audio_ids::kEvent);
    EXPECT_EQ(last.soundSource, kCreature);
    EXPECT_EQ(last.channelId, SoundManager::kProtocolSecondaryChannel);
    EXPECT_TRUE(last.secondary);
    EXPECT_FALSE(events[events.size() - 2].secondary);
    EXPECT_EQ(events[events.size() - 2].channelId, SoundManager::kProtocolMainChannel);
    EXPECT_FLOAT_EQ(last.distance, 5.0f);
    EXPECT_FLOAT_EQ(last.gain, 0.375f);
    EXPECT_EQ(last.timestamp, uint64_t(g_clock.millis()));
    EXPECT_EQ(last.ageMs, 0u);
    const SoundPosition where = around(3, 4);
    EXPECT_EQ(last.position, (SoundDebugMapPosition{where.x, where.y, where.z}));
    EXPECT_EQ(last.fileName, audioName(audio_ids::kEvent));

    // Stopping everything also empties the event log and the cooldowns, so the same ids could
    // start again at once.
    g_sounds.stopAll();
    EXPECT_TRUE(g_sounds.getProtocolDebugEvents().empty());
    EXPECT_EQ(g_sounds.getProtocolCooldownCount(), 0u);
}

TEST_F(ProtocolSoundTest, AnEventLivesFor2500Milliseconds)
{
    // Writes to the log directly, without playing a sound, so neither settings nor cooldowns
    // matter. The gain passed is negative on purpose, for the check of the lower limit below.
    auto record = [](uint16_t id) { g_sounds.recordProtocolDebugEvent(kOwn, id, 1, kPlayer, 3, -0.5f, 0.0f, false); };
    record(1);
    later(1);
    record(2);
    // When event 3 is recorded, event 1 is 2501 ms old and event 2 exactly 2500 ms, so the limit
    // itself still counts as alive.
    later(2500);
    record(3);
    std::vector<uint16_t> kept;
    for (const auto& event : g_sounds.getProtocolDebugEvents())
        kept.push_back(event.soundEffectId);
    EXPECT_EQ(kept, (std::vector<uint16_t>{2, 3})) << "2501 ms old went, 2500 ms old stayed";
    EXPECT_EQ(g_sounds.getProtocolDebugEvents().back().gain, 0.0f) << "never below 0";

    // The clock has not moved since event 3, so nothing can expire here: a size of 2 means that
    // floor 16 was turned away, not that it replaced an older event.
    g_sounds.recordProtocolDebugEvent(kOwn, 4, 1, SoundPosition{1000, 1000, 16}, 3, 1.0f, 0.0f, false);
    EXPECT_EQ(g_sounds.getProtocolDebugEvents().size(), 2u) << "off the map: not recorded";
}

TEST_F(ProtocolSoundTest, DebugModeLogsSixLinesForEachSoundThatPlays)
{
    setting("battleSoundCreature", "80");
    // Keeps the warnings only, so that log entries of other levels do not disturb the exact
    // comparison of lines.
    auto warnings = [](const testsupport::LogWatch& watch) {
        std::vector<std::string> lines;
        for (const LogMessage& entry : watch.entries()) {
            if (entry.level == Fw::LogWarning)
                lines.push_back(entry.message);
        }
        return lines;
    };
    {
        testsupport::LogWatch watch;
        ASSERT_TRUE(announce(kCreature, ids::kCreatureAttack, around(3, 4)));
        EXPECT_TRUE(warnings(watch).empty()) << "debug mode is off";
    }
    // Left on at the end of the test; the fixture's TearDown switches it off again if it is still
    // on.
    g_sounds.toggleDebugMode();
    later(1000);
    // Begins after the toggle and the clock step, so that only the two announcements below can add
    // lines.
    testsupport::LogWatch watch;
    ASSERT_TRUE(announce(kCreature, ids::kCreatureAttack, around(3, 4, 1), true));
    // Refused by the cooldown: the same id has just started on the secondary channel. Its lines
    // would otherwise follow the six expected ones and break the comparison.
    EXPECT_FALSE(announce(kCreature, ids::kCreatureAttack, around(3, 4))) << "refused sounds log nothing";
    // The gain is 0.8 * (1 - 5/8) = 0.3. The sound is one floor away, which shows in its position
    // but leaves the distance at 5. The channel is the secondary one, as announced.
    EXPECT_EQ(warnings(watch), (std::vector<std::string>{
                                   "============================",
                                   "=== Debug Sound Playback ===",
                                   "============================",
                                   "soundSource=3, soundEffectId=100, audioFileId=1, channelId=12",
                                   "soundPos=(1003, 1004, 8), playerPos=(1000, 1000, 7)",
                                   "distance=5, gain=0.3",
                               }));
}
