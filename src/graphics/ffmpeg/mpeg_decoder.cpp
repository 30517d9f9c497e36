#include "graphics/ffmpeg/mpeg_decoder.h"

#include <array>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/stdext/exception.h"
#include "graphics/ffmpeg/ffmpeg_library.h"
#include "graphics/ffmpeg/ffmpeg_log.h"
#include "graphics/ffmpeg/memory_io.h"

namespace {

// What the decoder lets FFmpeg open, by FFmpeg's names: the program-stream
// and video elementary-stream demuxers, and the MPEG-1 video decoder.
constexpr const char* kProgramStream = "mpeg";
constexpr const char* kVideoStream = "mpegvideo";
constexpr const char* kFormatWhitelist = "mpeg,mpegvideo";
constexpr const char* kCodecWhitelist = "mpeg1video";

// The start codes a file of either kind begins with.
constexpr std::string_view kPackHeader("\x00\x00\x01\xba", 4);
constexpr std::string_view kSequenceHeader("\x00\x00\x01\xb3", 4);

constexpr int kBytesPerPixel = 4;
// The scaler flags of FFmpeg's own command-line tool, so that frames come
// out exactly as that tool converts them.
constexpr int kScalerFlags = SWS_BICUBIC;
// Pixels the converter's fast path handles at a time (8 at most in FFmpeg's
// x86 code; 16 leaves room for wider ones).
constexpr int kConverterBlock = 16;

// The demuxer for the bytes, chosen by their first start code so that no
// other demuxer ever probes them.
const AVInputFormat* demuxerFor(std::string_view bytes)
{
    const char* name = nullptr;
    if (bytes.starts_with(kPackHeader))
        name = kProgramStream;
    else if (bytes.starts_with(kSequenceHeader))
        name = kVideoStream;
    else
        throw stdext::exception("not an MPEG program stream or MPEG video stream");
    const AVInputFormat* format = ffmpeg().av_find_input_format(name);
    if (!format)
        throw stdext::exception("FFmpeg has no demuxer '{}'", name);
    return format;
}

std::string errorText(int code)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    ffmpeg().av_strerror(code, text.data(), text.size());
    return text.data();
}

struct FormatCloser
{
    void operator()(AVFormatContext* context) const { ffmpeg().avformat_close_input(&context); }
};
struct CodecFreer
{
    void operator()(AVCodecContext* context) const { ffmpeg().avcodec_free_context(&context); }
};
struct PacketFreer
{
    void operator()(AVPacket* packet) const { ffmpeg().av_packet_free(&packet); }
};
struct FrameFreer
{
    void operator()(AVFrame* frame) const { ffmpeg().av_frame_free(&frame); }
};
struct ScalerFreer
{
    void operator()(SwsContext* scaler) const { ffmpeg().sws_freeContext(scaler); }
};

} // namespace

struct MpegDecoder::Impl
{
    explicit Impl(std::string fileBytes) : bytes(std::move(fileBytes)) {}

    // Reads the bytes from their start with a new demuxer and decoder.
    void open();
    void openDemuxer();
    // Reads up to the first packet of the video stream; other streams are
    // switched off as they turn up.
    void findVideoStream();
    void openDecoder();
    // Hands the decoder the first video packet, whose sequence header sets
    // the size and the frame rate.
    void readSequenceHeader();
    // The next decoded frame in frame; false when the stream gives none.
    bool nextFrame();
    // Feeds the decoder one more packet of the video stream, or the end.
    void feedDecoder();
    void discardOtherStreams();
    void convert(uint8_t* rgba, size_t stride);

