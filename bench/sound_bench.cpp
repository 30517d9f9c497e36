// Decoding a 60 s stereo 44,100 Hz Ogg Vorbis file through OggSoundFile over
// an in-memory file stream, beside libvorbisfile's own ov_read loop over a
// plain memory buffer; and the engine's tick with 32 and 256 playing sources
// on OpenAL Soft's loopback device, beside state queries of as many bare
// sources.

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/base/clock.h"
#include "core/resources/file_stream.h"
#include "core/stdext/time.h"
#include "sound/loopback_device.h"
#include "sound/ogg_encoder.h"
#include "sound/sound_manager.h"
#include "sound/vorbis/ogg_sound_file.h"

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

} // namespace

int main(int argc, char** argv)
{
    // The library's own log stays quiet; the loopback device needs no driver.
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
