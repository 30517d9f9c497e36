#pragma once

// What the sound tests share: Ogg files made here with libvorbisenc and
// libogg, OpenAL Soft's loopback device that renders only when a test asks,
// the library's own drivers chosen per test process, and counters of calls
// made through the engine's OpenAL table.

// The loopback extension's functions are declared only on request.
#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif

#include <gtest/gtest.h>

#include <AL/alext.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "sound/openal/openal_functions.h"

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

// One tone of the frequency, interleaved over the channels, at amplitude 0.5.
inline std::vector<float> tone(int channels, int rate, int frames, float frequency = 440.0f)
{
    std::vector<float> samples(size_t(channels) * size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const float value = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * frequency * float(i) / float(rate));
        for (int c = 0; c < channels; ++c)
            samples[size_t(i) * size_t(channels) + size_t(c)] = value;
    }
    return samples;
}

namespace detail {

inline void appendPage(std::string& out, const ogg_page& page)
{
    out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
}

} // namespace detail

// An Ogg Vorbis file of the interleaved samples.
inline std::string encodeVorbis(int channels, int rate, const std::vector<float>& samples)
{
    vorbis_info info;
    vorbis_info_init(&info);
    EXPECT_EQ(vorbis_encode_init_vbr(&info, channels, rate, 0.4f), 0);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    std::string out;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        detail::appendPage(out, page);

    const int frames = int(samples.size()) / channels;
    constexpr int kChunk = 1024;
    for (int at = 0; at <= frames; at += kChunk) {
        const int count = std::min(kChunk, frames - at);
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            for (int i = 0; i < count; ++i) {
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[size_t(at + i) * size_t(channels) + size_t(c)];
            }
        }
        vorbis_analysis_wrote(&dsp, count);
        if (count <= 0)
            break;
    }
    vorbis_analysis_wrote(&dsp, 0);
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page) != 0)
                detail::appendPage(out, page);
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        detail::appendPage(out, page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// A valid Ogg stream whose first packet opens another codec ("OpusHead").
inline std::string encodeOpusHead()
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    unsigned char head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1, 0x38, 1, 0x80, 0xBB, 0, 0, 0, 0, 0};
    ogg_packet packet{};
    packet.packet = head;
    packet.bytes = sizeof head;
    packet.b_o_s = 1;
    ogg_stream_packetin(&stream, &packet);
    std::string out;
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        detail::appendPage(out, page);
    ogg_stream_clear(&stream);
    return out;
}

// OpenAL Soft's loopback device with a stereo float 48,000 Hz context, HRTF
// off, made current. Its time moves only as the test renders.
class LoopbackDevice
{
public:
    static constexpr int kRate = 48000;

    LoopbackDevice()
    {
        m_device = alcLoopbackOpenDeviceSOFT(nullptr);
        EXPECT_NE(m_device, nullptr);
        m_context = m_device ? alcCreateContext(m_device, attributes()) : nullptr;
        EXPECT_NE(m_context, nullptr);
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

} // namespace soundtest
