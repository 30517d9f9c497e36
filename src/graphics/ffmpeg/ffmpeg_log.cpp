/*
 * One-time setup gives FFmpeg a callback that turns its error messages into trimmed lines for the
 * client's logger, on whichever thread logs.
 */
#include "graphics/ffmpeg/ffmpeg_log.h"

#include <cstdarg>
#include <string_view>

#include "core/app/logger.h"
#include "graphics/ffmpeg/ffmpeg_library.h"

namespace {

constexpr int kLineSize = 512;

void forward(void* object, int level, const char* format, va_list arguments)
{
    // Levels grow as severity falls; the check is needed because av_log_set_level binds only
    // FFmpeg's default callback.
    if (level > AV_LOG_ERROR)
        return;
    // FFmpeg splits a message over several calls; the prefix state is the thread's.
    thread_local int s_printPrefix = 1;
    char line[kLineSize];
    // Longer text is cut to 511 characters plus the terminator.
    if (ffmpeg().av_log_format_line2(object, level, format, arguments, line, sizeof line, &s_printPrefix) < 0)
        return;
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    if (!text.empty())
        g_logger.debug("FFmpeg: {}", text);
}

} // namespace

void routeFfmpegLog()
{
    // A static's initializer runs once, even when threads race here.
    static const bool s_routed = [] {
        ffmpeg().av_log_set_level(AV_LOG_ERROR);
        ffmpeg().av_log_set_callback(&forward);
        return true;
    }();
    (void)s_routed;
}
