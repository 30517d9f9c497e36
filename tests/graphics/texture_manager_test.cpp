// The texture manager over a real file system directory and real OpenGL
// (Mesa under Xvfb): cache keys, failures, animations and their poll,
// downloads, smoothness, the matrix registry, clearing the cache, live
// reload and lookups from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <physfs.h>

#include "core/app/platform.h"
#include "core/resources/download_store.h"
#include "core/test_support.h"
#include "graphics/animated_texture.h"
#include "graphics/apng_test_writer.h"
#include "graphics/gl_test_support.h"
#include "graphics/image.h"
#include "graphics/image_test_support.h"
#include "graphics/texture.h"
#include "graphics/texture_manager_test_support.h"

namespace {

using gltest::readLevel;
using imagetest::commandOutput;
using imagetest::encodeRgba;
using imagetest::filled;
using testsupport::LogWatch;

// Finished downloads the test hands out by name.
class TestDownloadStore : public DownloadStore
{
public:
    // Looks up by the key that keyOf takes from the path, so "/downloads/x.png" finds what put
    // stored as "x.png". A name not in the map gives null, and the texture manager then turns to
    // the file system.
    std::shared_ptr<const std::string> findDownload(std::string_view path) override
    {
        std::lock_guard lock(m_mutex);
        ++m_lookups;
        const auto it = m_files.find(std::string(keyOf(path)));
        return it == m_files.end() ? nullptr : it->second;
    }
    void put(const std::string& name, std::string bytes)
    {
        std::lock_guard lock(m_mutex);
        // Each put makes a new string object, even under a name already there. Bytes handed out
        // earlier are not overwritten and live as long as someone holds them, so a replaced
        // download can be told from the old one.
        m_files[name] = std::make_shared<const std::string>(std::move(bytes));
    }
    void remove(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        m_files.erase(name);
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const std::string>> m_files;
    int m_lookups = 0;
};

using TextureManagerDisplayTest = texturetest::TextureManagerFixture;

// The manager adds ".png" to a name without it, so both names read a.png. The cache goes by the
// name asked for, hence two textures of the same size from one file.
TEST_F(TextureManagerDisplayTest, NamesWithAndWithoutExtensionAreSeparateEntries)
{
    writePng("images/a.png", 2, 3, {255, 0, 0, 255});
    // The clock is read before the load and again after the checks; the texture's load time must
    // lie between the two readings, ends included.
    const int64_t before = g_platform.getCurrentFileTime();
    const TexturePtr plain = g_textures.getTexture("/images/a", false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getSize(), Size(2, 3));
    EXPECT_FALSE(plain->isAnimatedTexture());
    EXPECT_TRUE(plain->canCacheInAtlas());
    EXPECT_GE(plain->getLoadTime(), before);
    EXPECT_LE(plain->getLoadTime(), g_platform.getCurrentFileTime());

    EXPECT_EQ(g_textures.getTexture("/images/a", false), plain);
    const TexturePtr named = g_textures.getTexture("/images/a.png", false);
    ASSERT_NE(named, nullptr);
    EXPECT_NE(named, plain);
    EXPECT_EQ(named->getSize(), Size(2, 3));
}

// A failed lookup logs one line and leaves nothing in the cache: the same name succeeds as soon as
// the file is there, without clearing the cache first.
TEST_F(TextureManagerDisplayTest, UnreadableFilesAreLoggedAndTriedAgain)
{
    {
        LogWatch log;
        EXPECT_EQ(g_textures.getTexture("/images/b.gif", false), nullptr);
        EXPECT_EQ(log.count("Unable to load texture '/images/b.gif': "), 1);
    }
    // The name gets ".png": the file read is b.gif.png.
    writePng("images/b.gif.png", 1, 1, {1, 2, 3, 255});
    const TexturePtr texture = g_textures.getTexture("/images/b.gif", false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getSize(), Size(1, 1));
}

// Unlike a missing file, a file that was read but that no decoder accepts adds nothing to the log.
// The stream below starts with a GIF signature but has no picture after it, and gives null too.
TEST_F(TextureManagerDisplayTest, ContentNoDecoderTakesGivesNullSilently)
{
    testsupport::writeFileMakingParents(m_dir / "images/c.png", "not a picture at all");
    LogWatch log;
    EXPECT_EQ(g_textures.getTexture("/images/c", false), nullptr);
    EXPECT_EQ(log.count("Unable to load texture"), 0);

    std::stringstream garbage("GIF89a and nothing after it");
    EXPECT_EQ(g_textures.loadTexture(garbage), nullptr);
}

TEST_F(TextureManagerDisplayTest, SmoothnessFollowsTheLatestLookup)
{
    writePng("images/s.png", 2, 2, {0, 0, 255, 255});
    const TexturePtr texture = g_textures.getTexture("/images/s", false);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->isSmooth());
    // Smoothness is not part of the cache key. The lookup returns the one shared texture and
    // switches its flag, which changes it for everyone who holds it.
    EXPECT_EQ(g_textures.getTexture("/images/s", true), texture);
    EXPECT_TRUE(texture->isSmooth());
    // Preloading a name already in the cache also applies its smoothness argument, here turning
    // the flag back off.
    g_textures.preload("/images/s", false);
    EXPECT_FALSE(texture->isSmooth());
}

TEST_F(TextureManagerDisplayTest, AnimatedPngsAreAdvancedByThePoll)
{
    testsupport::writeFileMakingParents(m_dir / "images/anim.png", animatedPng());
    const auto texture = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("/images/anim", false));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getFrameCount(), 3u);
    EXPECT_EQ(texture->getNumPlays(), 2u);
    EXPECT_EQ(texture->getSize(), Size(8, 8));
    texture->create();

    // The wait before the first poll does not count as playing time: after 1000 ms, ten frame
    // durations, the animation still shows frame 0.
    m_clock.advance(1000);
    g_textures.poll();
    EXPECT_EQ(texture->getCurrentFrameIndex(), 0u);
    ASSERT_NE(texture->getId(), 0u);
    // Six frame durations are two plays; it then rests on the first frame.
    const uint32_t expected[] = {1, 2, 0, 1, 2, 0, 0};
    // Each step is one frame duration. The third poll wraps from frame 2 to 0 and ends the first
    // play, the sixth ends the second, and the seventh finds the animation still on frame 0.
    for (const uint32_t frame : expected) {
        m_clock.advance(100);
        g_textures.poll();
        EXPECT_EQ(texture->getCurrentFrameIndex(), frame);
    }
    EXPECT_TRUE(texture->isFinished());
}

