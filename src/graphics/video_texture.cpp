/*
 * Plays a video held in memory as a texture, looping at its end. The constructor checks the limits
 * and decodes the first frame; update then decodes the frames that have come due and uploads only
 * the last. Each frame is decoded whole into m_rgba and its visible part copied to m_output, which
 * for alpha videos is the upper half, masked by the lower.
 */
#include "graphics/video_texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "core/base/clock.h"
#include "core/stdext/exception.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/ffmpeg/mpeg_decoder.h"
#include "graphics/image.h"
#include "graphics/platform_window.h"

namespace {

constexpr int kBytesPerPixel = 4;
constexpr uint8_t kOpaque = 255;
constexpr double kMillisPerSecond = 1000.0;

std::unique_ptr<MpegDecoder> openDecoder(std::string bytes)
{
    try {
        return std::make_unique<MpegDecoder>(std::move(bytes));
    } catch (const stdext::exception&) {
        return nullptr;
    }
}

} // namespace

VideoTexture::VideoTexture(std::string bytes, bool alpha)
{
    // Each early return leaves m_decoder and m_output null, and decodeFrame and readyToPlay then
    // refuse to work.
    if (bytes.empty() || bytes.size() > kMaxFileBytes)
        return;
    auto decoder = openDecoder(std::move(bytes));
    if (!decoder || !withinLimits(decoder->getWidth(), decoder->getHeight(), decoder->getFrameRate(), alpha))
        return;
    const int width = decoder->getWidth();
    const int height = decoder->getHeight();
    m_decoder = std::move(decoder);
    m_alpha = alpha;
    m_frameInterval = kMillisPerSecond / m_decoder->getFrameRate();
    // An alpha video of 64x128 gives a 64x64 output, while m_rgba keeps all 128 rows.
    m_output = std::make_shared<Image>(Size(width, alpha ? height / 2 : height), kBytesPerPixel);
    m_rgba.assign(size_t(width) * size_t(height) * kBytesPerPixel, kOpaque);
    if (!decodeFrame()) {
        m_output.reset();
        m_decoder.reset();
        return;
    }
    updateImage(m_output);
}

VideoTexture::~VideoTexture() = default;

bool VideoTexture::withinLimits(int width, int height, double frameRate, bool alpha)
{
    if (width < 1 || width > kMaxWidth || width % 2 != 0)
        return false;
    // Written as a negated range so that a NaN rate, which fails every comparison, is rejected
    // too.
    if (!(frameRate >= kMinFrameRate && frameRate <= kMaxFrameRate))
        return false;
    if (!alpha)
        return height >= 1 && height <= kMaxHeight && height % 2 == 0;
    // A multiple of 4 leaves each half an even height. The product is taken in 64 bits so that it
    // cannot overflow int.
    return height >= 1 && height <= kMaxAlphaHeight && height % 4 == 0 && int64_t(width) * height <= kMaxAlphaPixels;
}

bool VideoTexture::decodeFrame()
{
    if (!m_output || !decodeNextFrame(m_rgba))
        return false;
    auto& pixels = m_output->getPixels();
    std::copy_n(m_rgba.begin(), pixels.size(), pixels.begin());
    if (m_alpha)
        applyAlphaMask();
    m_decodedFrames.fetch_add(1);
    return true;
}

bool VideoTexture::decodeNextFrame(std::vector<uint8_t>& rgba)
{
    const size_t stride = size_t(m_decoder->getWidth()) * kBytesPerPixel;
    try {
        if (m_decoder->decodeFrame(rgba.data(), rgba.size(), stride))
            return true;
        // No frame usually means the end of the stream, so one rewind and retry makes the video
        // loop; a second failure is final.
        return m_decoder->rewind() && m_decoder->decodeFrame(rgba.data(), rgba.size(), stride);
    } catch (const stdext::exception&) {
        return false;
    }
}

// Each pixel's alpha is the red of the pixel at its place in the lower half;
// where that is 0 the pixel is black as well, so nothing bleeds through filtering.
void VideoTexture::applyAlphaMask()
{
    auto& pixels = m_output->getPixels();
    // The mask starts where the visible half ends: at byte 16384 for a 64x128 frame.
    const uint8_t* mask = m_rgba.data() + pixels.size();
    for (size_t at = 0; at < pixels.size(); at += kBytesPerPixel) {
        const uint8_t alpha = mask[at];
        pixels[at + 3] = alpha;
        if (alpha == 0)
            std::fill_n(pixels.begin() + long(at), 3, uint8_t(0));
    }
}

void VideoTexture::update()
{
    if (!readyToPlay()) {
        // Zero means nothing is scheduled. After a pause, playback goes on one interval later
        // instead of catching up on the missed time.
        m_nextFrameTime = 0.0;
        return;
    }
    const auto now = double(g_clock.millis());
    if (m_nextFrameTime == 0.0)
        m_nextFrameTime = now + m_frameInterval;
    if (m_nextFrameTime > now)
        return;
    if (!catchUp(now))
        return;
    upload();
    g_drawPool.repaint(DrawPoolType::Foreground);
}

bool VideoTexture::readyToPlay() const
{
    // The GL texture must be there and of the output's size before frames go into it.
    return m_output && m_enabled.load() && g_window.isVisible() && m_glId != 0 && m_size == m_output->getSize();
}

// With a 40 ms interval, a frame due at 1000 and now 1090, three decodes move the due time to
// 1120, unless the cap stops them first.
bool VideoTexture::catchUp(double now)
{
    for (int decoded = 1;; ++decoded) {
        if (!decodeFrame()) {
            // A failed decode pauses the video, so later polls do not repeat the failure.
            m_enabled.exchange(false);
            return false;
        }
        m_nextFrameTime += m_frameInterval;
        if (now < m_nextFrameTime)
            return true;
        if (decoded == kMaxDecodesPerPoll) {
            // At the cap the remaining backlog is dropped and timing restarts from now.
            m_nextFrameTime = now + m_frameInterval;
            return true;
        }
    }
}

void VideoTexture::upload()
{
    noteContentChange();
    // glTexSubImage2D writes into the bound texture's existing storage, so binding comes first and
    // the sizes must match, as readyToPlay checks.
    bind();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_output->getWidth(), m_output->getHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                    m_output->getPixelData());
}
