#pragma once

// FFmpeg's libraries, opened the first time a video is decoded rather than
// when the program starts: with their own dependencies they are well over a
// hundred shared libraries, which every later symbol lookup (the OpenGL
// driver's among them) would otherwise search. They are opened with local
// symbols and stay open for the rest of the process.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// The FFmpeg functions the decoder calls, under their own names.
struct FfmpegLibrary
{
    // libavutil
    decltype(&::av_dict_free) av_dict_free;
    decltype(&::av_dict_set) av_dict_set;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_frame_unref) av_frame_unref;
    decltype(&::av_free) av_free;
    decltype(&::av_freep) av_freep;
    decltype(&::av_log_format_line2) av_log_format_line2;
    decltype(&::av_log_set_callback) av_log_set_callback;
    decltype(&::av_log_set_level) av_log_set_level;
    decltype(&::av_malloc) av_malloc;
    decltype(&::av_opt_set) av_opt_set;
    decltype(&::av_strerror) av_strerror;
    // libavcodec
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_find_decoder_by_name) avcodec_find_decoder_by_name;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avcodec_get_name) avcodec_get_name;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    // libavformat
    decltype(&::av_find_input_format) av_find_input_format;
    decltype(&::av_read_frame) av_read_frame;
    decltype(&::avformat_alloc_context) avformat_alloc_context;
    decltype(&::avformat_close_input) avformat_close_input;
    decltype(&::avformat_open_input) avformat_open_input;
    decltype(&::avio_alloc_context) avio_alloc_context;
    decltype(&::avio_context_free) avio_context_free;
    // libswscale
    decltype(&::sws_freeContext) sws_freeContext;
    decltype(&::sws_getCachedContext) sws_getCachedContext;
    decltype(&::sws_scale) sws_scale;
};

// The functions, the libraries opened by the first call (thread-safe). Throws
// stdext::exception naming the library or function that could not be found;
// the next call tries again.
const FfmpegLibrary& ffmpeg();