TEST_F(TextureManagerDisplayTest, GifAndJpegContentLoadsUnderPictureNames)
{
    // Two frames of 4 x 2 looping forever, and a JPEG, both stored under
    // ".png" names; the content picks the decoder.
    const auto gif = m_dir / "images/b.png";
    const auto jpeg = m_dir / "images/j.png";
    // The convert commands write straight to disk, so the images directory must exist before they
    // run.
    std::filesystem::create_directories(gif.parent_path());
    // The "gif:" prefix sets the output format whatever the file name says, and "-loop 0" asks for
    // endless repetition, which the texture reports as 0 plays.
    ASSERT_TRUE(commandOutput("/usr/bin/convert -delay 5 -loop 0 -size 4x2 xc:red xc:blue gif:'" + gif.string() + "'"));
    ASSERT_TRUE(commandOutput("/usr/bin/convert -size 4x2 xc:green jpeg:'" + jpeg.string() + "'"));

    const auto animated = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("/images/b", false));
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(animated->getFrameCount(), 2u);
    EXPECT_EQ(animated->getNumPlays(), 0u) << "the file loops forever";
    EXPECT_EQ(animated->getSize(), Size(4, 2));

    const TexturePtr still = g_textures.getTexture("/images/j", false);
    ASSERT_NE(still, nullptr);
    EXPECT_FALSE(still->isAnimatedTexture());
    EXPECT_EQ(still->getSize(), Size(4, 2));
}

TEST_F(TextureManagerDisplayTest, PollRunsAtMostEverySixteenMilliseconds)
{
    // A stream of an animated PNG joins the polled animations.
    std::stringstream stream(animatedPng());
    const auto texture = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.loadTexture(stream));
    ASSERT_NE(texture, nullptr);
    texture->create();
    m_clock.advance(1000);
    g_textures.poll();
    m_clock.advance(100);
    g_textures.poll();
    ASSERT_EQ(texture->getCurrentFrameIndex(), 1u);

    // A late poll moves one frame only: 200 ms cover two frame durations, yet the index goes from
    // 1 to 2 and not on to 0.
    m_clock.advance(200);
    g_textures.poll();
    ASSERT_EQ(texture->getCurrentFrameIndex(), 2u);
    // The frame is due again, but the poll waits for 16 ms since its last run.
    m_clock.advance(15);
    g_textures.poll();
    EXPECT_EQ(texture->getCurrentFrameIndex(), 2u);
    // 15 + 85 makes 100 ms since the last poll that ran, well past the 16 ms limit, so this one
    // runs and wraps from frame 2 to 0.
    m_clock.advance(85);
    g_textures.poll();
    EXPECT_EQ(texture->getCurrentFrameIndex(), 0u);
}

