// Playback requests of the engine on the loopback device: names and their
// paths, the buffer cache against streaming, gains, pitches and fades of a
// request, sounds played for a channel, and the stop operations.

#include <gtest/gtest.h>

#include <utility>

#include "core/app/seams/script_context.h"
#include "sound/sound_engine_fixture.h"
#include "sound/stream_sound_source.h"

namespace {

using soundtest::monoFile;

// A script running from a module's folder.
class ModuleScript : public ScriptContext
{
public:
    int getNativeCallDepth() const override { return 1; }
    std::string traceback(std::string_view, int) override { return {}; }
    // The same folder for every level asked, so a relative name resolves against /modules/demo
    // wherever the lookup stands in the script's stack.
    std::string getCurrentSourcePath(int) override { return "/modules/demo"; }
    void releaseFieldsTable(int, uint64_t) override {}
    bool collectGarbageStep() override { return false; }
};

class SoundRequestsTest : public soundtest::SoundEngineTest
{
protected:
    // OpenAL's number for the buffer attached to the source, zero when there is none. Two sources
    // with the same number play the same sample data, which is how a test sees that the cache was
    // shared.
    static ALint bufferOf(const SoundSource& source) { return sourceValue(source, AL_BUFFER); }
};

// Only a leading slash keeps a name out of the script's folder; a slash further in does not. The
// extension is appended unless the name already ends in .ogg, so "/sounds/beep.wav" becomes
// "/sounds/beep.wav.ogg".
TEST_F(SoundRequestsTest, NamesGetTheExtensionAndTheScriptsFolder)
{
    ModuleScript script;
    // The script lives on this test's stack, so the global must get its old pointer back before
    // the test returns. The loop uses EXPECT, which does not return on a failure, so the restoring
    // line is still reached.
    ScriptContext* previous = std::exchange(g_scriptContext, &script);
    struct Case
    {
        const char* name;
        const char* path;
    } cases[] = {
        {"beep", "/modules/demo/beep.ogg"},           {"sounds/beep.ogg", "/modules/demo/sounds/beep.ogg"},
        {"/sounds/beep", "/sounds/beep.ogg"},         {"/sounds/beep.ogg", "/sounds/beep.ogg"},
        {"/sounds/beep.wav", "/sounds/beep.wav.ogg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoundManager::resolveSoundFile(c.name), c.path) << c.name;
    g_scriptContext = previous;
}

// The two files differ by one 16-bit frame, the smallest step there is, and fall on either side of
// the cache's limit. Preloading the larger one is no error; it just adds no entry, so the count
// stays at 1.
TEST_F(SoundRequestsTest, SmallFilesAreCachedAndSharedLargerOnesStream)
{
    // 16-bit sizes are even: 100,000 and 100,002 decoded bytes.
    g_sounds.preload(put("small.ogg", monoFile(50000)));
    g_sounds.preload(put("large.ogg", monoFile(50001)));
    EXPECT_EQ(g_sounds.getCachedBufferCount(), 1u);

    // With and without the extension, both names resolve to "/small.ogg", the path the cache
    // knows. Each request still gets a source of its own; only the buffer is shared.
    const SoundSourcePtr first = g_sounds.play("/small", 0, 1, 1);
    const SoundSourcePtr second = g_sounds.play("/small.ogg", 0, 1, 1);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getKind(), SoundSource::kPlain);
    EXPECT_NE(bufferOf(*first), 0);
    EXPECT_EQ(bufferOf(*first), bufferOf(*second));
    EXPECT_EQ(first->getName(), "/small.ogg");

    const SoundSourcePtr large = g_sounds.play("/large", 0, 1, 1);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->getKind(), SoundSource::kStreamed);
    // The load counts as pending until the engine polls, even if a worker has already finished it.
    // The tick waits for the pool first and polls afterwards, so one tick is enough to bring the
    // count to 0.
    EXPECT_EQ(g_sounds.getStreamLoadCount(), 1u);
    tick();
    EXPECT_EQ(g_sounds.getStreamLoadCount(), 0u);
    EXPECT_TRUE(large->isPlaying());
    EXPECT_GT(renderLevel(4800), 0.1f);
}

// Preloading loads in the calling thread, so a failure arrives as an exception. Compare a missing
// file in play, which returns a source and fails later.
TEST_F(SoundRequestsTest, PreloadOfAMissingFileFailsToTheCaller)
{
    EXPECT_THROW(g_sounds.preload("/nowhere"), std::exception);
    put("wave.ogg", "RIFF\x24\0\0\0WAVEfmt ");
    EXPECT_THROW(g_sounds.preload("/wave"), std::exception);
    EXPECT_EQ(g_sounds.getCachedBufferCount(), 0u);
}

// A file that is not cached is opened on a worker, so play cannot know yet that it is missing: it
// hands out a streamed source that reports itself as playing. The next tick collects the failure,
// ends the source and drops it from the list, with a single message in the log.
TEST_F(SoundRequestsTest, AMissingFileStreamsUntilTheWorkerSaysSo)
{
    testsupport::LogWatch log;
    const SoundSourcePtr source = g_sounds.play("/missing", 0, 1, 1);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->getKind(), SoundSource::kStreamed);
    EXPECT_TRUE(source->isPlaying());
    tick();
    EXPECT_EQ(log.count("unable to open file '/missing.ogg'"), 1);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(listed(source));
    EXPECT_EQ(log.count("Unable to play"), 0);
}

