// Sound channels on the loopback device: the endless playlist, what enqueue
// stores, stopping with and without a fade, switching a channel off and on,
// its gain over the playing sound, and the playlist's shuffle.

#include "sound/sound_channel.h"

#include <gtest/gtest.h>

#include <map>

#include "sound/sound_engine_fixture.h"

namespace {

using soundtest::monoFile;

class SoundChannelTest : public soundtest::SoundEngineTest
{
protected:
    void SetUp() override
    {
        SoundEngineTest::SetUp();
        // 0.1 s of tone: one tick of the engine.
        g_sounds.preload(put("a.ogg", monoFile(4800)));
        g_sounds.preload(put("b.ogg", monoFile(4800)));
        // Ten times as long as the others, one second, for tests that need a sound which doesn't
        // end by itself.
        g_sounds.preload(put("long.ogg", monoFile(48000)));
        m_channel = g_sounds.getChannel(1);
    }

    // Renders past the end of a short sound, then ticks.
    void playOut()
    {
        // The short sounds have 4800 samples, so 6000 run 1200 past their end. Rendering alone
        // doesn't start the next entry; the tick after it lets the channel notice the end and move
        // on.
        render(6000);
        tick();
    }

    SoundChannelPtr m_channel;
};

TEST_F(SoundChannelTest, AQueueOfOneRepeatsAfterEachEnd)
{
    m_channel->enqueue("/a", 0, 1, 1);
    // Enqueue only stores the entry; the sound starts with the next update of the channel.
    EXPECT_EQ(m_channel->getCurrentSource(), nullptr);
    tick();
    SoundSourcePtr previous = m_channel->getCurrentSource();
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->getName(), "/a.ogg");
    for (int round = 0; round < 3; ++round) {
        tick();
        EXPECT_EQ(m_channel->getCurrentSource(), previous) << "still playing";
        playOut();
        const SoundSourcePtr next = m_channel->getCurrentSource();
        ASSERT_TRUE(next);
        // Each repeat is a new source, not the old one restarted. The comparison is sound because
        // previous still holds the old source, so its address can't have been reused.
        EXPECT_NE(next, previous);
        EXPECT_EQ(next->getChannel(), 1);
        previous = next;
    }
}

TEST_F(SoundChannelTest, EnqueueStoresAGainOfZeroAsOneAndThePitchAsGiven)
{
    m_channel->enqueue("/a", 0.5f, 0, 0);
    ASSERT_EQ(m_channel->getQueue().size(), 1u);
    const SoundChannel::QueueEntry& entry = m_channel->getQueue().front();
    EXPECT_EQ(entry.file, "/a.ogg");
    EXPECT_EQ(entry.fadeTime, 0.5f);
    EXPECT_EQ(entry.gain, 1.0f);
    EXPECT_EQ(entry.pitch, 0.0f);
    // Updates this channel directly, without a tick of the whole engine. The stored pitch of 0 is
    // not passed on as it is: the source plays at 1.
    m_channel->update();
    ASSERT_TRUE(m_channel->getCurrentSource());
    EXPECT_EQ(m_channel->getCurrentSource()->getPitch(), 1.0f);
}

TEST_F(SoundChannelTest, AFadingStopLetsTheOtherSoundsGoAtOnceAndTheQueueWait)
{
    const SoundSourcePtr current = m_channel->play("/long", 0, 1, 1);
    // Plays on the same channel number but is not the channel's current source. A fading stop
    // therefore treats the two differently: the current one fades, this one ends at once.
    const SoundSourcePtr other = g_sounds.playChannelSound(1, "/long", 0, 1, 1);
    ASSERT_TRUE(current && other);
    m_channel->stop(2);
    EXPECT_EQ(current->getFadeState(), SoundSource::FadingOff);
    EXPECT_TRUE(current->isPlaying());
    EXPECT_FALSE(other->isPlaying());

    m_channel->enqueue("/a", 0, 1, 1);
    // A tick is 0.1 s and the fade lasts 2 s. After 19 ticks, at 1.9 s, the sound is still fading
    // and the queue waits; two more bring it to 2.1 s, past the end. Nothing is rendered here, so
    // the sound stops because of the fade and not because it ran out.
    for (int i = 0; i < 19; ++i)
        tick();
    EXPECT_EQ(m_channel->getCurrentSource(), current);
    for (int i = 0; i < 2; ++i)
        tick();
    EXPECT_FALSE(current->isPlaying());
    ASSERT_TRUE(m_channel->getCurrentSource());
    EXPECT_EQ(m_channel->getCurrentSource()->getName(), "/a.ogg");
}

