// The garbage collection's texture collector over the real texture manager
// and real OpenGL (Mesa under Xvfb): which cached textures and animations it
// lets go after 25 idle minutes, and that their GL objects are deleted on the
// main thread.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app/garbage_collection.h"
#include "core/app/seams/texture_cache.h"
#include "graphics/animated_texture.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "graphics/texture_manager_test_support.h"

// After the project's headers: GLEW must come before any other OpenGL header.
#include <GL/glew.h>

namespace {

using TextureCollectionTest = texturetest::TextureManagerFixture;

constexpr int64_t kIdle = GarbageCollection::kTextureIdleTime;

} // namespace

TEST_F(TextureCollectionTest, RegisteredWhileTheGraphicsDeviceIsUp)
{
    EXPECT_EQ(g_textureCache, &g_textures);
    g_graphics.terminate();
    EXPECT_EQ(g_textureCache, nullptr);
}

TEST_F(TextureCollectionTest, DropsOnlyIdleTexturesThatNobodyElseHolds)
{
    struct Case
    {
        const char* name;
        int64_t idleAtCollection;
        bool heldElsewhere;
        bool dropped;
    };
    // In the order of their last lookups: the longest idle first.
    const Case cases[] = {
        {"held by a widget", 10 * kIdle, true, false},
        {"unused for over 25 minutes", kIdle + 1, false, true},
        {"unused for exactly 25 minutes", kIdle, false, false},
        {"used a minute before", kIdle - 60'000, false, false},
    };
    std::vector<std::weak_ptr<Texture>> watches;
    std::vector<TexturePtr> holders;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "images/t" + std::to_string(i);
        writePng(name + ".png", 1, 1, {uint8_t(i), 0, 0, 255});
        if (i > 0)
            m_clock.advance(cases[i - 1].idleAtCollection - cases[i].idleAtCollection);
        const TexturePtr texture = g_textures.getTexture("/" + name, false);
        ASSERT_NE(texture, nullptr);
        watches.push_back(texture);
        if (cases[i].heldElsewhere)
            holders.push_back(texture);
    }
    m_clock.advance(cases[std::size(cases) - 1].idleAtCollection);

    GarbageCollection::texture();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(watches[i].expired(), cases[i].dropped);
    }
    // The dropped file loads again on its next lookup.
    const TexturePtr again = g_textures.getTexture("/images/t1", false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getSize(), Size(1, 1));
    EXPECT_EQ(g_textures.getTexture("/images/t1", false), again);
}

TEST_F(TextureCollectionTest, IdleAnimationsLeaveTheCacheAndTheAnimations)
{
    const std::string apng = animatedPng();
    testsupport::writeFileMakingParents(m_dir / "images/anim.png", apng);
    testsupport::writeFileMakingParents(m_dir / "images/held.png", apng);
    std::weak_ptr<Texture> cached = g_textures.getTexture("/images/anim", false);
    const auto held = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("/images/held", false));
    std::stringstream stream(apng);
    std::weak_ptr<Texture> loose = g_textures.loadTexture(stream);
    ASSERT_FALSE(cached.expired());
    ASSERT_NE(held, nullptr);
    ASSERT_FALSE(loose.expired()) << "the animations hold a texture decoded from a stream";

    m_clock.advance(kIdle + 1);
    GarbageCollection::texture();
    // The cache and the animations were the only holders of the cached file.
    EXPECT_TRUE(cached.expired());
    EXPECT_TRUE(loose.expired());

    // The held animation still moves with the poll.
    held->create();
    held->update();
    const uint32_t frame = held->getCurrentFrameIndex();
    m_clock.advance(100);
    g_textures.poll();
    EXPECT_NE(held->getCurrentFrameIndex(), frame);
    EXPECT_EQ(g_textures.getTexture("/images/held", false), held);
}

TEST_F(TextureCollectionTest, GlObjectsOfDroppedTexturesAreDeletedOnTheMainThread)
{
    writePng("images/gl.png", 2, 2, {0, 255, 0, 255});
    GLuint id = 0;
    {
        const TexturePtr texture = g_textures.getTexture("/images/gl", false);
        ASSERT_NE(texture, nullptr);
        texture->create();
        id = texture->getId();
        ASSERT_TRUE(glIsTexture(id));
    }
    m_clock.advance(kIdle + 1);

    // The collector runs on the logic thread, which has no GL context.
    std::thread logic([] { GarbageCollection::texture(); });
    logic.join();
    EXPECT_TRUE(glIsTexture(id)) << "no GL call off the main thread";
    g_mainDispatcher.poll();
    EXPECT_FALSE(glIsTexture(id));
}
