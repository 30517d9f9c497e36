// The engine's debug snapshot on the loopback device: the channel rows, the
// rows of the sources that play with their kinds and the activity they add,
// the order of the rows, the master volume setting and the protocol sounds of
// the last seconds.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sound/combined_sound_source.h"
#include "sound/protocol_sound_test_support.h"
#include "sound/stream_sound_source.h"

namespace {

using namespace soundtest;
namespace ids = soundtest::sound_ids;

constexpr uint8_t kCreature = 3;

class SoundDebugSnapshotTest : public ProtocolSoundTest
{
protected:
    // A source that plays until the test stops it: an OpenAL source that was
    // never started counts as playing.
    static SoundSourcePtr playing(const std::string& name, int channel, float gain)
    {
        auto source = std::make_shared<SoundSource>();
        source->setName(name);
        source->setChannel(uint8_t(channel));
        source->setGain(gain);
        g_sounds.addSource(source);
        // The snapshot leaves out sources that don't play, so a test that relies on a row should
        // fail here first if this stops being true.
        EXPECT_TRUE(source->isPlaying());
        return source;
    }

    // The rows begin with channel 1, hence the shift by one. An id without a row, such as 0 or 13,
    // makes at() throw instead of reading outside the list.
    static const SoundDebugChannelState& channelRow(const SoundDebugSnapshot& snapshot, int id)
    {
        return snapshot.channels.at(size_t(id - 1));
    }
};

TEST_F(SoundDebugSnapshotTest, TwelveChannelRowsTakeTheChannelsThatExist)
{
    const std::vector<std::string> names = {"Music", "Ambient", "Effect",   "Spells", "Item", "Event",
                                            "Own",   "Others",  "Creature", "UI",     "Bot",  "Secondary"};
    // This test has not touched a channel yet, and still each of the twelve rows has its name, a
    // gain of 1 and the enabled flag.
    SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    ASSERT_EQ(snapshot.channels.size(), 12u);
    for (int id = 1; id <= 12; ++id) {
        const SoundDebugChannelState& row = channelRow(snapshot, id);
        EXPECT_EQ(row.id, id);
        EXPECT_EQ(row.name, names[size_t(id - 1)]);
        EXPECT_EQ(row.gain, 1.0f) << id;
        EXPECT_TRUE(row.enabled) << id;
        EXPECT_EQ(row.activeSources, 0);
        EXPECT_EQ(row.activity, 0.0f);
    }

    g_sounds.getChannel(4)->setGain(0.25f);
    g_sounds.getChannel(7)->disable();
    // Channel 20 exists from here on, but the list stays at twelve rows.
    g_sounds.getChannel(20)->setGain(0.5f);
    snapshot = g_sounds.getDebugSnapshot();
    ASSERT_EQ(snapshot.channels.size(), 12u) << "a channel beyond 12 has no row";
    EXPECT_EQ(channelRow(snapshot, 4).gain, 0.25f);
    EXPECT_TRUE(channelRow(snapshot, 4).enabled);
    // Switching a channel off shows in its flag alone; the gain it reports stays at 1.
    EXPECT_EQ(channelRow(snapshot, 7).gain, 1.0f);
    EXPECT_FALSE(channelRow(snapshot, 7).enabled);
}

TEST_F(SoundDebugSnapshotTest, ChannelNamesOfEveryId)
{
    // Ids outside 1 to 12 share the name "Direct", negative ones included.
    const struct
    {
        int id;
        const char* name;
    } cases[] = {{1, "Music"},  {5, "Item"},    {10, "UI"},    {12, "Secondary"},
                 {0, "Direct"}, {-1, "Direct"}, {13, "Direct"}};
    for (const auto& c : cases)
        EXPECT_EQ(SoundManager::getDebugChannelName(c.id), c.name) << c.id;
}

TEST_F(SoundDebugSnapshotTest, ASourceRowShowsItsKindAndAddsToItsChannel)
{
    // Kind and channel name are chosen separately: channel 20 has the kind "channel" but the name
    // "Direct", because it has no name of its own, while channel 0 is "direct" in both. The last
    // three cases are about the gain: 1.5 is shown as it is but adds only 1 to the activity, and a
    // negative gain or NaN counts as 0 in both places.
    const struct
    {
        int channel;
        float gain;
        const char* kind;
        const char* channelName;
        float shownGain;
        float activity;
    } cases[] = {
        {1, 0.5f, "music", "Music", 0.5f, 0.5f},
        {2, 0.5f, "ambient", "Ambient", 0.5f, 0.5f},
        {3, 0.5f, "protocol-main", "Effect", 0.5f, 0.5f},
        {10, 0.5f, "ui", "UI", 0.5f, 0.5f},
        {12, 0.5f, "protocol-secondary", "Secondary", 0.5f, 0.5f},
        {0, 0.5f, "direct", "Direct", 0.5f, 0.5f},
        {7, 0.5f, "channel", "Own", 0.5f, 0.5f},
        {11, 0.5f, "channel", "Bot", 0.5f, 0.5f},
        {20, 0.5f, "channel", "Direct", 0.5f, 0.5f},
        {255, 0.5f, "channel", "Direct", 0.5f, 0.5f},
        {4, 1.5f, "channel", "Spells", 1.5f, 1.0f},
        {4, -0.2f, "channel", "Spells", 0.0f, 0.0f},
        {4, std::numeric_limits<float>::quiet_NaN(), "channel", "Spells", 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " gain " << c.gain);
        const SoundSourcePtr source = playing("/sounds/one.ogg", c.channel, c.gain);
        source->setPosition({3, -4});
        source->setLooping(true);
        const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
        ASSERT_EQ(snapshot.sources.size(), 1u);
        EXPECT_EQ(snapshot.totalSources, 1);
        const SoundDebugSourceState& row = snapshot.sources[0];
        EXPECT_EQ(row.name, "/sounds/one.ogg");
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.channelName, c.channelName);
        EXPECT_EQ(row.channelId, c.channel);
        EXPECT_EQ(row.gain, c.shownGain);
        EXPECT_EQ(row.position, PointF(3, -4));
        EXPECT_TRUE(row.looping);
        EXPECT_FALSE(row.relative);
        EXPECT_FALSE(row.streaming);
        EXPECT_FALSE(row.combined);
        // With a single source the master's activity is that source's own. This also holds for
        // channels 0, 20 and 255, which have no row to carry it.
        EXPECT_EQ(snapshot.masterActivity, c.activity);
        for (const SoundDebugChannelState& channel : snapshot.channels) {
            // True for no row at all when the channel is 0, 20 or 255; all twelve rows must then
            // stay at zero.
            const bool own = channel.id == c.channel;
            EXPECT_EQ(channel.activeSources, own ? 1 : 0) << channel.name;
            EXPECT_EQ(channel.activity, own ? c.activity : 0.0f) << channel.name;
        }
        // Stopped, it has no row and counts nowhere.
        source->play();
        // The stop needs the play before it: OpenAL ignores a stop on a source that was never
        // started, and such a source goes on counting as playing. It would then keep its row and
        // break the count of one in the next round.
        source->stop();
        ASSERT_FALSE(source->isPlaying());
        const SoundDebugSnapshot after = g_sounds.getDebugSnapshot();
        EXPECT_TRUE(after.sources.empty());
        EXPECT_EQ(after.totalSources, 0);
        EXPECT_EQ(after.masterActivity, 0.0f);
        EXPECT_EQ(channelRow(after, 4).activeSources, 0);
    }
}

