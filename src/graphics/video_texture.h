#pragma once

// A texture that plays an MPEG-1 video held in memory: one GL texture whose
// pixels are replaced frame by frame, looping forever. The alpha variant
// carries a transparency mask in the lower half of each video frame; the
// texture shows the upper half with the mask's red as alpha.
//
// Threads: made on any thread; update runs on the main thread (it uploads).
// The enabled switch and the decoded-frame counter may be used from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/texture.h"

class MpegDecoder;
class VideoTexture;
using VideoTexturePtr = std::shared_ptr<VideoTexture>;

class VideoTexture : public Texture
{
public:
    static constexpr size_t kMaxFileBytes = 33'554'432;
    static constexpr int kMaxWidth = 1920;
    static constexpr int kMaxHeight = 1080;
    static constexpr int kMaxAlphaHeight = 2160;
    static constexpr int64_t kMaxAlphaPixels = 2'073'600;
    static constexpr double kMinFrameRate = 1.0;
    static constexpr double kMaxFrameRate = 60.0;
    // A poll decodes no more frames than this; a video further behind skips ahead.
    static constexpr int kMaxDecodesPerPoll = 2;

    // Takes the file's bytes. An unusable file (size, picture size, frame
    // rate, or no decodable first frame) makes an invalid texture; nothing
    // is logged here. A valid one keeps its first frame for create and is
    // paused until enabled.
    VideoTexture(std::string bytes, bool alpha);
    ~VideoTexture() override;

    // Whether the video's limits allow playing it: width even and at most
    // 1920; a plain video at most 1080 rows, an even number; an alpha video
    // at most 2160 rows, a multiple of 4, and 2,073,600 pixels; 1 to 60
    // frames a second, compared as the exact rate (29.97 passes).
    static bool withinLimits(int width, int height, double frameRate, bool alpha);

    bool valid() const { return m_output != nullptr; }
    // Decodes the next frame into the texture's image, rewinding once at the
    // end of the stream; false when no frame comes even then.
    bool decodeFrame();
    // Plays at g_clock's time (main thread).
    void update();
    // Video textures never enter an atlas.
    void allowAtlasCache() override {}

    void setEnabled(bool enabled) { m_enabled.store(enabled); }
    bool isEnabled() const { return m_enabled.load(); }
    uint32_t getDecodedFrames() const { return m_decodedFrames.load(); }
    double getFrameInterval() const { return m_frameInterval; }
    // When the next frame is due, in g_clock milliseconds; 0 when not scheduled.
    double getNextFrameTime() const { return m_nextFrameTime; }

protected:
    // Decodes the next whole video frame into rgba (width x height RGBA),
    // going back to the first frame at the end of the stream; false when no
    // frame comes even then. A test may make it fail.
    virtual bool decodeNextFrame(std::vector<uint8_t>& rgba);

private:
    bool readyToPlay() const;
    // Decodes the frames due by now, at most kMaxDecodesPerPoll; false when
    // decoding failed (playback is then switched off).
    bool catchUp(double now);
    void applyAlphaMask();
    void upload();

    std::unique_ptr<MpegDecoder> m_decoder;
    ImagePtr m_output;
    // One whole decoded frame; each pixel's fourth byte stays 255.
    std::vector<uint8_t> m_rgba;
    double m_frameInterval = 0.0;
    bool m_alpha = false;
    std::atomic<bool> m_enabled{false};
    std::atomic<uint32_t> m_decodedFrames{0};
    double m_nextFrameTime = 0.0;
};
