// Decoding a 60 s stereo 44,100 Hz Ogg Vorbis file through OggSoundFile over
// an in-memory file stream, beside libvorbisfile's own ov_read loop over a
// plain memory buffer; the engine's tick with 32 and 256 playing sources on
// OpenAL Soft's loopback device, beside state queries of as many bare
// sources; one tick that refills sixteen streams, beside ov_read and
// alBufferData over the same chunks; and 200 plays of a cached file, beside
// the same OpenAL calls made directly.

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "core/base/clock.h"
#include "core/resources/file_stream.h"
#include "core/resources/resource_manager.h"
#include "core/stdext/time.h"
#include "sound/loopback_device.h"
#include "sound/ogg_encoder.h"
#include "sound/sound_manager.h"
#include "sound/stream_sound_source.h"
#include "sound/vorbis/ogg_sound_file.h"
#include "sound_bench_support.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
// The chunk a streamed source decodes at a time.
constexpr int kChunk = 102400;

const std::string& sixtySeconds()
{
    static const std::string file = soundtest::encodeVorbis(2, kRate, soundtest::tone(2, kRate, kRate * kSeconds));
    return file;
}

void BM_OggSoundFileRead(benchmark::State& state)
{
    const std::string& bytes = sixtySeconds();
    std::vector<char> chunk(kChunk);
    int64_t decoded = 0;
    for (auto _ : state) {
        OggSoundFile file(std::make_shared<FileStream>("bench.ogg", bytes));
        if (!file.prepareOgg())
            std::abort();
        while (const int got = file.read(chunk.data(), kChunk))
            decoded += got;
    }
    state.SetBytesProcessed(decoded);
}
BENCHMARK(BM_OggSoundFileRead)->Unit(benchmark::kMillisecond);

struct MemoryFile
{
    const std::string* bytes;
    size_t pos = 0;
};

size_t memoryRead(void* out, size_t size, size_t count, void* source)
{
    auto& file = *static_cast<MemoryFile*>(source);
    const size_t bytes = std::min(size * count, file.bytes->size() - file.pos) / size * size;
    std::memcpy(out, file.bytes->data() + file.pos, bytes);
    file.pos += bytes;
    return bytes / size;
}

int memorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto& file = *static_cast<MemoryFile*>(source);
    const int64_t base = whence == SEEK_CUR ? int64_t(file.pos) : whence == SEEK_END ? int64_t(file.bytes->size()) : 0;
    if (base + offset < 0 || base + offset > int64_t(file.bytes->size()))
        return -1;
    file.pos = size_t(base + offset);
    return 0;
}

long memoryTell(void* source)
{
    return long(static_cast<MemoryFile*>(source)->pos);
}

void BM_VorbisfileReadReference(benchmark::State& state)
{
    const std::string& bytes = sixtySeconds();
    std::vector<char> chunk(kChunk);
    int64_t decoded = 0;
    for (auto _ : state) {
        MemoryFile memory{&bytes};
        OggVorbis_File vorbis;
        if (ov_open_callbacks(&memory, &vorbis, nullptr, 0, {&memoryRead, &memorySeek, nullptr, &memoryTell}) != 0)
            std::abort();
        int section = 0;
        for (int filled = 0;;) {
            const long got = ov_read(&vorbis, chunk.data() + filled, kChunk - filled, 0, 2, 1, &section);
            if (got <= 0)
                break;
            decoded += got;
            filled = (filled + int(got)) % kChunk;
        }
        ov_clear(&vorbis);
    }
    state.SetBytesProcessed(decoded);
}
BENCHMARK(BM_VorbisfileReadReference)->Unit(benchmark::kMillisecond);

// One second of a looping tone that every source plays.
std::shared_ptr<SoundBuffer> toneBuffer()
{
    std::vector<char> pcm(size_t(soundtest::LoopbackDevice::kRate) * 2);
    for (size_t i = 0; i < pcm.size(); i += 2)
        pcm[i + 1] = (i / 2) % 100 < 50 ? char(0x20) : char(0xe0);
    auto buffer = std::make_shared<SoundBuffer>();
    buffer->fillBuffer(0x1101, pcm, int(pcm.size()), soundtest::LoopbackDevice::kRate);
    return buffer;
}

void BM_PollPlayingSources(benchmark::State& state)
{
    stdext::ManualTimeSource time(1'000'000);
    stdext::ScopedTimeSource useTime(time);
    soundtest::openLoopbackInEngine(openAl());
    SoundManager sounds;
    sounds.init();
    if (!sounds.isAudioEnabled())
        std::abort();
    const auto buffer = toneBuffer();
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto source = std::make_shared<SoundSource>();
        source->setBuffer(buffer);
        source->setLooping(true);
        source->play();
        sounds.addSource(source);
    }
    for (auto _ : state) {
        time.advanceMillis(SoundManager::kUpdateInterval);
        g_clock.update();
        sounds.poll();
    }
    if (int64_t(sounds.getSources().size()) != state.range(0))
        std::abort();
    sounds.terminate();
    resetOpenAl();
}
BENCHMARK(BM_PollPlayingSources)->Arg(32)->Arg(256);