TEST_F(SoundRequestsTest, ANameThatClimbsOutOfTheFileSystemPlaysNothing)
{
    // A playable file beside the mounted folder.
    const std::string outside = "outside-" + m_dir.filename().string();
    testsupport::writeFile(m_dir.parent_path() / (outside + ".ogg"), monoFile(4800));
    // Joined to the mounted folder by the operating system's rules, this path would reach the file
    // just written, so silence here comes from the name being turned down and not from an absent
    // file.
    const SoundSourcePtr source = g_sounds.play("/../" + outside, 0, 1, 1);
    ASSERT_TRUE(source);
    tick();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(listed(source));
    std::filesystem::remove(m_dir.parent_path() / (outside + ".ogg"));
}

// Zero for gain or pitch stands for "not given" and is replaced by 1. A caller therefore cannot
// ask for silence this way; a muted channel can.
TEST_F(SoundRequestsTest, AGainOrPitchOfZeroPlaysAtOne)
{
    g_sounds.preload(put("tone.ogg", monoFile(4800)));
    const SoundSourcePtr source = g_sounds.play("/tone", 0, 0, 0);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->getGain(), 1.0f);
    EXPECT_EQ(source->getPitch(), 1.0f);
    EXPECT_TRUE(source->isRelative());
}

TEST_F(SoundRequestsTest, AFadedRequestRisesToItsGain)
{
    g_sounds.preload(put("tone.ogg", monoFile(4800)));
    const SoundSourcePtr source = g_sounds.play("/tone", 2, 0.5f, 1);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->getGain(), 0.0f);
    EXPECT_EQ(source->getFadeState(), SoundSource::FadingOn);
    // The fade follows the engine's clock, not the rendered frames. Ten ticks are half of the fade
    // of 2, so the gain is near 0.5 * 1/2 = 0.25; ten more end it exactly on the target.
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_NEAR(source->getGain(), 0.25f, 0.01f);
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(source->getGain(), 0.5f);
    EXPECT_EQ(source->getFadeState(), SoundSource::NoFading);
}

TEST_F(SoundRequestsTest, ChannelSoundsTakeTheChannelsGainAndPlace)
{
    g_sounds.preload(put("tone.ogg", monoFile(48000)));
    const SoundChannelPtr channel = g_sounds.getChannel(5);
    EXPECT_EQ(g_sounds.getChannel(5), channel);
    channel->setGain(0.4f);
    channel->setPosition({7, -3});
    const SoundSourcePtr source = g_sounds.playChannelSound(5, "/tone", 0, 0.5f, 1);
    ASSERT_TRUE(source);
    // The channel's gain times the request's: 0.4 * 0.5 = 0.2.
    EXPECT_FLOAT_EQ(source->getGain(), 0.2f);
    EXPECT_EQ(source->getChannel(), 5);
    EXPECT_EQ(source->getPosition(), PointF(7, -3));
    EXPECT_TRUE(listed(source));
    // A sound played for a channel borrows its settings but does not become its current source;
    // the channel's queue stays independent of it.
    EXPECT_EQ(channel->getCurrentSource(), nullptr);

    // A muted channel starts its sounds muted, also at the caller's gain 0.
    channel->setGain(0.0f);
    source->stop();
    // The caller's 0 is first read as 1 and then multiplied by the channel's 0, giving 0.
    // Replacing zero after the multiplication would turn the muted channel up to full gain.
    const SoundSourcePtr muted = g_sounds.playChannelSound(5, "/tone", 0, 0, 1);
    ASSERT_TRUE(muted);
    EXPECT_EQ(muted->getGain(), 0.0f);
    EXPECT_EQ(renderLevel(4800), 0.0f);

    channel->disable();
    EXPECT_FALSE(muted->isPlaying());
    EXPECT_EQ(g_sounds.playChannelSound(5, "/tone", 0, 1, 1), nullptr);
}

