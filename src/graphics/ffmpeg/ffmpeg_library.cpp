/*
 * Opens four FFmpeg libraries with dlopen and gathers their functions in one table of pointers,
 * which a static in ffmpeg() keeps for the process. load takes one library at a time: opening it
 * throws if it cannot be loaded, and looking up its functions throws at the first one missing.
 * Callers therefore get a complete table or an exception.
 */
#include "graphics/ffmpeg/ffmpeg_library.h"

#include <dlfcn.h>

extern "C" {
#include <libavutil/macros.h>
}

#include "core/stdext/exception.h"

namespace {

// The libraries of the FFmpeg the client was built against, by soname.
constexpr const char* kAvutil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
// The major version comes from the headers compiled against: 61 there asks for libavcodec.so.61. A
// different major is not opened, since its struct layouts may differ from those compiled in.
constexpr const char* kAvcodec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kSwscale = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);

// One opened library. Never closed: FFmpeg keeps static state (its logging
// callback, its codec tables) that must outlive every decoder.
class OpenLibrary
{
public:
    // RTLD_NOW binds the library's own undefined functions at once, so a broken dependency fails
    // here and not in the middle of decoding.
    explicit OpenLibrary(const char* soname) : m_soname(soname), m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle) {
            // Read before any other dl call, which could replace the message; dlerror may also
            // return null.
            const char* reason = dlerror();
            throw stdext::exception("video decoding is unavailable: cannot open {}: {}", soname,
                                    reason ? reason : "unknown error");
        }
    }

    // The pointer type is deduced from the field, so the compiler cannot tell whether the name
    // fits it: "av_free" paired with api.av_freep would compile and then call the wrong function.
    template<typename Function>
    void resolve(const char* name, Function& target) const
    {
        void* symbol = dlsym(m_handle, name);
        if (!symbol)
            throw stdext::exception("video decoding is unavailable: {} has no function {}", m_soname, name);
        // C++ leaves this cast from object to function pointer to the platform; POSIX requires it
        // to work for dlsym.
        target = reinterpret_cast<Function>(symbol);
    }

private:
    // Not copied, so the name must outlive the object; the sonames above are literals.
    const char* m_soname;
    void* m_handle;
};

void resolveUtil(const OpenLibrary& util, FfmpegLibrary& api)
{
    util.resolve("av_dict_free", api.av_dict_free);
    util.resolve("av_dict_set", api.av_dict_set);
    util.resolve("av_frame_alloc", api.av_frame_alloc);
    util.resolve("av_frame_free", api.av_frame_free);
    util.resolve("av_frame_unref", api.av_frame_unref);
    util.resolve("av_free", api.av_free);
    util.resolve("av_freep", api.av_freep);
    util.resolve("av_log_format_line2", api.av_log_format_line2);
    util.resolve("av_log_set_callback", api.av_log_set_callback);
    util.resolve("av_log_set_level", api.av_log_set_level);
    util.resolve("av_malloc", api.av_malloc);
    util.resolve("av_opt_set", api.av_opt_set);
    util.resolve("av_strerror", api.av_strerror);
}

// The prefix does not tell the library: av_packet_alloc belongs to libavcodec and av_read_frame to
// libavformat, though both begin like the libavutil names.
void resolveCodec(const OpenLibrary& codec, FfmpegLibrary& api)
{
    codec.resolve("av_packet_alloc", api.av_packet_alloc);
    codec.resolve("av_packet_free", api.av_packet_free);
    codec.resolve("av_packet_unref", api.av_packet_unref);
    codec.resolve("avcodec_alloc_context3", api.avcodec_alloc_context3);
    codec.resolve("avcodec_find_decoder_by_name", api.avcodec_find_decoder_by_name);
    codec.resolve("avcodec_free_context", api.avcodec_free_context);
    codec.resolve("avcodec_get_name", api.avcodec_get_name);
    codec.resolve("avcodec_open2", api.avcodec_open2);
    codec.resolve("avcodec_receive_frame", api.avcodec_receive_frame);
    codec.resolve("avcodec_send_packet", api.avcodec_send_packet);
}

void resolveFormat(const OpenLibrary& format, FfmpegLibrary& api)
{
    format.resolve("av_find_input_format", api.av_find_input_format);
    format.resolve("av_read_frame", api.av_read_frame);
    format.resolve("avformat_alloc_context", api.avformat_alloc_context);
    format.resolve("avformat_close_input", api.avformat_close_input);
    format.resolve("avformat_open_input", api.avformat_open_input);
    format.resolve("avio_alloc_context", api.avio_alloc_context);
    format.resolve("avio_context_free", api.avio_context_free);
}

void resolveScale(const OpenLibrary& scale, FfmpegLibrary& api)
{
    scale.resolve("sws_freeContext", api.sws_freeContext);
    scale.resolve("sws_getCachedContext", api.sws_getCachedContext);
    scale.resolve("sws_scale", api.sws_scale);
}

FfmpegLibrary load()
{
    // Zeroed first, so a field without a resolve line stays null. A new function needs both the
    // field and the line.
    FfmpegLibrary api{};
    // Each OpenLibrary lives only for its statement, but the pointers stay valid because nothing
    // closes the handle. libavutil comes first as the others depend on it, so its absence is
    // reported under its own name.
    resolveUtil(OpenLibrary(kAvutil), api);
    resolveCodec(OpenLibrary(kAvcodec), api);
    resolveFormat(OpenLibrary(kAvformat), api);
    resolveScale(OpenLibrary(kSwscale), api);
    return api;
}

} // namespace

// After a failure partway, the retry opens the earlier libraries again, and dlopen returns the
// handles already loaded.
const FfmpegLibrary& ffmpeg()
{
    // A failed load throws out of the initialisation, so the next call tries again.
    static const FfmpegLibrary s_library = load();
    return s_library;
}