// An announced sound between the player and the full reach is placed on its
// side between whole units; its row shows it where OpenAL has it.
TEST_F(SoundDebugSnapshotTest, AnAnnouncedSoundsRowShowsWhereItWasPlaced)
{
    // The offset is the distance in tiles divided by the full reach of 8: 4 gives 0.5, 1 gives
    // 0.125, and 8 gives 1. Rounding to whole units would lose the values in between.
    const struct
    {
        int dx;
        float x;
    } cases[] = {{4, 0.5f}, {-4, -0.5f}, {1, 0.125f}, {8, 1.0f}, {0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        later(1000);
        const SoundSourcePtr source = announce(kCreature, ids::kCreatureAttack, around(c.dx, 0));
        ASSERT_TRUE(source);
        const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
        ASSERT_EQ(snapshot.sources.size(), 1u);
        const SoundDebugSourceState& row = snapshot.sources[0];
        EXPECT_EQ(row.kind, "protocol-main");
        EXPECT_TRUE(row.relative);
        EXPECT_EQ(row.position, PointF(c.x, 0.0f));
        // Read from OpenAL itself, so the row is checked against the real placement as well as
        // against the expected number.
        const std::vector<float> placed = openAlPosition(*source);
        EXPECT_EQ(row.position, PointF(placed[0], placed[1]));
        // Ends the sound before the next round, which again expects exactly one row.
        source->stop();
    }
}

TEST_F(SoundDebugSnapshotTest, CombinedAndStreamedSourcesAreTold)
{
    auto combined = std::make_shared<CombinedSoundSource>();
    // The combined source counts as playing through this part, which was never started. An idle
    // stream is different: it doesn't count as playing, so it gets no row.
    combined->addSource(std::make_shared<SoundSource>());
    combined->setName("pair");
    combined->setChannel(1);
    g_sounds.addSource(combined);
    auto idle = std::make_shared<StreamSoundSource>();
    idle->setName("idle stream");
    g_sounds.addSource(idle);
    ASSERT_FALSE(idle->isPlaying());
    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    ASSERT_EQ(snapshot.sources.size(), 1u) << "a stream that does not play has no row";
    EXPECT_EQ(snapshot.sources[0].name, "pair");
    EXPECT_TRUE(snapshot.sources[0].combined);
    EXPECT_FALSE(snapshot.sources[0].streaming);
    EXPECT_EQ(snapshot.sources[0].kind, "music");
}

TEST_F(SoundDebugSnapshotTest, ActivityIsCappedPerChannelAndForTheMaster)
{
    std::vector<SoundSourcePtr> held;
    // Three sources of 0.5 add up to 1.5, which the row of channel 6 must cap at 1.
    for (const char* name : {"a", "b", "c"})
        held.push_back(playing(name, 6, 0.5f));
    held.push_back(playing("direct", 0, 0.25f));
    held.push_back(playing("unlisted", 40, 0.25f));
    held.push_back(nullptr);
    // An empty entry in the engine's own list must neither crash the snapshot nor be counted, so
    // the total is the five real sources.
    g_sounds.addSource(nullptr);
    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    EXPECT_EQ(snapshot.totalSources, 5) << "empty entries are skipped";
    EXPECT_EQ(channelRow(snapshot, 6).activeSources, 3);
    EXPECT_EQ(channelRow(snapshot, 6).activity, 1.0f);
    EXPECT_EQ(snapshot.masterActivity, 1.0f);
    // Low enough that no cap applies, which brings out the sums: 3 * 0.1 = 0.3 for channel 6 and 5
    // * 0.1 = 0.5 for the master. The master therefore adds up the sources themselves; the sum of
    // the rows would be only 0.3.
    for (const SoundSourcePtr& source : held) {
        if (source)
            source->setGain(0.1f);
    }
    const SoundDebugSnapshot quiet = g_sounds.getDebugSnapshot();
    EXPECT_FLOAT_EQ(channelRow(quiet, 6).activity, 0.3f);
    EXPECT_FLOAT_EQ(quiet.masterActivity, 0.5f) << "channel 0 and channels without a row count for the master";
}

TEST_F(SoundDebugSnapshotTest, SourcesComeLouderFirstThenByChannelThenByName)
{
    std::vector<SoundSourcePtr> held;
    // Added out of order, so neither the order of adding nor its reverse can pass. The five
    // sources of gain 0.5 are sorted by channel, 1 before 3 before 5, and the three on channel 5
    // by name. "quiet" comes last although it is on channel 1, because the gain is compared first.
    held.push_back(playing("b", 5, 0.5f));
    held.push_back(playing("z", 3, 0.5f));
    held.push_back(playing("ab", 5, 0.5f));
    held.push_back(playing("quiet", 1, 0.1f));
    held.push_back(playing("m", 1, 0.5f));
    held.push_back(playing("loud", 9, 0.9f));
    held.push_back(playing("a", 5, 0.5f));
    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    std::vector<std::string> order;
    for (const auto& row : snapshot.sources)
        order.push_back(row.name);
    EXPECT_EQ(order, (std::vector<std::string>{"loud", "m", "z", "a", "ab", "b", "quiet"}));
}

TEST_F(SoundDebugSnapshotTest, ItemRowsComeNearestFirstThenByLargerCount)
{
    // The count decides only between equal distances. Effects 1 and 3 are both at 2.0, so 3 with
    // four items goes first; effect 2 has just one item but is nearer and precedes both.
    std::vector<SoundDebugItemState> items = {
        {.effectId = 1, .itemCount = 1, .distance = 2.0f, .position = {}, .fileName = {}},
        {.effectId = 2, .itemCount = 1, .distance = 1.0f, .position = {}, .fileName = {}},
        {.effectId = 3, .itemCount = 4, .distance = 2.0f, .position = {}, .fileName = {}},
        {.effectId = 4, .itemCount = 9, .distance = 0.5f, .position = {}, .fileName = {}},
    };
    // Called directly on rows made by hand, since no item ambience plays in this fixture that
    // could supply them.
    sortDebugItems(items);
    std::vector<uint32_t> order;
    for (const auto& row : items)
        order.push_back(row.effectId);
    EXPECT_EQ(order, (std::vector<uint32_t>{4, 2, 3, 1}));
    EXPECT_TRUE(g_sounds.getDebugSnapshot().items.empty()) << "no item ambience plays";
}

TEST_F(SoundDebugSnapshotTest, AnItemDistanceBeyondTheFloatRangeShowsAsZero)
{
    // Converting a double beyond the range of float, about 3.4e38, is undefined in C++, so such
    // values have to be caught before the conversion. Both signs and NaN give 0, while ordinary
    // distances such as 3.5 pass unchanged.
    const struct
    {
        double nearest;
        float shown;
    } cases[] = {
        {std::numeric_limits<double>::max(), 0.0f},       {1e300, 0.0f}, {-1e300, 0.0f},
        {std::numeric_limits<double>::quiet_NaN(), 0.0f}, {3.5, 3.5f},   {0.0, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(debugItemDistance(c.nearest), c.shown) << c.nearest;
}

TEST_F(SoundDebugSnapshotTest, MasterVolumeIsTheSettingWithin0And100)
{
    EXPECT_EQ(g_sounds.getDebugSnapshot().masterVolume, 100) << "absent";
    // Numbers are limited to 0 to 100. Text that is not a number gives 100, the same as an absent
    // setting, and not 0.
    const struct
    {
        const char* value;
        int shown;
    } cases[] = {{"150", 100}, {"-5", 0}, {"0", 0}, {"100", 100}, {"40", 40}, {"loud", 100}};
    for (const auto& c : cases) {
        setting("soundMaster", c.value);
        EXPECT_EQ(g_sounds.getDebugSnapshot().masterVolume, c.shown) << c.value;
    }
}

TEST_F(SoundDebugSnapshotTest, TheSwitchesAreReported)
{
    SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    EXPECT_TRUE(snapshot.audioEnabled);
    EXPECT_FALSE(snapshot.debugMode);
    g_sounds.toggleDebugMode();
    EXPECT_TRUE(g_sounds.getDebugSnapshot().debugMode);
    g_sounds.toggleDebugMode();
    EXPECT_FALSE(g_sounds.getDebugSnapshot().debugMode) << "toggled twice";

    const SoundSourcePtr held = playing("kept", 2, 0.5f);
    // Switching the audio off changes the flag, but the snapshot is still filled in, with its
    // twelve channel rows.
    g_sounds.setAudioEnabled(false);
    snapshot = g_sounds.getDebugSnapshot();
    EXPECT_FALSE(snapshot.audioEnabled);
    EXPECT_EQ(snapshot.channels.size(), 12u) << "the rest is still built";
}

TEST_F(SoundDebugSnapshotTest, EventsComeNewestFirstWithTheirAgeWhateverTheDebugMode)
{
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug mode on" : "debug mode off");
        // The mode can only be toggled here, so it is compared first; a toggle without the check
        // could set the opposite of what the round wants.
        if (g_sounds.isDebugMode() != debug)
            g_sounds.toggleDebugMode();
        // Longer than the 2500 ms for which events are kept, so those of the first round are gone
        // before the second one counts its own.
        later(5000);
        for (uint16_t i = 0; i < ids::kEventCount; ++i) {
            later(10);
            ASSERT_TRUE(announce(kCreature, uint16_t(ids::kFirstEvent + i), around(1, 0)));
        }
        later(2);
        const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
        EXPECT_EQ(snapshot.debugMode, debug);
        // Forty events are announced 10 ms apart and the snapshot holds 32, so the first eight
        // drop out. The list runs from number 39, 2 ms old, down to number 8, which is 31 steps
        // older: 2 + 310 = 312 ms.
        ASSERT_EQ(snapshot.events.size(), 32u) << "the newest 32 of 40";
        EXPECT_EQ(snapshot.events.front().soundEffectId, ids::kFirstEvent + 39);
        EXPECT_EQ(snapshot.events.front().ageMs, 2u);
        EXPECT_EQ(snapshot.events.back().soundEffectId, ids::kFirstEvent + 8);
        EXPECT_EQ(snapshot.events.back().ageMs, 2u + 31u * 10u);
        for (const auto& event : snapshot.events)
            EXPECT_EQ(event.ageMs, uint64_t(g_clock.millis()) - event.timestamp);

        // The newest eleven are at most 2500 ms old now.
        later(2500 - 2 - 100);
        // The clock moved on by 2398 ms, so the newest event is now 2400 ms old, the eleventh 2500
        // and the twelfth 2510. An event of exactly 2500 ms is thus still kept.
        const SoundDebugSnapshot pruned = g_sounds.getDebugSnapshot();
        ASSERT_EQ(pruned.events.size(), 11u) << "older than 2500 ms";
        EXPECT_EQ(pruned.events.back().ageMs, 2500u);
        // The events left out of the snapshot are removed from the engine's log as well, not
        // merely hidden.
        EXPECT_EQ(pruned.events.size(), g_sounds.getProtocolDebugEvents().size()) << "the log was pruned first";
    }
}

TEST_F(SoundDebugSnapshotTest, AnEventOfThisMillisecondIsOfAgeZeroAndOneOf2600MsIsGone)
{
    g_sounds.recordProtocolDebugEvent(kCreature, 1, 1, kPlayer, 3, 1.0f, 0.0f, false);
    // Past the limit of 2500 ms, so the first event must be gone although far fewer than 32 are
    // recorded. The second is recorded after the clock moved and has age 0.
    later(2600);
    g_sounds.recordProtocolDebugEvent(kCreature, 2, 1, kPlayer, 12, 0.5f, 0.0f, true);
    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    ASSERT_EQ(snapshot.events.size(), 1u);
    EXPECT_EQ(snapshot.events[0].soundEffectId, 2);
    EXPECT_EQ(snapshot.events[0].ageMs, 0u);
    EXPECT_TRUE(snapshot.events[0].secondary);
}

} // namespace