TEST_F(TextureManagerDisplayTest, PlayCountsBeyondSixteenBitsStayFinite)
{
    // The file's play count is 32-bit: 65,536 plays must not become "forever".
    apngtest::ApngPlan plan;
    plan.frames = {{}, {}};
    for (auto& frame : plan.frames)
        frame.rows = apngtest::scanlines(1, 1, {1, 2, 3, 255});
    const struct
    {
        uint32_t plays;
        // Counts above 65535 are clamped, not cut to their low 16 bits. Cutting would turn 65536
        // into 0, which means forever, and 70000 into 4464.
        uint32_t expected;
    } cases[] = {{0, 0}, {3, 3}, {65535, 65535}, {65536, 65535}, {70000, 65535}};
    for (const auto& c : cases) {
        plan.plays = c.plays;
        std::stringstream stream(apngtest::writeApng(plan));
        const auto texture = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.loadTexture(stream));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getNumPlays(), c.expected) << "plays " << c.plays;
    }
}

TEST_F(TextureManagerDisplayTest, DownloadsAreDecodedOnceWhileTheirBytesStay)
{
    TestDownloadStore store;
    // The global points at a local of this test. If an ASSERT returns early, the fixture's
    // TearDown still sets it back to null before it clears the cache.
    g_downloadStore = &store;
    // The sizes tell the sources apart: 4 x 4 is the file, 2 x 2 the first download, 3 x 3 its
    // replacement.
    writePng("downloads/x.png", 4, 4, {0, 0, 255, 255});
    store.put("x.png", encodeRgba(2, 2, filled(2, 2, {255, 0, 0, 255})));

    const TexturePtr first = g_textures.getTexture("/downloads/x.png", false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getSize(), Size(2, 2)) << "the download, not the file";
    EXPECT_FALSE(first->canCacheInAtlas());
    // The bytes in the store are still the same object, so the lookup returns the texture already
    // decoded and only updates its smoothness.
    EXPECT_EQ(g_textures.getTexture("/downloads/x.png", true), first);
    EXPECT_TRUE(first->isSmooth());

    store.put("x.png", encodeRgba(3, 3, filled(3, 3, {0, 255, 0, 255})));
    const TexturePtr second = g_textures.getTexture("/downloads/x.png", false);
    ASSERT_NE(second, nullptr);
    // The first texture is still held here, so its address cannot have been reused and the
    // comparison really shows a second decode.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getSize(), Size(3, 3));

    // Animated downloads are decoded, and join the animations, once.
    store.put("anim.png", animatedPng());
    const TexturePtr animated = g_textures.getTexture("/downloads/anim.png", false);
    ASSERT_NE(animated, nullptr);
    EXPECT_TRUE(animated->isAnimatedTexture());
    EXPECT_EQ(g_textures.getTexture("/downloads/anim.png", false), animated);

    // Without the download, the file system serves the name.
    store.remove("x.png");
    const TexturePtr file = g_textures.getTexture("/downloads/x.png", false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getSize(), Size(4, 4));
    g_downloadStore = nullptr;
    // With no store set at all, the name still resolves to the file's texture, already cached by
    // the lookup before.
    EXPECT_EQ(g_textures.getTexture("/downloads/x.png", false), file);
}

