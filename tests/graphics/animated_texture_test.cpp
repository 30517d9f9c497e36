// Animated textures with real frame textures (Mesa under Xvfb) and a clock
// the test moves: the shared animation's frames, plays and end; animations
// callers keep; the frame setters run on the main thread; borrowed GL names;
// and a refused size.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/stdext/exception.h"
#include "graphics/animated_texture.h"
#include "graphics/gl_test_support.h"
#include "graphics/image.h"

namespace {

using gltest::ManualClock;
using gltest::textureParameter;

// Moves a clock by hand and watches which frame's GL name an animated texture shows. There are two
// ways to play: update drives the animation shared by everyone, with its play count and end, while
// get moves an index and a timer the caller owns. Names exist only after create, and tests that
// follow the shared animation call update once before they count time. Work that touches GL from
// another thread waits in the main dispatcher until poll, so tests check the state before and
// after that call.
class AnimatedTextureDisplayTest : public gltest::GraphicsFixture
{
protected:
    // Makes one blank image for each duration, so the two lists pair up. The durations are moved
    // away only after the loop has read their size. The images look alike, which is why frames are
    // told apart by GL name.
    static std::shared_ptr<AnimatedTexture> make(std::vector<uint16_t> durations, uint16_t numPlays,
                                                 const Size& size = Size(2, 2))
    {
        std::vector<ImagePtr> images;
        for (size_t i = 0; i < durations.size(); ++i)
            images.push_back(std::make_shared<Image>(size));
        return std::make_shared<AnimatedTexture>(size, images, std::move(durations), numPlays);
    }

    // The index of the frame whose GL name the texture shows.
    static int shownFrame(const AnimatedTexture& texture, const std::vector<GLuint>& names)
    {
        // Names are compared because the animated texture has none of its own and borrows that of
        // its current frame.
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == texture.getId())
                return int(i);
        return -1;
    }

    // Lists the GL names in frame order by stepping a private index and timer through get, which
    // leaves the shared animation where it was. It needs at least one frame, and nonzero names
    // need create first.
    static std::vector<GLuint> frameNames(AnimatedTexture& texture)
    {
        std::vector<GLuint> names;
        uint32_t index = 0;
        Timer timer;
        for (size_t i = 0; i < texture.getFrameCount(); ++i) {
            // Starts the timer as if 1,000,000 ms had passed, far beyond any duration used here,
            // so that the next get moves on by one frame.
            timer.restart(1'000'000);
            names.push_back(texture.get(index, timer)->getId());
        }
        // get moved to the next frame each time: the last call gave frame 0.
        std::rotate(names.rbegin(), names.rbegin() + 1, names.rend());
        return names;
    }

    // Time passes only when a test advances it, so a duration can be checked to the millisecond.
    ManualClock m_clock;
};

TEST_F(AnimatedTextureDisplayTest, OnePlayShowsEachFrameThenStopsOnTheFirst)
{
    auto texture = make({100, 100}, 1);
    texture->create();
    const auto names = frameNames(*texture);
    ASSERT_NE(names[0], 0u);
    ASSERT_NE(names[0], names[1]);

    texture->update();
    EXPECT_EQ(shownFrame(*texture, names), 0) << "the first update only takes the GL name";
    // One millisecond short of the duration must change nothing, and the next one must change the
    // frame.
    m_clock.advance(99);
    texture->update();
    EXPECT_EQ(shownFrame(*texture, names), 0);
    m_clock.advance(1);
    texture->update();
    EXPECT_EQ(shownFrame(*texture, names), 1);
    m_clock.advance(100);
    texture->update();
    EXPECT_EQ(shownFrame(*texture, names), 0);
    EXPECT_TRUE(texture->isFinished());
    EXPECT_EQ(texture->getCurrentLoop(), 1u);
    // Five more durations pass to show that the end is final and the first frame stays.
    for (int i = 0; i < 5; ++i) {
        m_clock.advance(100);
        texture->update();
        EXPECT_EQ(shownFrame(*texture, names), 0);
    }
    EXPECT_EQ(texture->getCurrentFrame()->getId(), names[0]);
}

