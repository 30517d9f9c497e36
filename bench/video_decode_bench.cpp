// Decoding MPEG-1 frames to RGBA: MpegDecoder over the file in memory, and a
// video texture's frame step (decode, copy, alpha mask), beside plain
// libavformat, libavcodec and libswscale doing the same demuxing, decoding and
// conversion on the same file. The clip (640x720 moving pictures, 25 frames a
// second) is made by ffmpeg at start-up.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "graphics/ffmpeg/mpeg_decoder.h"
#include "graphics/graphics.h"
#include "graphics/video_texture.h"

namespace {

// Both sizes have to match the size given to ffmpeg in clipPath(): the buffers, strides and scaler
// below are built from them and not from the file. One RGBA frame takes 640 * 720 * 4 = 1,843,200
// bytes.
constexpr int kWidth = 640;
constexpr int kHeight = 720;

// The lambda initialises a static, so ffmpeg runs once, on the first call, and later calls return
// the same path. The process id in the name keeps two runs at the same time from writing to one
// file.
const std::filesystem::path& clipPath()
{
    static const std::filesystem::path s_path = [] {
        const auto path =
            std::filesystem::temp_directory_path() / ("corvanth-bench-" + std::to_string(getpid()) + ".mpg");
        std::vector<std::string> args = {"/usr/bin/ffmpeg",
                                         "-v",
                                         "error",
                                         "-y",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "testsrc2=size=640x720:rate=25",
                                         "-frames:v",
                                         "50",
                                         "-c:v",
                                         "mpeg1video",
                                         "-q:v",
                                         "4",
                                         path.string()};
        // posix_spawn takes an array of mutable char pointers that ends in a null. The pointers
        // refer to the strings inside args, so args must stay alive and unchanged until the spawn.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        int status = 1;
        // The order matters: waitpid needs the pid that a successful spawn fills in. A status of 0
        // means a normal exit with code 0, so a signal or an error code also ends the benchmark
        // here.
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || status != 0) {
            std::fprintf(stderr, "ffmpeg could not make the clip\n");
            std::exit(1);
        }
        std::atexit([] { std::filesystem::remove(clipPath()); });
        return path;
    }();
    return s_path;
}

std::string clipBytes()
{
    std::ifstream in(clipPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The clip has 50 frames, so the loop runs out of them again and again. A false result leads to a
// rewind outside the timing, and the decode after it is timed, so the iteration still pays for a
// frame.
void BM_MpegDecoderFrame(benchmark::State& state)
{
    MpegDecoder decoder(clipBytes());
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        if (!decoder.decodeFrame(rgba.data(), rgba.size(), size_t(kWidth) * 4)) {
            state.PauseTiming();
            decoder.rewind();
            state.ResumeTiming();
            decoder.decodeFrame(rgba.data(), rgba.size(), size_t(kWidth) * 4);
        }
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MpegDecoderFrame);

// The alpha variant shows the upper half with the lower half as its mask.
void BM_VideoTextureDecodeFrame(benchmark::State& state)
{
    // No graphics device here: a limit of its own lets the texture take the size.
    g_graphics.setMaxTextureSize(kHeight);
    // The argument selects the variant: 0 decodes the plain picture, 1 turns the alpha mask on.
    VideoTexture video(clipBytes(), state.range(0) != 0);
    if (!video.valid()) {
        state.SkipWithError("the clip made no valid video");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(video.decodeFrame());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VideoTextureDecodeFrame)->Arg(0)->Arg(1);

// The reference: the same file through the libraries directly, looping by
// seeking back to the start.
class PlainFfmpeg
{
public:
    // The packet and frame already exist here, allocated by their member initialisers. One
    // decoding thread keeps the work on the calling thread, and equal source and target sizes
    // leave the scaler only the colour conversion.
    PlainFfmpeg()
    {
        avformat_open_input(&m_format, clipPath().c_str(), nullptr, nullptr);
        avformat_find_stream_info(m_format, nullptr);
        const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
        m_codec = avcodec_alloc_context3(decoder);
        m_codec->thread_count = 1;
        avcodec_open2(m_codec, decoder, nullptr);
        m_scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_RGBA, SWS_BICUBIC,
                                  nullptr, nullptr, nullptr);
    }
    ~PlainFfmpeg()
    {
        sws_freeContext(m_scaler);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }
    // The class owns raw library pointers that its destructor frees, so a copy would free them
    // twice.
    PlainFfmpeg(const PlainFfmpeg&) = delete;
    PlainFfmpeg& operator=(const PlainFfmpeg&) = delete;

    // Asks the decoder first and feeds it one packet whenever it has no frame ready, since a
    // packet need not yield a frame at once. Packets are not filtered by stream, which works
    // because the clip holds a single video stream.
    void decodeFrame(uint8_t* rgba)
    {
        while (avcodec_receive_frame(m_codec, m_frame) != 0) {
            if (av_read_frame(m_format, m_packet) < 0) {
                // With the byte flag the 0 is a file position, not a timestamp. The flush then
                // clears the decoder's state, so that frames from the end of the clip do not serve
                // as references for its start.
                av_seek_frame(m_format, -1, 0, AVSEEK_FLAG_BYTE);
                avcodec_flush_buffers(m_codec);
                continue;
            }
            avcodec_send_packet(m_codec, m_packet);
            // Releases the packet's data so that the same packet can be filled by the next read.
            av_packet_unref(m_packet);
        }
        // RGBA is packed, so only the first plane is used, with a stride of 640 * 4 = 2,560 bytes.
        uint8_t* const planes[4] = {rgba, nullptr, nullptr, nullptr};
        const int strides[4] = {kWidth * 4, 0, 0, 0};
        sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, kHeight, planes, strides);
    }

private:
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwsContext* m_scaler = nullptr;
    AVPacket* m_packet = av_packet_alloc();
    AVFrame* m_frame = av_frame_alloc();
};

// Opening and probing the file happen before the loop, but file reads and the seek back to the
// start are timed.
void BM_PlainFfmpegFrame(benchmark::State& state)
{
    PlainFfmpeg plain;
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        plain.decodeFrame(rgba.data());
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainFfmpegFrame);

} // namespace

BENCHMARK_MAIN();
