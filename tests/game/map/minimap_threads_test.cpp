// Path-finding workers reading minimap squares while the logic thread
// stores, loads, rebuilds block images and cleans: every square a worker reads is one that was
// written whole, and a block a worker holds outlives a clean.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/resources/file_stream.h"
#include "game/map/minimap.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"
#include "graphics/graphics.h"

namespace {

using testsupport::TypeBuilder;

// Sets reader threads calling threadGetTile against a main thread that changes the same Minimap,
// first freely and then in a fixed order. The first test gives the threads no schedule: it knows
// each value the square may hold and counts the reads that match none of them. The second steps
// two threads through a handshake of two atomics, so that the clean falls between taking a block
// and reading it.
constexpr uint16_t kSlowGround = 1;
constexpr uint16_t kWall = 2;
constexpr int kWorkers = 3;
constexpr int kRounds = 300;

class MinimapThreadsTest : public testsupport::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        TypeBuilder(ThingCategoryItem, kSlowGround).attr(ThingAttrGround).groundSpeed(300).minimapColor(20);
        TypeBuilder(ThingCategoryItem, kWall).attr(ThingAttrOnBottom).attr(ThingAttrNotWalkable).minimapColor(90);
        // Textures keep their image; none is uploaded here.
        g_graphics.setMaxTextureSize(kTextureSizeLimit);
        m_minimap.init();
    }

    void TearDown() override
    {
        m_minimap.terminate();
        g_graphics.setMaxTextureSize(-1);
        WorldTest::TearDown();
    }

    static constexpr int kTextureSizeLimit = 16384;

    Minimap m_minimap;
};

} // namespace

TEST_F(MinimapThreadsTest, WorkersReadOnlyWholeSquares)
{
    const Position square(70, 70, 7);
    const TilePtr ground = testsupport::tileWith(square, {kSlowGround});
    const TilePtr wall = testsupport::tileWith(square, {kSlowGround, kWall});
    // In order: no stored block (after a clean), plain ground, ground under a wall, and a null
    // tile. The fields are flags, colour and speed, with ground speed 300 kept as 30, so a mixture
    // such as {5, 20, 30} would count as torn.
    const std::vector<MinimapTile> written = {MinimapTile{}, {1, 20, 30}, {5, 90, 30}, {6, 255, 10}};
    m_minimap.updateTile(square, ground);
    const std::string saved = m_minimap.encodeCvmm();

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            while (!done.load()) {
                const auto [block, tile] = m_minimap.threadGetTile(square);
                if (std::find(written.begin(), written.end(), tile) == written.end())
                    ++torn;
                if (block)
                    (void)m_minimap.threadGetTile({square.x + 1, square.y, 7});
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        m_minimap.updateTile(square, round % 2 ? wall : ground);
        m_minimap.updateTile(square, nullptr);
        // Over 300 rounds this gives 30 loads, 60 image builds and 12 cleans; round 0 and every
        // 50th after it run all three.
        if (round % 10 == 0) {
            FileStream in("saved.cvmm", saved);
            m_minimap.decodeCvmm(in);
        }
        // The image is built from squares copied under the lock.
        if (round % 5 == 0)
            m_minimap.updateBlockImage(square);
        if (round % 25 == 0)
            m_minimap.clean();
    }
    // The workers loop until this is set, so it must come before the joins or they would wait
    // forever.
    done = true;
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(MinimapThreadsTest, AHeldBlockOutlivesAClean)
{
    const Position square(70, 70, 7);
    m_minimap.updateTile(square, testsupport::tileWith(square, {kSlowGround}));
    std::atomic<bool> held{false};
    std::atomic<bool> cleaned{false};
    MinimapTile seen;
    std::thread worker([&] {
        const auto [block, tile] = m_minimap.threadGetTile(square);
        held = true;
        while (!cleaned.load())
            std::this_thread::yield();
        // A null block would give the default tile and fail the check below. The plain variable
        // needs no atomic because the main thread reads it only after the join.
        seen = block ? block->getTile(square.x, square.y) : MinimapTile{};
    });
    while (!held.load())
        std::this_thread::yield();
    m_minimap.clean();
    cleaned = true;
    worker.join();
    EXPECT_EQ(seen, (MinimapTile{1, 20, 30}));
    EXPECT_EQ(m_minimap.getTile(square), MinimapTile{});
}