TEST_F(AnimatedTextureDisplayTest, NoPlayCountCyclesForEver)
{
    auto texture = make({100, 50, 100}, 0);
    texture->create();
    const auto names = frameNames(*texture);
    texture->update();
    // Entry i is (i + 1) % 3, over three full rounds.
    const int expected[] = {1, 2, 0, 1, 2, 0, 1, 2, 0};
    // Each wait is the duration of the frame being left: 100 for frame 0, 50 for frame 1, 100 for
    // frame 2. Waits that did not follow the frames would drift within a round.
    const int64_t waits[] = {100, 50, 100};
    for (int step = 0; step < 9; ++step) {
        m_clock.advance(waits[step % 3]);
        texture->update();
        EXPECT_EQ(shownFrame(*texture, names), expected[step]) << "step " << step;
    }
    EXPECT_FALSE(texture->isFinished());
}

TEST_F(AnimatedTextureDisplayTest, NoTimingBeforeTheFramesExist)
{
    auto texture = make({100, 100}, 0);
    // Ten durations pass, yet the index stays at 0, because update does not count time until
    // create has made the frames.
    m_clock.advance(1000);
    texture->update();
    EXPECT_EQ(texture->getCurrentFrameIndex(), 0u);
    EXPECT_EQ(texture->getId(), 0u);
}

TEST_F(AnimatedTextureDisplayTest, CallerAnimationsLoopByTheirOwnTimer)
{
    // The play count of 1 binds only the shared animation. A caller's index still wraps from the
    // last frame to the first.
    auto texture = make({100, 100, 100}, 1);
    const auto frames = std::vector<TexturePtr>{texture->getCurrentFrame()};
    uint32_t index = 2;
    Timer timer;
    m_clock.advance(99);
    TexturePtr shown = texture->get(index, timer);
    EXPECT_EQ(index, 2u) << "the duration has not elapsed";
    m_clock.advance(1);
    shown = texture->get(index, timer);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(shown, frames[0]);
    // Moving on restarts the caller's timer, so the next frame gets its full duration.
    EXPECT_EQ(timer.ticksElapsed(), 0);

    // An index beyond the frames (left from another animation) starts over.
    index = 7;
    // The timer has only just restarted, so the index is brought back into range without waiting
    // for a duration.
    EXPECT_EQ(texture->get(index, timer), frames[0]);
    EXPECT_EQ(index, 0u);
}

TEST_F(AnimatedTextureDisplayTest, FrameSettersRunOnTheMainThread)
{
    auto texture = make({100, 100}, 0);
    texture->create();
    uint32_t index = 0;
    Timer timer;
    const TexturePtr first = texture->get(index, timer);

    // The flags of the animated texture change at once on the calling thread, while the change to
    // the frames is posted. Joining first means the checks below do not race with it.
    std::thread([texture] {
        texture->setSmooth(true);
        texture->setRepeat(true);
        texture->buildHardwareMipmaps();
    }).join();
    EXPECT_TRUE(texture->isSmooth());
    EXPECT_TRUE(texture->isRepeat());
    EXPECT_TRUE(texture->hasMipmaps());
    EXPECT_FALSE(first->isSmooth()) << "the frames change on the main thread";

    // The posted task holds what it works on: the animated texture may go first.
    const GLuint id = first->getId();
    // This drops the last reference the test holds. The frame lives on through first, so its GL
    // name can still be asked about after poll.
    texture.reset();
    g_mainDispatcher.poll();
    EXPECT_TRUE(first->isSmooth());
    EXPECT_TRUE(first->isRepeat());
    EXPECT_TRUE(first->hasMipmaps());
    // This filter needs both settings, smoothing and mipmaps, so it shows that neither undid the
    // other.
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_WRAP_S), GL_REPEAT);
}

