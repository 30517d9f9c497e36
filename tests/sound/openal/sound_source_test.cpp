// Sources and buffers rendered on OpenAL Soft's loopback device: fades move
// with the settable time source and land where they should, a stopped plain
// source has nothing left to play, and buffer uploads refuse what they
// cannot take. Levels are compared with the same tone rendered at gain 1.

#include "sound/sound_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/stdext/time.h"
#include "core/test_support.h"
#include "sound/sound_buffer.h"
#include "sound/sound_effect.h"
#include "sound/sound_file.h"
#include "sound/sound_test_support.h"

namespace {

constexpr int kToneFrames = soundtest::LoopbackDevice::kRate;
// Frames rendered before a level is read, so that OpenAL's own gain ramp
// has settled, and frames the level is read over.
constexpr int kSettleFrames = 2400;
constexpr int kMeasureFrames = 4800;

class SoundSourceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { soundtest::useDrivers("null"); }

    void SetUp() override
    {
        ASSERT_NE(m_device.context(), nullptr);
        m_tone = soundtest::toneBuffer(kToneFrames);
    }

    // A looping source playing the tone at the gain.
    std::shared_ptr<SoundSource> playing(float gain)
    {
        auto source = std::make_shared<SoundSource>();
        source->setBuffer(m_tone);
        source->setLooping(true);
        source->setGain(gain);
        source->play();
        return source;
    }

    float level()
    {
        m_device.renderLevel(kSettleFrames);
        return m_device.renderLevel(kMeasureFrames);
    }

    // The level of the tone at gain 1, once per test.
    float fullLevel()
    {
        if (m_fullLevel == 0.0f) {
            auto reference = playing(1.0f);
            m_fullLevel = level();
            reference->stop();
            m_device.renderLevel(kSettleFrames);
        }
        return m_fullLevel;
    }

    // Steps the time by the milliseconds and gives the source a tick.
    void tick(SoundSource& source, int64_t millis)
    {
        m_time.advanceMillis(millis);
        source.update();
    }

    static float openAlGain(SoundSource& source) { return soundtest::openAlGain(source); }

    soundtest::ScopedOpenAl m_openAl;
    soundtest::LoopbackDevice m_device;
    stdext::ManualTimeSource m_time{10'000'000};
    stdext::ScopedTimeSource m_useTime{m_time};
    std::shared_ptr<SoundBuffer> m_tone;
    float m_fullLevel = 0.0f;
};

TEST_F(SoundSourceTest, FadeInRisesInStepsAndEndsAtItsTarget)
{
    const float full = fullLevel();
    ASSERT_GT(full, 0.1f);
    auto source = playing(0.8f);
    source->setFading(SoundSource::FadingOn, 2.0f);
    EXPECT_EQ(source->getGain(), 0.0f);
    EXPECT_LT(level(), 0.01f * full);

    tick(*source, 1000);
    EXPECT_NEAR(source->getGain(), 0.4f, 1e-4f);
    EXPECT_NEAR(level() / full, 0.4f, 0.02f);

    // Ticks of 300 ms do not land on the fade's end: the last one past it
    // still ends on the target.
    for (int i = 0; i < 4; ++i)
        tick(*source, 300);
    EXPECT_EQ(source->getFadeState(), SoundSource::NoFading);
    EXPECT_EQ(source->getGain(), 0.8f);
    EXPECT_EQ(openAlGain(*source), 0.8f);
    EXPECT_NEAR(level() / full, 0.8f, 0.02f);
}

TEST_F(SoundSourceTest, FadeOutHalfwayThroughAFadeInGoesBackFromWhereItStood)
{
    const float full = fullLevel();
    auto source = playing(0.8f);
    source->setFading(SoundSource::FadingOn, 2.0f);
    tick(*source, 1000);
    ASSERT_NEAR(source->getGain(), 0.4f, 1e-4f);

    source->setFading(SoundSource::FadingOff, 1.0f);
    tick(*source, 10);
    EXPECT_NEAR(source->getGain(), 0.2f, 0.01f);
    EXPECT_NEAR(level() / full, 0.2f, 0.02f);
    EXPECT_TRUE(source->isPlaying());

    tick(*source, 490);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->getGain(), 0.4f);
    EXPECT_EQ(source->getFadeState(), SoundSource::NoFading);
    EXPECT_EQ(level(), 0.0f);
}

TEST_F(SoundSourceTest, FadesWithoutLengthEndAtTheNextTick)
{
    // A time that is not a number would never be reached: it counts as 0.
    for (const float time : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        auto out = playing(0.5f);
        out->setFading(SoundSource::FadingOff, time);
        tick(*out, 1);
        EXPECT_FALSE(out->isPlaying()) << time;
        EXPECT_EQ(out->getGain(), 0.5f) << time;

        auto in = playing(0.5f);
        in->setFading(SoundSource::FadingOn, time);
        EXPECT_EQ(in->getGain(), 0.0f) << time;
        tick(*in, 1);
        EXPECT_EQ(in->getFadeState(), SoundSource::NoFading) << time;
        EXPECT_EQ(in->getGain(), 0.5f) << time;
        in->stop();
    }
}

TEST_F(SoundSourceTest, ReplacingAFadeWithoutLengthStillEnds)
{
    for (const float time : {0.0f, -2.0f}) {
        auto source = playing(0.6f);
        source->setFading(SoundSource::FadingOff, time);
        source->setFading(SoundSource::FadingOff, 1.0f);
        tick(*source, 1000);
        EXPECT_EQ(source->getFadeState(), SoundSource::NoFading) << time;
        EXPECT_FALSE(source->isPlaying()) << time;
        EXPECT_FALSE(std::isnan(source->getGain())) << time;
    }
}

