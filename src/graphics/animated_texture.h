#pragma once

#include <cstdint>
#include <vector>

#include "graphics/texture.h"

class AnimatedTexture;
using AnimatedTexturePtr = std::shared_ptr<AnimatedTexture>;

// An animation of ready frame textures that switches between them by the frame
// durations. The shared animation (update, getCurrentFrame) is advanced by the
// texture manager on the main thread and may stop after a number of plays;
// callers that keep their own frame index and timer (get) loop for ever.
//
// Its own GL name is the one of the frame it shows: borrowed, never deleted
// through the animated texture. A size above the graphics device's maximum
// leaves it without frames, and then every operation does nothing.
class AnimatedTexture : public Texture
{
public:
    // One frame texture per image (no GL work yet); images and durations are
    // of the same count, or stdext::exception is thrown.
    AnimatedTexture(const Size& size, const std::vector<ImagePtr>& images, std::vector<uint16_t> durations,
                    uint16_t numPlays, bool buildMipmaps = false, bool compress = false);
    ~AnimatedTexture() override;

    // Creates every frame while the current one has no GL object (main thread).
    void create() override;
    // The frame setters run on the main thread for every frame; the own flag
    // is recorded at once.
    void buildHardwareMipmaps() override;
    void setSmooth(bool smooth) override;
    void setRepeat(bool repeat) override;
    bool isAnimatedTexture() const override { return true; }
    void allowAtlasCache() override;

    // Advances the shared animation (main thread).
    void update();
    // Plays the shared animation again from its first frame, its plays
    // counted anew. Done on the main thread, which advances the animation: at
    // once when called there, else by a task that holds the texture.
    static void restart(const AnimatedTexturePtr& texture);
    // The frame of an animation the caller keeps: frameIndex and timer are
    // the caller's, starting at 0 and a started timer. Null without frames.
    TexturePtr get(uint32_t& frameIndex, Timer& timer);
    // The frame of the shared animation; null without frames.
    TexturePtr getCurrentFrame() const;

    size_t getFrameCount() const { return m_frames.size(); }
    uint32_t getCurrentFrameIndex() const { return m_currentFrame; }
    uint32_t getCurrentLoop() const { return m_currentLoop; }
    uint32_t getNumPlays() const { return m_numPlays; }
    bool isFinished() const { return m_finished; }

private:
    void rewind();
    // Runs the action on every frame, on the main thread; the task holds the frames.
    template<typename Action>
    void forEachFrameOnMainThread(Action action);

    std::vector<TexturePtr> m_frames;
    std::vector<uint16_t> m_durations;
    uint32_t m_currentFrame = 0;
    uint32_t m_currentLoop = 0;
    uint32_t m_numPlays = 0;
    Timer m_animTimer;
    // The timer stopped: the shared animation has played numPlays times.
    bool m_finished = false;
};