void BM_BareSourceStateReference(benchmark::State& state)
{
    soundtest::LoopbackDevice device;
    std::vector<ALuint> sources(size_t(state.range(0)));
    alGenSources(ALsizei(sources.size()), sources.data());
    const auto buffer = toneBuffer();
    for (const ALuint source : sources) {
        alSourcei(source, AL_BUFFER, ALint(buffer->getBufferId()));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcePlay(source);
    }
    for (auto _ : state) {
        int playing = 0;
        for (const ALuint source : sources) {
            ALint value = AL_PLAYING;
            alGetSourcei(source, AL_SOURCE_STATE, &value);
            playing += value != AL_STOPPED;
        }
        benchmark::DoNotOptimize(playing);
    }
    alDeleteSources(ALsizei(sources.size()), sources.data());
}
BENCHMARK(BM_BareSourceStateReference)->Arg(32)->Arg(256);

// Sixteen streams of looping 16-bit mono at the loopback device's rate: a
// chunk of 102,400 bytes is 51,200 frames.
constexpr int kStreams = 16;
constexpr int kChunkFrames = StreamSoundSource::kChunkSize / 2;

const std::string& monoMinute()
{
    static const std::string file = soundtest::encodeVorbis(
        1, soundtest::LoopbackDevice::kRate, soundtest::tone(1, soundtest::LoopbackDevice::kRate, kRate * kSeconds));
    return file;
}

void renderFrames(ALCdevice* device, int frames)
{
    std::vector<float> out(size_t(frames) * 2);
    alcRenderSamplesSOFT(device, out.data(), frames);
}

// The engine on a loopback device whose handle the benchmark keeps.
struct LoopbackEngine
{
    static inline ALCdevice* device = nullptr;

    LoopbackEngine()
    {
        soundtest::openLoopbackInEngine(openAl());
        openAl().alcOpenDevice = [](const ALCchar*) { return device = alcLoopbackOpenDeviceSOFT(nullptr); };
        g_clock.update();
        g_sounds.init();
        if (!g_sounds.isAudioEnabled())
            std::abort();
    }
    ~LoopbackEngine()
    {
        g_sounds.terminate();
        g_sounds.setAudioEnabled(true);
        resetOpenAl();
    }
};

