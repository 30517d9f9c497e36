// Streamed sources rendered on the loopback device between engine ticks:
// chunks and the end of a file, looping across the end without a gap, a file
// that comes after a stop, down-mixing stereo, resuming after a stop, a
// starved stream, and a looping file that gives nothing.

#include "sound/stream_sound_source.h"

#include <gtest/gtest.h>

#include <future>

#include "sound/sound_engine_fixture.h"
#include "sound/sound_file.h"

namespace {

using soundtest::LoopbackDevice;
using soundtest::monoFile;

constexpr int kChunk = StreamSoundSource::kChunkSize;
// Frames of 16-bit mono in one chunk.
constexpr int kChunkFrames = kChunk / 2;

class StreamSoundSourceTest : public soundtest::SoundEngineTest
{
protected:
    // A stream of the file, played through the engine as a script's play would.
    std::shared_ptr<StreamSoundSource> stream(const std::string& path, bool looping = false)
    {
        auto source = std::make_shared<StreamSoundSource>();
        source->setFile(path);
        source->setLooping(looping);
        source->play();
        g_sounds.addSource(source);
        return source;
    }

    static int queued(const SoundSource& source) { return sourceValue(source, AL_BUFFERS_QUEUED); }
};

TEST_F(StreamSoundSourceTest, AShortFileIsOneChunkThenTheEngineDropsTheStream)
{
    // 50,000 decoded bytes.
    const auto source = stream(put("short.ogg", monoFile(25000)));
    EXPECT_EQ(queued(*source), 1);
    EXPECT_TRUE(source->isEndReached());
    EXPECT_GT(renderLevel(4800), 0.05f);
    render(LoopbackDevice::kRate);
    tick();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(listed(source));
    EXPECT_EQ(queued(*source), 0);
}

TEST_F(StreamSoundSourceTest, AFileOfExactlyOneChunkFillsItAndTheNextFillReadsNothing)
{
    const auto path = put("chunk.ogg", monoFile(kChunkFrames));
    ASSERT_EQ(SoundFile::loadSoundFile(path)->getSize(), kChunk);
    const auto source = stream(path);
    EXPECT_EQ(queued(*source), 1);
    EXPECT_TRUE(source->isEndReached());
    ALint bufferId = 0;
    ALint size = 0;
    ALuint buffers[1] = {};
    render(kChunkFrames + 480);
    alSourceUnqueueBuffers(source->getSourceId(), 1, buffers);
    bufferId = ALint(buffers[0]);
    alGetBufferi(ALuint(bufferId), AL_SIZE, &size);
    EXPECT_EQ(size, kChunk);
    EXPECT_FALSE(source->fillBufferAndQueue(ALuint(bufferId)));
    EXPECT_EQ(queued(*source), 0);
}

TEST_F(StreamSoundSourceTest, ALoopingStreamGoesOnAcrossTheEndWithoutAGap)
{
    // Not a whole number of chunks: each chunk holds the file's end and start.
    constexpr int kFrames = 30011;
    const auto source = stream(put("loop.ogg", monoFile(kFrames)), true);
    std::vector<float> out;
    for (int block = 0; block < 40; ++block) {
        const std::vector<float> rendered = render(4800);
        out.insert(out.end(), rendered.begin(), rendered.end());
        tick();
        ASSERT_TRUE(source->isPlaying()) << "block " << block;
    }
    EXPECT_FALSE(source->isEndReached());
    ALint looping = AL_TRUE;
    alGetSourcei(source->getSourceId(), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_FALSE);
    // What plays one file length later is what played before: the decoded
    // samples again, sample for sample, with nothing in between.
    float worst = 0;
    for (size_t i = 1000; i + kFrames < out.size(); ++i)
        worst = std::max(worst, std::abs(out[i] - out[i + kFrames]));
    EXPECT_LT(worst, 1e-3f);
    EXPECT_GT(level(out, out.size() - 4800), 0.1f);
}

TEST_F(StreamSoundSourceTest, AFileThatArrivesAfterAStopPlaysNothing)
{
    auto source = std::make_shared<StreamSoundSource>();
    std::promise<SoundFilePtr> load;
    g_sounds.addStreamLoad(source, load.get_future().share());
    source->play();
    EXPECT_TRUE(source->isWaitingForFile());
    EXPECT_TRUE(source->isPlaying());
    g_sounds.addSource(source);
    source->stop();
    load.set_value(SoundFile::loadSoundFile(put("late.ogg", monoFile(24000))));
    tick();
    EXPECT_EQ(g_sounds.getStreamLoadCount(), 0u);
    EXPECT_FALSE(source->isWaitingForFile());
    EXPECT_FALSE(listed(source));
    EXPECT_EQ(queued(*source), 0);
    EXPECT_EQ(renderLevel(4800), 0.0f);
}

TEST_F(StreamSoundSourceTest, DownMixKeepsTheChosenChannelOfStereo)
{
    // A tone on the left, silence on the right.
    std::vector<float> samples = soundtest::tone(2, LoopbackDevice::kRate, 60000);
    for (size_t i = 1; i < samples.size(); i += 2)
        samples[i] = 0.0f;
    const auto path = put("stereo.ogg", soundtest::encodeVorbis(2, LoopbackDevice::kRate, samples));
    const auto mono = put("mono.ogg", monoFile(60000));
    const auto levelWith = [&](const std::string& file, StreamSoundSource::DownMix mode) {
        auto source = std::make_shared<StreamSoundSource>();
        source->setFile(file);
        source->downMix(mode);
        source->play();
        const float result = renderLevel(9600);
        source->stop();
        render(480);
        return result;
    };
    const float left = levelWith(path, StreamSoundSource::DownMixLeft);
    const float right = levelWith(path, StreamSoundSource::DownMixRight);
    EXPECT_GT(left, 0.1f);
    EXPECT_LT(right, left * 0.01f);
    EXPECT_NEAR(levelWith(mono, StreamSoundSource::DownMixRight), levelWith(mono, StreamSoundSource::NoDownMix), 1e-4f);
}

TEST_F(StreamSoundSourceTest, ADownMixedChunkIsAFullChunkOfMono)
{
    const auto path =
        put("long-stereo.ogg", soundtest::encodeVorbis(2, LoopbackDevice::kRate,
                                                       soundtest::tone(2, LoopbackDevice::kRate, kChunkFrames + 100)));
    auto source = std::make_shared<StreamSoundSource>();
    source->setFile(path);
    source->downMix(StreamSoundSource::DownMixLeft);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    EXPECT_TRUE(source->fillBufferAndQueue(buffer));
    ALint size = 0;
    ALint channels = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    EXPECT_EQ(size, kChunk);
    EXPECT_EQ(channels, 1);
    source->stop();
    alDeleteBuffers(1, &buffer);
}

// Quiet for the first four chunks, loud after them.
std::string stepFile(int quietFrames, int loudFrames)
{
    std::vector<float> samples = soundtest::tone(1, LoopbackDevice::kRate, quietFrames + loudFrames);
    for (int i = 0; i < quietFrames; ++i)
        samples[size_t(i)] *= 0.1f;
    return soundtest::encodeVorbis(1, LoopbackDevice::kRate, samples);
}

TEST_F(StreamSoundSourceTest, PlayAfterStopGoesOnWhereDecodingStood)
{
    const auto source = stream(put("step.ogg", stepFile(4 * kChunkFrames, kChunkFrames)));
    const float quiet = renderLevel(4800);
    source->stop();
    source->play();
    // The four queued chunks are gone: what plays now is the fifth.
    const float resumed = renderLevel(4800);
    EXPECT_GT(resumed, quiet * 5.0f);
}

TEST_F(StreamSoundSourceTest, AStarvedStreamReportsAnUnderrunAndPlaysOn)
{
    const auto source = stream(put("starved.ogg", stepFile(4 * kChunkFrames, 2 * kChunkFrames)));
    // Rendered past all four chunks before any tick.
    render(4 * kChunkFrames + 4800);
    testsupport::LogWatch log;
    tick();
    EXPECT_EQ(log.count("audio buffer underrun"), 1);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_GT(renderLevel(4800), 0.1f);
}

// A file with a usable format that never gives a byte.
class EmptyFile : public SoundFile
{
public:
    EmptyFile() : SoundFile(nullptr)
    {
        m_channels = 1;
        m_rate = LoopbackDevice::kRate;
        m_bitsPerSample = 16;
    }
    int read(void*, int) override { return 0; }
    void reset() override { ++resets; }

    int resets = 0;
};

TEST_F(StreamSoundSourceTest, ALoopingStreamOfAnEmptyFileEnds)
{
    auto source = std::make_shared<StreamSoundSource>();
    const auto file = std::make_shared<EmptyFile>();
    source->setSoundFile(file);
    source->setLooping(true);
    source->play();
    g_sounds.addSource(source);
    EXPECT_EQ(file->resets, 1);
    EXPECT_TRUE(source->isEndReached());
    EXPECT_EQ(queued(*source), 0);
    tick();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(listed(source));
}

} // namespace