    std::string bytes;
    std::unique_ptr<MemoryIo> io;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecFreer> codec;
    std::unique_ptr<AVPacket, PacketFreer> packet{ffmpeg().av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFreer> frame{ffmpeg().av_frame_alloc()};
    std::unique_ptr<SwsContext, ScalerFreer> scaler;
    // Converted rows wider than the caller's, when the caller's are too narrow to convert into.
    std::vector<uint8_t> padded;
    int streamIndex = -1;
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    // The demuxer is exhausted and the decoder was told so.
    bool draining = false;
    // Opened; false after a failed rewind.
    bool usable = false;
};

void MpegDecoder::Impl::openDemuxer()
{
    const AVInputFormat* demuxer = demuxerFor(bytes);
    AVFormatContext* context = ffmpeg().avformat_alloc_context();
    if (!context || !packet || !frame)
        throw std::bad_alloc();
    context->pb = io->context();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    ffmpeg().av_opt_set(context, "format_whitelist", kFormatWhitelist, 0);
    ffmpeg().av_opt_set(context, "codec_whitelist", kCodecWhitelist, 0);
    // On failure FFmpeg frees the context itself.
    const int opened = ffmpeg().avformat_open_input(&context, nullptr, demuxer, nullptr);
    if (opened < 0)
        throw stdext::exception("cannot read the MPEG stream: {}", errorText(opened));
    format.reset(context);
}

void MpegDecoder::Impl::findVideoStream()
{
    while (ffmpeg().av_read_frame(format.get(), packet.get()) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            // Program streams call all MPEG video MPEG-2 until it is decoded.
            const AVCodecID id = stream->codecpar->codec_id;
            if (id != AV_CODEC_ID_MPEG1VIDEO && id != AV_CODEC_ID_MPEG2VIDEO)
                throw stdext::exception("the video is not MPEG-1 but {}", ffmpeg().avcodec_get_name(id));
            streamIndex = packet->stream_index;
            discardOtherStreams();
            return;
        }
        ffmpeg().av_packet_unref(packet.get());
        discardOtherStreams();
    }
    throw stdext::exception("the MPEG stream holds no video");
}

void MpegDecoder::Impl::discardOtherStreams()
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != streamIndex)
            format->streams[i]->discard = AVDISCARD_ALL;
    }
}

void MpegDecoder::Impl::openDecoder()
{
    const AVCodec* decoder = ffmpeg().avcodec_find_decoder_by_name(kCodecWhitelist);
    if (!decoder)
        throw stdext::exception("FFmpeg has no decoder '{}'", kCodecWhitelist);
    codec.reset(ffmpeg().avcodec_alloc_context3(decoder));
    if (!codec)
        throw std::bad_alloc();
    // One thread: frames come out in step with the packets fed, on the caller's thread.
    codec->thread_count = 1;
    AVDictionary* options = nullptr;
    ffmpeg().av_dict_set(&options, "codec_whitelist", kCodecWhitelist, 0);
    const int opened = ffmpeg().avcodec_open2(codec.get(), decoder, &options);
    ffmpeg().av_dict_free(&options);
    if (opened < 0)
        throw stdext::exception("cannot open the MPEG-1 decoder: {}", errorText(opened));
}

void MpegDecoder::Impl::readSequenceHeader()
{
    // A packet the decoder refuses leaves the size unknown, as no header would.
    ffmpeg().avcodec_send_packet(codec.get(), packet.get());
    ffmpeg().av_packet_unref(packet.get());
    // The decoder names what its sequence header (and extension) declared.
    if (codec->codec_id != AV_CODEC_ID_MPEG1VIDEO)
        throw stdext::exception("the video is not MPEG-1 but {}", ffmpeg().avcodec_get_name(codec->codec_id));
    width = codec->width;
    height = codec->height;
    const AVRational rate = codec->framerate;
    frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

bool MpegDecoder::Impl::nextFrame()
{
    for (;;) {
        const int received = ffmpeg().avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0 && codec->codec_id == AV_CODEC_ID_MPEG1VIDEO)
            return true;
        if (received == 0) {
            // A later sequence header switched the stream to MPEG-2: it ends there.
            ffmpeg().av_frame_unref(frame.get());
            return false;
        }
        if (received != AVERROR(EAGAIN) || draining)
            return false;
        feedDecoder();
    }
}