TEST_F(TextureManagerDisplayTest, MatrixIdsOnePerSizeAndOrientation)
{
    const uint16_t upright = g_textures.getMatrixId(Size(32, 32), false);
    const uint16_t flipped = g_textures.getMatrixId(Size(32, 32), true);
    EXPECT_NE(upright, flipped);
    EXPECT_EQ(g_textures.getMatrixId(Size(32, 32), false), upright);

    const Matrix3* matrix = g_textures.getMatrixById(upright);
    ASSERT_NE(matrix, nullptr);
    // The matrix scales pixels to the range 0 to 1. For a height of 32, upright maps y = 8 to
    // 0.25; flipped uses -1/32 and an offset of 1, so y = 8 gives 0.75. The sizes are powers of
    // two, so these floats are exact and can be compared with ==.
    const float w = 1.0f / 32.0f;
    EXPECT_EQ(matrix->values(), (std::array<float, 9>{w, 0, 0, 0, w, 0, 0, 0, 1}));
    ASSERT_NE(g_textures.getMatrixById(flipped), nullptr);
    EXPECT_EQ(g_textures.getMatrixById(flipped)->values(), (std::array<float, 9>{w, 0, 0, 0, -w, 0, 0, 1, 1}));
    EXPECT_EQ(g_textures.getMatrixById(UINT16_MAX), nullptr);
    EXPECT_EQ(TextureManager::toMatrix(Size(4, 2), false).values(),
              (std::array<float, 9>{0.25f, 0, 0, 0, 0.5f, 0, 0, 0, 1}));

    // Ids and matrices outlive a restart of the device: an id never comes
    // to name another size's matrix.
    const uint16_t odd = g_textures.getMatrixId(Size(77, 33), false);
    g_graphics.terminate();
    g_graphics.init();
    const uint16_t other = g_textures.getMatrixId(Size(78, 33), false);
    EXPECT_NE(other, odd);
    EXPECT_EQ(g_textures.getMatrixById(odd)->values(), TextureManager::toMatrix(Size(77, 33), false).values());
    // Compares addresses, not values: a pointer from getMatrixById stays good after more sizes are
    // registered and after the device restarts.
    EXPECT_EQ(g_textures.getMatrixById(upright), matrix) << "a published matrix never moves";
}

TEST_F(TextureManagerDisplayTest, MatrixIdsAgreeAcrossThreads)
{
    constexpr int kThreads = 8, kSizes = 300;
    // Each thread writes only to its own inner vector, all sized beforehand, so the results need
    // no lock.
    std::vector<std::vector<uint16_t>> ids(kThreads, std::vector<uint16_t>(kSizes * 2));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ids] {
            // Each thread starts at another key.
            for (int n = 0; n < kSizes * 2; ++n) {
                // A key packs size and orientation: k = 5 is Size(1002, 7) flipped, k = 4 the same
                // size upright. Thread 1 starts at key 37 and thread 7 at 259, so different
                // threads are first to register different keys.
                const int k = (n + t * 37) % (kSizes * 2);
                ids[size_t(t)][size_t(k)] = g_textures.getMatrixId(Size(1000 + k / 2, 7), k % 2 == 1);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::set<uint16_t> distinct;
    for (int k = 0; k < kSizes * 2; ++k) {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(ids[size_t(t)][size_t(k)], ids[0][size_t(k)]) << "key " << k;
        distinct.insert(ids[0][size_t(k)]);
        const Matrix3* matrix = g_textures.getMatrixById(ids[0][size_t(k)]);
        ASSERT_NE(matrix, nullptr);
        EXPECT_EQ(matrix->values(), TextureManager::toMatrix(Size(1000 + k / 2, 7), k % 2 == 1).values());
    }
    // The 300 sizes in two orientations must give 600 ids; fewer would mean that two keys share a
    // matrix.
    EXPECT_EQ(distinct.size(), size_t(kSizes * 2));
}

TEST_F(TextureManagerDisplayTest, ClearCacheFreezesHeldAnimations)
{
    testsupport::writeFileMakingParents(m_dir / "images/anim.png", animatedPng());
    const auto held = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("/images/anim", false));
    ASSERT_NE(held, nullptr);
    held->create();
    m_clock.advance(1000);
    g_textures.poll();
    m_clock.advance(100);
    g_textures.poll();
    ASSERT_EQ(held->getCurrentFrameIndex(), 1u);

    // Clearing drops the manager's own references, in the cache and among the polled animations.
    // The texture lives on through the test's pointer, but the poll no longer reaches it: the next
    // 100 ms would otherwise bring frame 2.
    g_textures.clearCache();
    m_clock.advance(100);
    g_textures.poll();
    EXPECT_EQ(held->getCurrentFrameIndex(), 1u);
    const TexturePtr reloaded = g_textures.getTexture("/images/anim", false);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, held);
}