TEST_F(AnimatedTextureDisplayTest, ARestartPlaysAFinishedAnimationAgainOnTheMainThread)
{
    auto texture = make({100, 100}, 1);
    texture->create();
    const auto names = frameNames(*texture);
    // The first update takes the name, then two durations of 100 complete the single play.
    texture->update();
    m_clock.advance(100);
    texture->update();
    m_clock.advance(100);
    texture->update();
    ASSERT_TRUE(texture->isFinished());

    // Off the main thread the restart waits for it; the task holds the texture.
    std::thread([texture] { AnimatedTexture::restart(texture); }).join();
    // Still finished after the join, which shows that the request was queued and not carried out
    // on the other thread.
    EXPECT_TRUE(texture->isFinished());
    g_mainDispatcher.poll();
    EXPECT_FALSE(texture->isFinished());
    EXPECT_EQ(texture->getCurrentLoop(), 0u);
    EXPECT_EQ(shownFrame(*texture, names), 0);
    // A full duration is needed again, counted from the restart and not from the end of the first
    // play.
    m_clock.advance(100);
    texture->update();
    EXPECT_EQ(shownFrame(*texture, names), 1);

    // On the main thread it happens at once, from any frame.
    AnimatedTexture::restart(texture);
    EXPECT_EQ(texture->getCurrentFrameIndex(), 0u);
    EXPECT_EQ(shownFrame(*texture, names), 0);
    m_clock.advance(99);
    texture->update();
    EXPECT_EQ(shownFrame(*texture, names), 0) << "the timer started again";
}

TEST_F(AnimatedTextureDisplayTest, AtlasCacheGoesToEveryFrame)
{
    auto texture = make({100, 100}, 0);
    texture->allowAtlasCache();
    // The animated texture itself stays out of the atlas, since the name it shows changes. Only
    // its frames may be placed there.
    EXPECT_FALSE(texture->canCacheInAtlas());
    uint32_t index = 0;
    Timer timer;
    for (int i = 0; i < 2; ++i) {
        // The elapsed second makes each get move on, so the two calls reach frame 1 and then frame
        // 0, covering both.
        timer.restart(1000);
        EXPECT_TRUE(texture->get(index, timer)->canCacheInAtlas());
    }
}

TEST_F(AnimatedTextureDisplayTest, TheBorrowedNameIsLeftToItsFrame)
{
    auto texture = make({100, 100}, 0);
    texture->create();
    texture->update();
    const TexturePtr frame = texture->getCurrentFrame();
    const GLuint id = texture->getId();
    ASSERT_EQ(id, frame->getId());
    texture.reset();
    // Runs anything the destruction posted to the main thread. Without it, a deletion still
    // waiting there would go unnoticed.
    g_mainDispatcher.poll();
    EXPECT_TRUE(glIsTexture(id)) << "the frame still holds it";
    EXPECT_EQ(textureParameter(id, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

TEST_F(AnimatedTextureDisplayTest, ARefusedSizeLeavesNoFramesAndNothingToDo)
{
    g_graphics.setMaxTextureSize(4);
    // 8 × 8 exceeds the limit of 4 just set, so no frame is made and the size stays invalid.
    auto texture = make({100, 100}, 1, Size(8, 8));
    EXPECT_EQ(texture->getFrameCount(), 0u);
    EXPECT_EQ(texture->getSize(), Size(-1, -1));
    // The calls that follow must all cope with an empty frame list, including the posted work that
    // poll runs, and get must return null instead of indexing into it.
    texture->create();
    m_clock.advance(500);
    texture->update();
    texture->setSmooth(true);
    texture->setRepeat(true);
    texture->buildHardwareMipmaps();
    texture->allowAtlasCache();
    g_mainDispatcher.poll();
    uint32_t index = 0;
    Timer timer;
    EXPECT_EQ(texture->get(index, timer), nullptr);
    EXPECT_EQ(texture->getCurrentFrame(), nullptr);
    EXPECT_EQ(texture->getId(), 0u);
}

TEST_F(AnimatedTextureDisplayTest, FramesAndDurationsMustPair)
{
    std::vector<ImagePtr> images{std::make_shared<Image>(Size(2, 2)), std::make_shared<Image>(Size(2, 2))};
    // Two images with one duration are refused in the constructor, so later code can use one index
    // for both lists.
    EXPECT_THROW(AnimatedTexture(Size(2, 2), images, {100}, 0), stdext::exception);
}

} // namespace