// The clock of the benchmarks that tick g_sounds. The engine keeps the time
// of its last tick across terminate and init, as it may with a steady clock
// that never goes back; a clock made afresh for each run would start behind
// that time, and the run's ticks would find nothing due until they caught up.
// So every run carries this one clock on from where the last left it.
stdext::ManualTimeSource& engineClock()
{
    static stdext::ManualTimeSource s_clock(1'000'000'000);
    return s_clock;
}

// Buffers the streams have played out and not yet had refilled.
int playedBuffers(const std::vector<std::shared_ptr<StreamSoundSource>>& streams)
{
    int played = 0;
    for (const auto& stream : streams) {
        ALint processed = 0;
        alGetSourcei(stream->getSourceId(), AL_BUFFERS_PROCESSED, &processed);
        played += processed;
    }
    return played;
}

void BM_TickRefillsSixteenStreams(benchmark::State& state)
{
    stdext::ManualTimeSource& time = engineClock();
    stdext::ScopedTimeSource useTime(time);
    LoopbackEngine engine;
    std::vector<std::shared_ptr<StreamSoundSource>> streams;
    for (int i = 0; i < kStreams; ++i) {
        auto file = std::make_shared<OggSoundFile>(std::make_shared<FileStream>("stream.ogg", monoMinute()));
        if (!file->prepareOgg())
            std::abort();
        auto stream = std::make_shared<StreamSoundSource>();
        stream->setSoundFile(file);
        stream->setLooping(true);
        stream->play();
        g_sounds.addSource(stream);
        streams.push_back(stream);
    }
    for (auto _ : state) {
        // Each stream plays one chunk out; the tick decodes and uploads one.
        state.PauseTiming();
        renderFrames(LoopbackEngine::device, kChunkFrames);
        time.advanceMillis(SoundManager::kUpdateInterval);
        g_clock.update();
        const int played = playedBuffers(streams);
        state.ResumeTiming();
        g_sounds.poll();
        // A tick that refilled nothing would measure nothing.
        state.PauseTiming();
        const bool refilled = played >= kStreams && playedBuffers(streams) == 0;
        state.ResumeTiming();
        if (!refilled) {
            state.SkipWithError("a tick left played buffers unrefilled");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kStreams * StreamSoundSource::kChunkSize);
}
BENCHMARK(BM_TickRefillsSixteenStreams)->Unit(benchmark::kMillisecond);

// One chunk of the open file, rewound at its end.
void readChunk(OggVorbis_File& vorbis, std::vector<char>& chunk)
{
    int section = 0;
    for (int filled = 0; filled < int(chunk.size());) {
        const long got = ov_read(&vorbis, chunk.data() + filled, int(chunk.size()) - filled, 0, 2, 1, &section);
        if (got <= 0)
            ov_raw_seek(&vorbis, 0);
        else
            filled += int(got);
    }
}

void BM_VorbisfileChunksReference(benchmark::State& state)
{
    soundtest::LoopbackDevice device;
    std::vector<MemoryFile> memory(kStreams, MemoryFile{&monoMinute()});
    std::vector<OggVorbis_File> vorbis(kStreams);
    for (int i = 0; i < kStreams; ++i) {
        if (ov_open_callbacks(&memory[size_t(i)], &vorbis[size_t(i)], nullptr, 0,
                              {&memoryRead, &memorySeek, nullptr, &memoryTell}) != 0)
            std::abort();
    }
    std::vector<ALuint> buffers(kStreams);
    alGenBuffers(kStreams, buffers.data());
    std::vector<char> chunk(StreamSoundSource::kChunkSize);
    for (auto _ : state) {
        for (int i = 0; i < kStreams; ++i) {
            readChunk(vorbis[size_t(i)], chunk);
            alBufferData(buffers[size_t(i)], AL_FORMAT_MONO16, chunk.data(), ALsizei(chunk.size()),
                         soundtest::LoopbackDevice::kRate);
        }
    }
    alDeleteBuffers(kStreams, buffers.data());
    for (OggVorbis_File& file : vorbis)
        ov_clear(&file);
    state.SetBytesProcessed(state.iterations() * kStreams * StreamSoundSource::kChunkSize);
}
BENCHMARK(BM_VorbisfileChunksReference)->Unit(benchmark::kMillisecond);

constexpr int kPlays = 200;

// A short file in a folder that is the virtual file system's root.
class CachedSound
{
public:
    CachedSound() : m_dir(std::filesystem::temp_directory_path() / ("corvanth-sound-bench-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_dir);
        const std::string bytes = soundtest::encodeVorbis(1, soundtest::LoopbackDevice::kRate,
                                                          soundtest::tone(1, soundtest::LoopbackDevice::kRate, 4800));
        std::ofstream(m_dir / "click.ogg", std::ios::binary) << bytes;
        g_resources.init(nullptr);
        if (!g_resources.addSearchPath(m_dir.string()))
            std::abort();
    }
    ~CachedSound()
    {
        g_resources.terminate();
        std::filesystem::remove_all(m_dir);
    }

private:
    std::filesystem::path m_dir;
};

void BM_PlayCachedFile(benchmark::State& state)
{
    stdext::ManualTimeSource& time = engineClock();
    stdext::ScopedTimeSource useTime(time);
    CachedSound file;
    LoopbackEngine engine;
    g_sounds.preload("/click");
    if (g_sounds.getCachedBufferCount() != 1)
        std::abort();
    for (auto _ : state) {
        for (int i = 0; i < kPlays; ++i)
            benchmark::DoNotOptimize(g_sounds.play("/click", 0, 1, 1));
        state.PauseTiming();
        g_sounds.stopAll();
        time.advanceMillis(SoundManager::kUpdateInterval);
        g_clock.update();
        g_sounds.poll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPlays);
}
BENCHMARK(BM_PlayCachedFile)->Unit(benchmark::kMicrosecond);

void BM_PlayOpenAlReference(benchmark::State& state)
{
    soundtest::LoopbackDevice device;
    const auto buffer = toneBuffer();
    std::vector<ALuint> sources(kPlays);
    for (auto _ : state) {
        for (ALuint& source : sources) {
            alGenSources(1, &source);
            alSourcef(source, AL_REFERENCE_DISTANCE, 128.0f);
            alSourcei(source, AL_BUFFER, ALint(buffer->getBufferId()));
            alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(source, AL_GAIN, 1.0f);
            alSourcef(source, AL_PITCH, 1.0f);
            alSourcePlay(source);
        }
        state.PauseTiming();
        alDeleteSources(kPlays, sources.data());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPlays);
}
BENCHMARK(BM_PlayOpenAlReference)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runSoundBenchmarks(argc, argv);
}