void MpegDecoder::Impl::feedDecoder()
{
    for (;;) {
        if (ffmpeg().av_read_frame(format.get(), packet.get()) < 0) {
            draining = true;
            ffmpeg().avcodec_send_packet(codec.get(), nullptr);
            return;
        }
        const bool video = packet->stream_index == streamIndex;
        // A packet the decoder refuses is skipped, as a damaged one would be.
        const bool accepted = video && ffmpeg().avcodec_send_packet(codec.get(), packet.get()) == 0;
        ffmpeg().av_packet_unref(packet.get());
        if (accepted)
            return;
    }
}

void MpegDecoder::Impl::convert(uint8_t* rgba, size_t stride)
{
    scaler.reset(ffmpeg().sws_getCachedContext(scaler.release(), width, height, AVPixelFormat(frame->format), width,
                                               height, AV_PIX_FMT_RGBA, kScalerFlags, nullptr, nullptr, nullptr));
    if (!scaler)
        throw stdext::exception("cannot convert MPEG-1 frames of pixel format {}", frame->format);
    // The converter's fast path works in blocks of pixels and leaves a row's
    // last partial block alone unless the row has room for a whole one: such
    // rows go through a buffer of padded rows.
    const size_t paddedRow = size_t(FFALIGN(width, kConverterBlock)) * kBytesPerPixel;
    const bool direct = stride >= paddedRow;
    if (!direct)
        padded.resize(paddedRow * size_t(height));
    uint8_t* const planes[4] = {direct ? rgba : padded.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(direct ? stride : paddedRow), 0, 0, 0};
    ffmpeg().sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, strides);
    if (direct)
        return;
    const size_t rowBytes = size_t(width) * kBytesPerPixel;
    for (size_t row = 0; row < size_t(height); ++row)
        std::memcpy(rgba + row * stride, padded.data() + row * paddedRow, rowBytes);
}

void MpegDecoder::Impl::open()
{
    codec.reset();
    format.reset();
    io = std::make_unique<MemoryIo>(bytes);
    streamIndex = -1;
    draining = false;
    usable = false;
    openDemuxer();
    findVideoStream();
    openDecoder();
    readSequenceHeader();
    usable = true;
}

MpegDecoder::MpegDecoder(std::string bytes)
{
    routeFfmpegLog();
    m_impl = std::make_unique<Impl>(std::move(bytes));
    m_impl->open();
}

MpegDecoder::~MpegDecoder() = default;

int MpegDecoder::getWidth() const
{
    return m_impl->width;
}
int MpegDecoder::getHeight() const
{
    return m_impl->height;
}
double MpegDecoder::getFrameRate() const
{
    return m_impl->frameRate;
}

bool MpegDecoder::decodeFrame(uint8_t* rgba, size_t bufferSize, size_t stride)
{
    Impl& impl = *m_impl;
    if (!impl.usable || impl.width <= 0 || impl.height <= 0)
        return false;
    const size_t rowBytes = size_t(impl.width) * kBytesPerPixel;
    // Whole rows: the converter may write up to the stride on the last row too.
    if (stride < rowBytes || stride > size_t(INT_MAX) || bufferSize / stride < size_t(impl.height))
        throw stdext::exception("an RGBA buffer of {} bytes with a stride of {} cannot hold a {}x{} frame", bufferSize,
                                stride, impl.width, impl.height);
    if (!impl.nextFrame())
        return false;
    const bool sameSize = impl.frame->width == impl.width && impl.frame->height == impl.height;
    if (sameSize)
        impl.convert(rgba, stride);
    ffmpeg().av_frame_unref(impl.frame.get());
    return sameSize;
}

bool MpegDecoder::rewind()
{
    // Starting afresh rather than seeking and flushing: a flushed decoder
    // conceals damaged pictures differently from a new one, and a loop must
    // show the same first frame every time.
    Impl& impl = *m_impl;
    const int width = impl.width;
    const int height = impl.height;
    const double frameRate = impl.frameRate;
    try {
        impl.open();
    } catch (const stdext::exception&) {
        impl.usable = false;
    }
    // The same bytes give the same header; the caller's buffers depend on it.
    impl.usable = impl.usable && impl.width == width && impl.height == height;
    impl.width = width;
    impl.height = height;
    impl.frameRate = frameRate;
    return impl.usable;
}