TEST_F(SoundSourceTest, AFadeOverdueForItsTickIsReplacedAsFinished)
{
    auto source = playing(0.8f);
    source->setFading(SoundSource::FadingOn, 1.0f);
    tick(*source, 500);
    ASSERT_NEAR(source->getGain(), 0.4f, 1e-4f);
    // The fade-in's time has long passed when the fade-out replaces it: the
    // fade-out starts from the gain the source stands at and only goes down.
    m_time.advanceMillis(2000);
    source->setFading(SoundSource::FadingOff, 1.0f);
    tick(*source, 500);
    EXPECT_NEAR(source->getGain(), 0.2f, 1e-4f);
}

TEST_F(SoundSourceTest, AStoppedPlainSourceHasNothingLeftToPlay)
{
    fullLevel();
    auto source = playing(1.0f);
    EXPECT_GT(level(), 0.1f);
    source->stop();
    source->play();
    EXPECT_EQ(level(), 0.0f);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(SoundSourceTest, ANewSourceCountsAsPlayingBeforeItPlays)
{
    SoundSource source;
    EXPECT_NE(source.getSourceId(), 0u);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_EQ(source.getReferenceDistance(), 128.0f);
}

int s_sends = 0;

TEST_F(SoundSourceTest, EffectRoutingCallsOpenAlOnlyWhenThereIsSomethingToChange)
{
    s_sends = 0;
    m_openAl->alSource3i = [](ALuint source, ALenum param, ALint a, ALint b, ALint c) {
        ++s_sends;
        ::alSource3i(source, param, a, b, c);
    };
    SoundSource source;
    source.removeEffect();
    source.setEffect(nullptr);
    EXPECT_EQ(s_sends, 0);
    // An effect without a slot routes to slot 0, which is no change to undo.
    source.setEffect(std::make_shared<SoundEffect>(nullptr));
    source.removeEffect();
    EXPECT_EQ(s_sends, 1);
}

// A decoded file whose numbers are set by the test.
class FakeSoundFile final : public SoundFile
{
public:
    FakeSoundFile(int channels, int bits, int64_t size) : SoundFile(nullptr)
    {
        m_channels = channels;
        m_bitsPerSample = bits;
        m_rate = 8000;
        m_size = size;
    }
    int read(void*, int length) override { return length; }
};

int s_uploads = 0;

TEST_F(SoundSourceTest, BuffersRefuseWhatTheyCannotUpload)
{
    s_uploads = 0;
    m_openAl->alBufferData = [](ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei rate) {
        ++s_uploads;
        ::alBufferData(buffer, format, data, size, rate);
    };
    struct Case
    {
        int channels;
        int bits;
        int64_t size;
        const char* error;
    };
    for (const Case& c : {Case{3, 16, 100, "Unable to determine sample format for ''"},
                          Case{1, 24, 100, "Unable to determine sample format for ''"},
                          Case{1, 16, 0, "Unable to fill audio buffer data for ''"},
                          Case{2, 16, int64_t(3) << 30, "Unable to fill audio buffer data for ''"}}) {
        testsupport::LogWatch log;
        SoundBuffer buffer;
        EXPECT_FALSE(buffer.fillBuffer(std::make_shared<FakeSoundFile>(c.channels, c.bits, c.size))) << c.error;
        EXPECT_EQ(log.count(c.error), 1) << c.channels << " " << c.bits;
    }
    EXPECT_EQ(s_uploads, 0);

    testsupport::LogWatch log;
    SoundBuffer buffer;
    EXPECT_TRUE(buffer.fillBuffer(std::make_shared<FakeSoundFile>(1, 16, 64)));
    EXPECT_EQ(s_uploads, 1);
    // Fewer bytes than the size claims are never read past.
    EXPECT_FALSE(buffer.fillBuffer(AL_FORMAT_MONO16, std::vector<char>(10), 20, 8000));
    EXPECT_FALSE(buffer.fillBuffer(AL_FORMAT_MONO16, std::vector<char>(10), -1, 8000));
    EXPECT_EQ(s_uploads, 1);
    // OpenAL's own refusal: an odd byte count of 16-bit samples.
    EXPECT_FALSE(buffer.fillBuffer(AL_FORMAT_MONO16, std::vector<char>(3), 3, 8000));
    EXPECT_EQ(log.count("Unable to fill audio buffer data: "), 3);
}

TEST_F(SoundSourceTest, AnEarlierRefusedCallIsNotTakenForTheNextOnesError)
{
    // OpenAL keeps the error of a refused call until somebody reads it.
    ::alSourcef(0, AL_GAIN, 1.0f);
    testsupport::LogWatch log;
    SoundBuffer buffer;
    EXPECT_TRUE(buffer.fillBuffer(AL_FORMAT_MONO16, std::vector<char>(4), 4, 8000));
    ::alSourcef(0, AL_GAIN, 1.0f);
    auto source = playing(0.5f);
    source->setEffect(std::make_shared<SoundEffect>(nullptr));
    source->removeEffect();
    EXPECT_EQ(log.count("Unable to fill audio buffer data"), 0);
    EXPECT_EQ(log.count("effect on source"), 0);
}

} // namespace
