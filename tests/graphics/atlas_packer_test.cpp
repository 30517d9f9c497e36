/*
 * Checks how the packer hands out rectangles from its layers and what it keeps afterwards. A layer
 * starts as one free region; take cuts the request from the top-left corner of the region it picks
 * and returns the rest to the free list. Regions given back through park are held apart from that
 * list and come out again through reclaim. The tests therefore compare both the rectangle returned
 * and the free list left behind, which carries over from one take to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "graphics/atlas_packer.h"

namespace {

// Copies the free regions in the packer's own iteration order, so a snapshot stays as it was while
// the packer changes and two snapshots can be compared element by element.
std::vector<FreeRegion> freeList(const AtlasPacker& packer)
{
    return {packer.freeRegions().begin(), packer.freeRegions().end()};
}

TEST(AtlasPackerTest, PlacingInAnEmptyLayerLeavesRightBelowAndCorner)
{
    AtlasPacker packer;
    packer.addLayer(0, 1024, 1024);
    const auto taken = packer.take(100, 50);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, (FreeRegion{0, 0, 100, 50, 0}));
    // Fields are x, y, width, height and layer. The right piece is as tall as the request (1024 -
    // 100 = 924 by 50), the piece below is as wide as it (100 by 1024 - 50 = 974), and the corner
    // takes the rest; none of them overlap.
    const std::vector<FreeRegion> expected = {
        {100, 0, 924, 50, 0},
        {0, 50, 100, 974, 0},
        {100, 50, 924, 974, 0},
    };
    auto actual = freeList(packer);
    EXPECT_EQ(actual.size(), 3u);
    for (const auto& region : expected)
        EXPECT_NE(std::find(actual.begin(), actual.end(), region), actual.end())
            << region.x << "," << region.y << " " << region.width << "x" << region.height;
}

TEST(AtlasPackerTest, AnExactFitLeavesNothingAndANarrowSplitLeavesOnePiece)
{
    AtlasPacker packer;
    packer.addLayer(0, 64, 64);
    ASSERT_TRUE(packer.take(64, 64));
    EXPECT_TRUE(packer.freeRegions().empty());
    EXPECT_FALSE(packer.take(1, 1));

    AtlasPacker column;
    column.addLayer(0, 64, 64);
    // The full width is taken, so the right and corner pieces would be 0 wide and are not listed;
    // 64 - 10 = 54 rows remain below.
    ASSERT_TRUE(column.take(64, 10));
    EXPECT_EQ(freeList(column), (std::vector<FreeRegion>{{0, 10, 64, 54, 0}}));
}

// Each case builds its layers, takes the set-up pieces, then asks for one
// more and names where it must land.
struct BestFitCase
{
    const char* name;
    std::vector<std::array<int, 3>> layers; // index, width, height
    std::vector<std::array<int, 2>> setup;  // width, height taken first
    std::array<int, 2> request;
    FreeRegion expected;
};

// In the 32x16 cases, taking 16x8 leaves three pieces of area 128, at (16,0), (0,8) and (16,8).
// The top one goes first, then the left of the two in the lower row. In the last case the right
// and lower pieces tie at 192 against 576 for the corner, and the top one wins. In the wrong-shape
// case both layers have area 256, so the lower layer would win if area alone decided.
TEST(AtlasPackerTest, TheSmallestFittingRegionWinsThenLowerLayerThenTopThenLeft)
{
    const std::vector<BestFitCase> cases = {
        {"smaller area on a higher layer", {{0, 64, 64}, {1, 16, 16}}, {}, {16, 16}, {0, 0, 16, 16, 1}},
        {"same area, lower layer", {{0, 16, 16}, {1, 16, 16}}, {}, {16, 16}, {0, 0, 16, 16, 0}},
        {"same area and layer, higher first", {{0, 32, 16}}, {{16, 8}}, {16, 8}, {16, 0, 16, 8, 0}},
        {"same area, layer and row, left first", {{0, 32, 16}}, {{16, 8}, {16, 8}}, {16, 8}, {0, 8, 16, 8, 0}},
        {"an area that is big enough but the wrong shape is passed over",
         {{0, 64, 4}, {1, 16, 16}},
         {},
         {16, 16},
         {0, 0, 16, 16, 1}},
        {"the smaller of two pieces that fit", {{0, 32, 32}}, {{8, 8}}, {8, 8}, {8, 0, 8, 8, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtlasPacker packer;
        for (const auto& layer : c.layers)
            packer.addLayer(layer[0], layer[1], layer[2]);
        for (const auto& size : c.setup)
            ASSERT_TRUE(packer.take(size[0], size[1]));
        const auto taken = packer.take(c.request[0], c.request[1]);
        ASSERT_TRUE(taken);
        EXPECT_EQ(*taken, c.expected);
    }
}

TEST(AtlasPackerTest, NothingBigEnoughTakesNothingAndChangesNothing)
{
    AtlasPacker packer;
    packer.addLayer(0, 32, 32);
    // Leaves 12x20, 20x12 and 12x12. A 13x13 request has a smaller area (169) than the first two
    // (240), yet no piece is 13 in both directions.
    ASSERT_TRUE(packer.take(20, 20));
    const auto before = freeList(packer);
    EXPECT_FALSE(packer.take(13, 13));
    EXPECT_FALSE(packer.take(33, 1));
    EXPECT_EQ(freeList(packer), before);
}

TEST(AtlasPackerTest, AParkedRegionGoesOnlyToItsExactSize)
{
    AtlasPacker packer;
    packer.addLayer(0, 128, 128);
    ASSERT_TRUE(packer.take(36, 36));
    const auto freeBefore = freeList(packer);

    // A 32x32 region at (2,2) lies within the 36x36 piece just taken, with 2 pixels to spare on
    // every side.
    auto region = std::make_unique<AtlasRegion>();
    region->x = 2;
    region->y = 2;
    region->width = 32;
    region->height = 32;
    // park takes over ownership, so the address is noted first; it serves to show that reclaim
    // returns the same object and not a copy.
    AtlasRegion* parked = region.get();
    packer.park(std::move(region));
    EXPECT_EQ(packer.inactiveSizes(), 1u);

    // One pixel more in either direction is a miss, and a miss leaves the region parked for the
    // exact request that follows.
    EXPECT_EQ(packer.reclaim(32, 33), nullptr);
    EXPECT_EQ(packer.reclaim(33, 32), nullptr);
    auto back = packer.reclaim(32, 32);
    EXPECT_EQ(back.get(), parked);
    EXPECT_EQ(packer.inactiveSizes(), 0u);
    EXPECT_EQ(packer.reclaim(32, 32), nullptr);
    EXPECT_EQ(freeList(packer), freeBefore);
}

TEST(AtlasPackerTest, TheLargestConfiguredAtlasKeepsItsAreaAndCoordinates)
{
    // 65535 x 65535 pixels do not fit a 32-bit int.
    AtlasPacker packer;
    packer.addLayer(0, 65535, 65535);
    ASSERT_TRUE(packer.take(40000, 40000));
    // The three pieces left are 25535x40000, 40000x25535 and 25535x25535, so the corner has the
    // smallest area and is chosen. The next request fits the right piece but is too tall for the
    // one below.
    const auto taken = packer.take(25535, 25535);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, (FreeRegion{40000, 40000, 25535, 25535, 0}));
    EXPECT_EQ(packer.take(25535, 40000), (FreeRegion{40000, 0, 25535, 40000, 0}));
}

} // namespace