TEST_F(SoundChannelTest, AStopWithoutFadeEndsEverythingAndEmptiesTheQueue)
{
    m_channel->enqueue("/a", 0, 1, 1);
    // Played directly while an entry waits in the queue, so the stop has both a current sound and
    // a queue to clear.
    const SoundSourcePtr current = m_channel->play("/long", 0, 1, 1);
    m_channel->stop(0);
    EXPECT_FALSE(current->isPlaying());
    EXPECT_EQ(m_channel->getCurrentSource(), nullptr);
    EXPECT_TRUE(m_channel->getQueue().empty());
}

TEST_F(SoundChannelTest, DisableThenEnableStartsTheNextEntryAtOnce)
{
    m_channel->enqueue("/a", 0, 1, 1);
    tick();
    const SoundSourcePtr interrupted = m_channel->getCurrentSource();
    const SoundSourcePtr other = g_sounds.playChannelSound(1, "/long", 0, 1, 1);
    ASSERT_TRUE(interrupted && other);
    m_channel->disable();
    EXPECT_FALSE(m_channel->isEnabled());
    EXPECT_FALSE(interrupted->isPlaying());
    EXPECT_FALSE(other->isPlaying());
    EXPECT_EQ(m_channel->play("/a", 0, 1, 1), nullptr);
    // A disabled channel refuses to play but still accepts entries; they wait until it is enabled.
    m_channel->enqueue("/b", 0, 1, 1);
    tick();
    EXPECT_EQ(m_channel->getCurrentSource(), nullptr);

    m_channel->enable();
    // No tick comes between, so enable itself must start the next entry. The interrupted sound is
    // not resumed: a new source takes its place.
    const SoundSourcePtr next = m_channel->getCurrentSource();
    ASSERT_TRUE(next);
    EXPECT_NE(next, interrupted);
    EXPECT_TRUE(next->isPlaying());
}

TEST_F(SoundChannelTest, SettingTheCurrentValueDoesNothing)
{
    m_channel->enqueue("/a", 0, 1, 1);
    const SoundSourcePtr current = m_channel->play("/long", 0, 1, 1);
    m_channel->setEnabled(true);
    EXPECT_EQ(m_channel->getCurrentSource(), current) << "no update ran";
    m_channel->disable();
    m_channel->setEnabled(false);
    m_channel->enqueue("/b", 0, 1, 1);
    // Disabling an already disabled channel leaves the queue alone: the entry from before and the
    // one added while it was off are both there.
    EXPECT_EQ(m_channel->getQueue().size(), 2u);
}

TEST_F(SoundChannelTest, TheChannelGainReplacesTheSoundsAndScalesTheNext)
{
    m_channel->enqueue("/a", 0, 0.8f, 1);
    tick();
    const SoundSourcePtr first = m_channel->getCurrentSource();
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(first->getGain(), 0.8f);
    m_channel->setGain(0.5f);
    EXPECT_EQ(m_channel->getGain(), 0.5f);
    // Setting the channel's gain overwrites that of the playing sound, so it becomes 0.5 and not
    // 0.8 * 0.5. The product is used only when an entry starts, which is why the next source has
    // 0.4.
    EXPECT_EQ(first->getGain(), 0.5f);
    playOut();
    ASSERT_NE(m_channel->getCurrentSource(), first);
    EXPECT_FLOAT_EQ(m_channel->getCurrentSource()->getGain(), 0.4f);

    // A muted channel starts its next entry muted.
    m_channel->setGain(0.0f);
    playOut();
    ASSERT_TRUE(m_channel->getCurrentSource());
    EXPECT_EQ(m_channel->getCurrentSource()->getGain(), 0.0f);
    // Half of the 4800 samples are rendered, so the silence comes from the gain and not from the
    // sound having ended.
    EXPECT_EQ(renderLevel(2400), 0.0f);
}

TEST(SoundChannelShuffle, EveryOrderOfThreeEntriesIsAsLikely)
{
    SoundChannel channel(7);
    constexpr int kRounds = 6000;
    std::map<std::string, int> orders;
    for (int round = 0; round < kRounds; ++round) {
        // Empties the queue, so each round shuffles exactly three entries.
        channel.stop(0);
        for (const char* name : {"/a", "/b", "/c"})
            channel.enqueue(name, 0, 1, 1);
        std::string order;
        for (const SoundChannel::QueueEntry& entry : channel.getQueue())
            order += entry.file.substr(1, 1);
        ++orders[order];
    }
    // Must hold before the sum below: an order that never came up is not in the map and would add
    // nothing to it.
    ASSERT_EQ(orders.size(), 6u);
    const double expected = kRounds / 6.0;
    // Each order is expected 1000 times. One that came up 1250 times would add 250 * 250 / 1000 =
    // 62.5 by itself.
    double chiSquare = 0;
    for (const auto& [order, count] : orders)
        chiSquare += (count - expected) * (count - expected) / expected;
    // Five degrees of freedom: a fair shuffle passes 35 by chance about once
    // in a million runs; one that favours an order by a quarter fails it.
    EXPECT_LT(chiSquare, 35.0) << "orders seen: " << testing::PrintToString(orders);
}

} // namespace
