#pragma once

// OpenAL Soft's loopback device, for the sound tests and benchmarks.

// The loopback extension's functions are declared only on request.
#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <vector>

#include "sound/openal/openal_functions.h"

namespace soundtest {

// OpenAL Soft's loopback device with a stereo float 48,000 Hz context, HRTF
// off, made current. Its time moves only as the test renders.
class LoopbackDevice
{
public:
    static constexpr int kRate = 48000;

    LoopbackDevice()
    {
        m_device = alcLoopbackOpenDeviceSOFT(nullptr);
        m_context = m_device ? alcCreateContext(m_device, attributes()) : nullptr;
        alcMakeContextCurrent(m_context);
    }
    ~LoopbackDevice()
    {
        alcMakeContextCurrent(nullptr);
        if (m_context)
            alcDestroyContext(m_context);
        if (m_device)
            alcCloseDevice(m_device);
    }
    LoopbackDevice(const LoopbackDevice&) = delete;
    LoopbackDevice& operator=(const LoopbackDevice&) = delete;

    static const ALCint* attributes()
    {
        static const ALCint kAttributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                             ALC_STEREO_SOFT,
                                             ALC_FORMAT_TYPE_SOFT,
                                             ALC_FLOAT_SOFT,
                                             ALC_FREQUENCY,
                                             kRate,
                                             ALC_HRTF_SOFT,
                                             ALC_FALSE,
                                             0};
        return kAttributes;
    }

    // The root mean square of the left channel over the frames rendered now.
    float renderLevel(int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        alcRenderSamplesSOFT(m_device, out.data(), frames);
        double sum = 0;
        for (int i = 0; i < frames; ++i)
            sum += double(out[size_t(i) * 2]) * double(out[size_t(i) * 2]);
        return float(std::sqrt(sum / frames));
    }

    ALCdevice* device() const { return m_device; }
    ALCcontext* context() const { return m_context; }

private:
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
};

// Makes the engine open a loopback device where it would open an output
// device, with the loopback context's attributes.
inline void openLoopbackInEngine(OpenAlFunctions& al)
{
    al.alcOpenDevice = [](const ALCchar*) { return alcLoopbackOpenDeviceSOFT(nullptr); };
    al.alcCreateContext = [](ALCdevice* device, const ALCint*) {
        return ::alcCreateContext(device, LoopbackDevice::attributes());
    };
}

} // namespace soundtest
