#pragma once

// What the sound tests share: Ogg files made here with libvorbisenc and
// libogg, OpenAL Soft's loopback device that renders only when a test asks,
// the library's own drivers chosen per test process, and counters of calls
// made through the engine's OpenAL table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sound/loopback_device.h"
#include "sound/ogg_encoder.h"
#include "sound/openal/openal_functions.h"
#include "sound/sound_buffer.h"
#include "sound/sound_source.h"

namespace soundtest {

// OpenAL Soft reads its driver list once per process, at its first use. Each
// test suite runs in a process of its own under ctest; a suite that needs
// other drivers than the process already started with is skipped when the
// whole program runs in one process. The library's own log stays quiet.
inline bool useDrivers(const char* drivers)
{
    static std::string s_chosen;
    if (s_chosen.empty()) {
        s_chosen = drivers;
        setenv("ALSOFT_DRIVERS", drivers, 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
    }
    return s_chosen == drivers;
}

// The engine's OpenAL table for the life of the object; entries a test
// replaced go back to the library afterwards.
class ScopedOpenAl
{
public:
    ScopedOpenAl() { resetOpenAl(); }
    ~ScopedOpenAl() { resetOpenAl(); }
    ScopedOpenAl(const ScopedOpenAl&) = delete;
    ScopedOpenAl& operator=(const ScopedOpenAl&) = delete;

    OpenAlFunctions* operator->() { return &openAl(); }
};

// A buffer of 16-bit mono samples of a 440 Hz tone at the loopback device's
// rate, uploaded to the current context.
inline std::shared_ptr<SoundBuffer> toneBuffer(int frames)
{
    const std::vector<float> samples = tone(1, LoopbackDevice::kRate, frames);
    std::vector<char> pcm(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto sample = int16_t(std::lround(samples[i] * 32767.0f));
        pcm[i * 2] = char(sample & 0xff);
        pcm[i * 2 + 1] = char((sample >> 8) & 0xff);
    }
    auto buffer = std::make_shared<SoundBuffer>();
    EXPECT_TRUE(buffer->fillBuffer(AL_FORMAT_MONO16, pcm, int(pcm.size()), LoopbackDevice::kRate));
    return buffer;
}

// The gain the source's OpenAL source has.
inline float openAlGain(const SoundSource& source)
{
    float gain = -1.0f;
    alGetSourcef(source.getSourceId(), AL_GAIN, &gain);
    return gain;
}

} // namespace soundtest