TEST_F(TextureManagerDisplayTest, LiveReloadUploadsChangedFiles)
{
    writePng("images/live.png", 2, 2, {255, 0, 0, 255});
    writePng("images/undrawn.png", 2, 2, {255, 0, 0, 255});
    const TexturePtr drawn = g_textures.getTexture("/images/live", false);
    const TexturePtr undrawn = g_textures.getTexture("/images/undrawn", false);
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(undrawn, nullptr);
    // Only this texture gets a GL object. The other keeps id 0, which separates the two paths of
    // the reload: upload at once, or just keep the new pixels for a later create.
    drawn->create();
    const int64_t loaded = drawn->getLoadTime();
    g_textures.liveReload();

    // Nothing changed: nothing is read again.
    m_clock.advance(1000);
    g_mainDispatcher.poll();
    EXPECT_EQ(drawn->getLoadTime(), loaded);

    writePng("images/live.png", 2, 2, {0, 0, 255, 255});
    writePng("images/undrawn.png", 1, 1, {0, 255, 0, 255});
    // The new write time is pushed 10 seconds on, since a rewrite this soon after the load might
    // not show as a later time. The reload goes by that time to find changed files.
    touchLater("images/live.png");
    touchLater("images/undrawn.png");
    // Whatever is bound while the cycle runs is not written into.
    Texture bystander(Size(2, 2));
    bystander.bind();
    // The reload cycle runs from the main dispatcher, so it takes both the clock moving on and a
    // dispatcher poll to set it off.
    m_clock.advance(1000);
    g_mainDispatcher.poll();

    EXPECT_EQ(readLevel(drawn->getId(), 0), filled(2, 2, {0, 0, 255, 255}));
    EXPECT_GT(drawn->getLoadTime(), loaded);
    EXPECT_EQ(undrawn->getId(), 0u) << "a texture never drawn is not uploaded by the reload";
    EXPECT_EQ(undrawn->getSize(), Size(1, 1));
    // The bystander was created without pixels and must still read as zeros; an upload that did
    // not bind its own texture first would have landed here.
    EXPECT_EQ(readLevel(bystander.getId(), 0), filled(2, 2, {0, 0, 0, 0}));
    undrawn->create();
    EXPECT_EQ(readLevel(undrawn->getId(), 0), filled(1, 1, {0, 255, 0, 255}));
}

TEST_F(TextureManagerDisplayTest, LiveReloadLeavesAnimationsWhole)
{
    testsupport::writeFileMakingParents(m_dir / "images/anim.png", animatedPng());
    const auto texture = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("/images/anim", false));
    ASSERT_NE(texture, nullptr);
    texture->create();
    texture->update();
    // Each frame is a texture of its own. Holding this one lets the same GL object be read before
    // and after the reload.
    const TexturePtr frame = texture->getCurrentFrame();
    const auto before = readLevel(frame->getId(), 0);
    g_textures.liveReload();

    // A still picture in its place is not written into whichever frame shows.
    writePng("images/anim.png", 8, 8, {0, 0, 255, 255});
    touchLater("images/anim.png");
    m_clock.advance(1000);
    // Only the dispatcher is polled, not the texture manager, so the animation does not advance
    // and any change in the pixels could only come from the reload.
    g_mainDispatcher.poll();
    EXPECT_EQ(readLevel(frame->getId(), 0), before);
    EXPECT_EQ(texture->getFrameCount(), 3u);
}

TEST_F(TextureManagerDisplayTest, ConcurrentLookupsAllGetWorkingTextures)
{
    constexpr int kFiles = 12, kThreads = 6;
    // The width is i + 1, so a lookup that returned another file's texture would show by its size.
    for (int i = 0; i < kFiles; ++i)
        writePng("images/t" + std::to_string(i) + ".png", i + 1, 2, {uint8_t(i), 0, 0, 255});
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures] {
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < kFiles; ++i) {
                    // While threads race for a name not yet cached, this checks only that each
                    // gets a usable texture, not that all get the same one. Identity is checked
                    // after the join. Failures are counted in an atomic and asserted on the main
                    // thread.
                    const TexturePtr texture = g_textures.getTexture("/images/t" + std::to_string(i), false);
                    if (!texture || texture->getSize() != Size(i + 1, 2))
                        ++failures;
                }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "/images/t" + std::to_string(i);
        const TexturePtr cached = g_textures.getTexture(name, false);
        EXPECT_EQ(g_textures.getTexture(name, false), cached) << "one texture per path once settled";
    }
}

} // namespace