TEST_F(SoundRequestsTest, StoppingAChannelBeyondAByteStopsNothing)
{
    g_sounds.preload(put("tone.ogg", monoFile(48000)));
    // 300 and 44 share their low byte.
    const SoundSourcePtr source = g_sounds.playChannelSound(44, "/tone", 0, 1, 1);
    ASSERT_TRUE(source);
    g_sounds.stopChannelSounds(300, nullptr);
    EXPECT_TRUE(source->isPlaying());
    // The second argument is the one source to spare, so the sound survives this call and ends
    // with the next, which spares none.
    g_sounds.stopChannelSounds(44, source.get());
    EXPECT_TRUE(source->isPlaying());
    g_sounds.stopChannelSounds(44, nullptr);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(SoundRequestsTest, StoppingAllButTheMusicKeepsTheMusicAndItsQueue)
{
    g_sounds.preload(put("tone.ogg", monoFile(48000)));
    const SoundChannelPtr music = g_sounds.getChannel(1);
    const SoundChannelPtr effects = g_sounds.getChannel(3);
    for (const SoundChannelPtr& channel : {music, effects}) {
        channel->enqueue("/tone", 0, 1, 1);
        channel->enqueue("/tone", 0, 1, 1);
        // Starts the first entry without waiting for a tick. The entry that plays still counts in
        // the queue, which is why the music's size is 2 below and not 1.
        channel->update();
    }
    const SoundSourcePtr song = music->getCurrentSource();
    const SoundSourcePtr effect = effects->getCurrentSource();
    // With these two, every way to start a sound is covered: from a queue, for a channel outside
    // its queue, and with no channel at all.
    const SoundSourcePtr other = g_sounds.playChannelSound(3, "/tone", 0, 1, 1);
    const SoundSourcePtr direct = g_sounds.play("/tone", 0, 1, 1);
    ASSERT_TRUE(song && effect && other && direct);

    g_sounds.stopAllChannelsExcept(1);
    EXPECT_TRUE(song->isPlaying());
    EXPECT_EQ(music->getQueue().size(), 2u);
    EXPECT_FALSE(effect->isPlaying());
    EXPECT_FALSE(other->isPlaying());
    EXPECT_FALSE(direct->isPlaying());
    EXPECT_TRUE(effects->getQueue().empty());

    g_sounds.stopAll();
    EXPECT_FALSE(song->isPlaying());
    EXPECT_TRUE(music->getQueue().empty());
}

class SoundWithoutDeviceTest : public soundtest::SoundEngineTest
{
protected:
    // Calls the directory fixture's SetUp directly, past the engine fixture's, which would install
    // the loopback device and insist on enabled audio.
    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        openAl().alcOpenDevice = [](const ALCchar*) -> ALCdevice* { return nullptr; };
        testsupport::LogWatch log;
        g_sounds.init();
        EXPECT_EQ(log.count("Unable to open audio device"), 1);
    }
    // The engine fixture's TearDown waits on the worker pool, which this SetUp never creates, so
    // it is bypassed as well. The engine outlives the test, hence audio is switched on again for
    // the next one.
    void TearDown() override
    {
        g_sounds.terminate();
        g_sounds.setAudioEnabled(true);
        PhysFsDirTest::TearDown();
    }
};

// The file exists and is playable, so the null results come from the missing device alone. Preload
// returns quietly here instead of throwing, and leaves no entry behind.
TEST_F(SoundWithoutDeviceTest, NothingPlaysAndNothingPilesUp)
{
    put("tone.ogg", monoFile(4800));
    EXPECT_EQ(g_sounds.play("/tone", 0, 1, 1), nullptr);
    EXPECT_EQ(g_sounds.playChannelSound(10, "/tone", 0, 1, 1), nullptr);
    EXPECT_EQ(g_sounds.getChannel(1)->play("/tone", 0, 1, 1), nullptr);
    g_sounds.preload("/tone");
    EXPECT_TRUE(g_sounds.getSources().empty());
    EXPECT_EQ(g_sounds.getStreamLoadCount(), 0u);
    EXPECT_EQ(g_sounds.getCachedBufferCount(), 0u);
}

} // namespace
