/*
 * Plays an animation by changing which frame's GL name the animated texture carries. The
 * constructor builds the frame textures, create gives them GL objects, and update then steps
 * m_currentFrame by the durations and copies that frame's name into m_glId. The setters record a
 * flag at once and queue the work on the frames, while get runs on the caller's index and timer
 * and leaves the shared animation alone. m_frames and m_durations are parallel: one index serves
 * both.
 */
#include "graphics/animated_texture.h"

#include "core/app/event_dispatcher.h"
#include "core/stdext/exception.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/image.h"

AnimatedTexture::AnimatedTexture(const Size& size, const std::vector<ImagePtr>& images, std::vector<uint16_t> durations,
                                 uint16_t numPlays, bool buildMipmaps, bool compress)
{
    // update and get index m_durations with a number bounded only by the frame count, so unequal
    // counts would read past its end.
    if (images.size() != durations.size())
        throw stdext::exception(fmt::format("an animated texture of {} frames was given {} frame durations",
                                            images.size(), durations.size()));
    if (!setupSize(size))
        return;
    m_frames.reserve(images.size());
    for (const ImagePtr& image : images)
        m_frames.push_back(std::make_shared<Texture>(image, buildMipmaps, compress));
    setFlag(kHasMipmaps, buildMipmaps);
    m_durations = std::move(durations);
    m_numPlays = numPlays;
    m_animTimer.restart();
}

AnimatedTexture::~AnimatedTexture()
{
    // The GL name is the current frame's: that frame deletes it.
    m_glId = 0;
}

void AnimatedTexture::create()
{
    // The frames are created together, so the current one answers for them all. m_glId is not set
    // here; the next update takes it over.
    if (m_frames.empty() || m_frames[m_currentFrame]->getId() != 0)
        return;
    for (const TexturePtr& frame : m_frames)
        frame->create();
}

template<typename Action>
void AnimatedTexture::forEachFrameOnMainThread(Action action)
{
    if (m_frames.empty())
        return;
    // The task captures copies of the frame pointers and not this, so it can still run after the
    // animated texture is destroyed.
    g_mainDispatcher.addEvent([frames = m_frames, action] {
        for (const TexturePtr& frame : frames)
            action(*frame);
    });
}

void AnimatedTexture::buildHardwareMipmaps()
{
    if (hasMipmaps())
        return;
    // Set before the queued task has run, so that a second call in the meantime queues nothing.
    setFlag(kHasMipmaps, true);
    forEachFrameOnMainThread([](Texture& frame) { frame.buildHardwareMipmaps(); });
}

void AnimatedTexture::setSmooth(bool smooth)
{
    setFlag(kSmooth, smooth);
    forEachFrameOnMainThread([smooth](Texture& frame) { frame.setSmooth(smooth); });
}

void AnimatedTexture::setRepeat(bool repeat)
{
    setFlag(kRepeat, repeat);
    forEachFrameOnMainThread([repeat](Texture& frame) { frame.setRepeat(repeat); });
}

void AnimatedTexture::allowAtlasCache()
{
    for (const TexturePtr& frame : m_frames)
        frame->allowAtlasCache();
}

void AnimatedTexture::update()
{
    if (m_finished || m_frames.empty())
        return;
    // With m_glId at 0 no frame has been shown yet: the timer is skipped and the current frame's
    // name is taken without a step forward.
    if (m_glId != 0) {
        if (m_animTimer.ticksElapsed() < m_durations[m_currentFrame])
            return;
        // Time beyond the duration is dropped and one call moves one frame at most: with durations
        // of 100 ms, a call after 250 ms shows the next frame, not the one after it.
        m_animTimer.restart();
        if (m_currentFrame + 1 < m_frames.size()) {
            ++m_currentFrame;
        } else {
            m_currentFrame = 0;
            // m_numPlays of 0 repeats for ever and leaves m_currentLoop at 0. With 2 plays, the
            // first wrap counts 1 and the second counts 2 and finishes, with the first frame left
            // showing.
            if (m_numPlays != 0 && ++m_currentLoop >= m_numPlays)
                m_finished = true;
        }
    }
    m_glId = m_frames[m_currentFrame]->getId();
    g_drawPool.repaint(DrawPoolType::Foreground);
}

void AnimatedTexture::restart(const AnimatedTexturePtr& texture)
{
    if (!texture)
        return;
    if (onMainThread())
        texture->rewind();
    else
        g_mainDispatcher.addEvent([texture] { texture->rewind(); });
}

void AnimatedTexture::rewind()
{
    m_animTimer.restart();
    m_currentFrame = 0;
    m_currentLoop = 0;
    m_finished = false;
    // While frames have GL objects, the texture's name is its current frame's.
    if (!m_frames.empty() && m_glId != 0)
        m_glId = m_frames.front()->getId();
    g_drawPool.repaint(DrawPoolType::Foreground);
}

TexturePtr AnimatedTexture::get(uint32_t& frameIndex, Timer& timer)
{
    if (m_frames.empty())
        return nullptr;
    // An index from another animation starts this one from its first frame.
    if (frameIndex >= m_frames.size()) {
        frameIndex = 0;
        timer.restart();
    }
    // With durations 100 and 50, index 0 and 120 ms elapsed, the index becomes 1 and the timer
    // restarts; once another 50 ms have passed, it wraps to 0.
    if (timer.ticksElapsed() < m_durations[frameIndex])
        return m_frames[frameIndex];
    timer.restart();
    frameIndex = frameIndex + 1 < m_frames.size() ? frameIndex + 1 : 0;
    return m_frames[frameIndex];
}

TexturePtr AnimatedTexture::getCurrentFrame() const
{
    return m_frames.empty() ? nullptr : m_frames[m_currentFrame];
}
