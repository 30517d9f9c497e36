#pragma once

// The engine g_sounds on OpenAL Soft's loopback device, over a temporary
// directory mounted at the root of the virtual file system, with the real
// worker pool and the settable time source: OpenAL's time moves only as the
// test renders, the engine's ticks only as the test moves the clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/app/application.h"
#include "core/app/thread_pool.h"
#include "core/base/clock.h"
#include "core/stdext/time.h"
#include "core/test_support.h"
#include "sound/sound_manager.h"
#include "sound/sound_test_support.h"

namespace soundtest {

// 16-bit mono samples of a 440 Hz tone at the loopback device's rate.
inline std::string monoFile(int frames, float amplitude = 1.0f)
{
    std::vector<float> samples = tone(1, LoopbackDevice::kRate, frames);
    for (float& sample : samples)
        sample *= amplitude;
    return encodeVorbis(1, LoopbackDevice::kRate, samples);
}

class SoundEngineTest : public testsupport::PhysFsDirTest
{
protected:
    SoundEngineTest() : PhysFsDirTest("sound-engine") {}

    static void SetUpTestSuite() { useDrivers("null"); }

    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        if (!g_asyncDispatcher) {
            g_asyncDispatcher = std::make_unique<ThreadPool>(4);
            m_ownPool = true;
        }
        openAl().alcOpenDevice = [](const ALCchar*) { return s_device = alcLoopbackOpenDeviceSOFT(nullptr); };
        openAl().alcCreateContext = [](ALCdevice* device, const ALCint*) {
            return ::alcCreateContext(device, LoopbackDevice::attributes());
        };
        g_clock.update();
        g_sounds.init();
        ASSERT_TRUE(g_sounds.isAudioEnabled());
    }

    void TearDown() override
    {
        g_asyncDispatcher->wait();
        g_sounds.terminate();
        g_sounds.setAudioEnabled(true);
        if (m_ownPool)
            g_asyncDispatcher.reset();
        g_clock.update();
        PhysFsDirTest::TearDown();
    }

    // The file at the root of the virtual file system, by its path there.
    std::string put(const std::string& name, const std::string& bytes)
    {
        testsupport::writeFile(m_dir / name, bytes);
        return "/" + name;
    }

    // One full engine tick, after every load on the pool has finished.
    void tick()
    {
        g_asyncDispatcher->wait();
        m_time.advanceMillis(SoundManager::kUpdateInterval);
        g_clock.update();
        g_sounds.poll();
    }

    // The left channel of the frames rendered now.
    static std::vector<float> render(int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        alcRenderSamplesSOFT(s_device, out.data(), frames);
        std::vector<float> left(static_cast<size_t>(frames));
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = out[i * 2];
        return left;
    }

    static float level(const std::vector<float>& samples, size_t from = 0, size_t count = 0)
    {
        const size_t end = count == 0 ? samples.size() : from + count;
        double sum = 0;
        for (size_t i = from; i < end; ++i)
            sum += double(samples[i]) * double(samples[i]);
        return float(std::sqrt(sum / double(end - from)));
    }

    static float renderLevel(int frames) { return level(render(frames)); }

    // An integer property of the source's OpenAL source.
    static ALint sourceValue(const SoundSource& source, ALenum property)
    {
        ALint value = 0;
        alGetSourcei(source.getSourceId(), property, &value);
        return value;
    }

    // In the engine's list of live sources.
    static bool listed(const SoundSourcePtr& source)
    {
        const auto& sources = g_sounds.getSources();
        return std::find(sources.begin(), sources.end(), source) != sources.end();
    }

    static inline ALCdevice* s_device = nullptr;
    ScopedOpenAl m_openAl;
    // The engine is one for the process: each test starts its clock well
    // past the last full tick of the test before.
    static int64_t nextStart()
    {
        static int64_t s_start = 70'000'000;
        return s_start += 1'000'000'000;
    }

    stdext::ManualTimeSource m_time{nextStart()};
    stdext::ScopedTimeSource m_useTime{m_time};
    bool m_ownPool = false;
};

} // namespace soundtest
