#pragma once

// Ogg files made with libvorbisenc and libogg, for the sound tests and the
// sound benchmarks: Vorbis from samples, and an Ogg stream of another codec.

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace soundtest {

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

// An Ogg Vorbis file of the interleaved samples; empty when the encoder
// does not take the channels and rate.
inline std::string encodeVorbis(int channels, int rate, const std::vector<float>& samples)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) {
        vorbis_info_clear(&info);
        return {};
    }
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
    for (int at = 0; at < frames; at += kChunk) {
        const int count = std::min(kChunk, frames - at);
        float** buffer = vorbis_analysis_buffer(&dsp, count);
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = samples[size_t(at + i) * size_t(channels) + size_t(c)];
        }
        vorbis_analysis_wrote(&dsp, count);
    }
    // Once only: a second end mark adds a block of silence to the stream.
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

} // namespace soundtest
