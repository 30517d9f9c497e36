// The minimap's store: squares taken from map tiles, blocks of 64 × 64
// squares per floor, the block image, and the reads path finding uses.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/client.h"
#include "game/map/minimap.h"
#include "game/map/tile.h"
#include "game/map_test_support.h"
#include "graphics/graphics.h"
#include "graphics/image.h"

namespace {

using testsupport::TypeBuilder;

enum Kind : uint16_t {
    kGround150 = 1,
    kGround155,
    kGround3000,
    kNoSpeedGround,
    kNotPathable,
    kNotWalkable,
    kColoured,
};

class MinimapTest : public testsupport::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        TypeBuilder(ThingCategoryItem, kGround150).attr(ThingAttrGround).groundSpeed(150).minimapColor(20);
        TypeBuilder(ThingCategoryItem, kGround155).attr(ThingAttrGround).groundSpeed(155).minimapColor(20);
        TypeBuilder(ThingCategoryItem, kGround3000).attr(ThingAttrGround).groundSpeed(3000).minimapColor(21);
        TypeBuilder(ThingCategoryItem, kNoSpeedGround).attr(ThingAttrGround);
        TypeBuilder(ThingCategoryItem, kNotPathable).attr(ThingAttrNotPathable);
        TypeBuilder(ThingCategoryItem, kNotWalkable)
            .attr(ThingAttrOnBottom)
            .attr(ThingAttrNotWalkable)
            .minimapColor(100);
        TypeBuilder(ThingCategoryItem, kColoured).attr(ThingAttrOnBottom).minimapColor(180);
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

    void store(const Position& position, const std::vector<uint16_t>& items)
    {
        m_minimap.updateTile(position, testsupport::tileWith(position, items));
    }

    static constexpr int kTextureSizeLimit = 16384;
    Minimap m_minimap;
};

// Squares are written only through the minimap, under its lock: nothing
// else can reach a block's writers. The readers stay open to all.
template<typename Block>
concept WritableOutsideTheMinimap = requires(Block& block)
{
    block.updateTile(0, 0, MinimapTile{});
}
|| requires(Block& block)
{
    block.importColor(0, 0, uint8_t(1));
}
|| requires(Block& block)
{
    block.replaceTiles(nullptr, std::vector<uint8_t>{});
}
|| requires(Block& block)
{
    block.getTiles()[0] = MinimapTile{};
}
|| requires(Block& block)
{
    block.takeImageTiles();
}
|| requires(Block& block)
{
    block.justSaw();
};
template<typename Block>
concept ReadableByAll = requires(const Block& block)
{
    block.getTile(0, 0);
    block.getTiles()[0];
    block.getImage();
    block.wasSeen();
};
static_assert(!WritableOutsideTheMinimap<MinimapBlock>);
static_assert(ReadableByAll<MinimapBlock>);

} // namespace

TEST_F(MinimapTest, SquaresTakenFromTiles)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> items;
        bool hasTile;
        MinimapTile expected;
    };
    const std::vector<Case> cases = {
        {"no tile", {}, false, {6, 255, 10}},
        {"speed 150", {kGround150}, true, {1, 20, 15}},
        {"speed 155 rounds up", {kGround155}, true, {1, 20, 16}},
        {"speed 3000 is held at 255", {kGround3000}, true, {1, 21, 255}},
        {"no ground cannot be walked", {kColoured}, true, {5, 180, 10}},
        {"not pathable", {kGround150, kNotPathable}, true, {3, 20, 15}},
        {"not walkable, its colour on top", {kGround150, kNotWalkable}, true, {5, 100, 15}},
        {"ground without a colour or speed", {kNoSpeedGround}, true, {1, 255, 0}},
    };
    int x = 100;
    for (const Case& c : cases) {
        const Position position(x++, 200, 7);
        m_minimap.updateTile(position, c.hasTile ? testsupport::tileWith(position, c.items) : nullptr);
        EXPECT_EQ(m_minimap.getTile(position), c.expected) << c.name;
    }
}

TEST_F(MinimapTest, ReadsOfMissingSquaresCreateNothing)
{
    const MinimapTile null;
    EXPECT_EQ(null, (MinimapTile{0, 255, 10}));
    EXPECT_EQ(m_minimap.getTile({500, 500, 7}), null);
    const auto [block, tile] = m_minimap.threadGetTile({500, 500, 7});
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(tile, null);
    EXPECT_EQ(m_minimap.getTile({500, 500, 16}), null) << "above the last floor";
    EXPECT_EQ(m_minimap.getBlockCount(7), 0u);

    // A square of a block that exists is the null tile until stored.
    store({500, 500, 7}, {kGround150});
    EXPECT_EQ(m_minimap.getTile({501, 500, 7}), null);
    EXPECT_EQ(m_minimap.getBlockCount(7), 1u);
    // Squares above the last floor are not stored.
    store({500, 500, 16}, {kGround150});
    EXPECT_EQ(m_minimap.getBlockCount(16), 0u);
}

TEST_F(MinimapTest, BlocksCover64SquaresEachWay)
{
    struct Case
    {
        Position a;
        Position b;
        bool sameBlock;
    };
    const std::vector<Case> cases = {
        {{0, 0, 7}, {63, 63, 7}, true},        {{63, 0, 7}, {64, 0, 7}, false},
        {{0, 63, 7}, {0, 64, 7}, false},       {{128, 64, 7}, {191, 127, 7}, true},
        {{100, 100, 7}, {100, 100, 6}, false}, {{65535, 65535, 7}, {65472, 65472, 7}, true},
    };
    for (const Case& c : cases) {
        const MinimapBlockPtr a = m_minimap.getBlock(c.a);
        const MinimapBlockPtr b = m_minimap.getBlock(c.b);
        EXPECT_EQ(a == b, c.sameBlock) << c.a.toString() << " and " << c.b.toString();
    }

    // Rows are stored one after another inside a block.
    store({64 + 5, 64 + 3, 7}, {kGround150});
    const MinimapBlockPtr block = m_minimap.getBlock({64, 64, 7});
    EXPECT_EQ(block->getTiles()[3 * 64 + 5], (MinimapTile{1, 20, 15}));
    const auto [held, tile] = m_minimap.threadGetTile({69, 67, 7});
    EXPECT_EQ(held, block);
    EXPECT_EQ(tile, (MinimapTile{1, 20, 15}));
}

TEST_F(MinimapTest, SquaresPastTheLastRowOrColumnHaveNoBlock)
{
    // A block key is row * 1024 + column: (65541, 10) would read (5, 74).
    store({5, 74, 7}, {kGround150});
    store({0, 0, 7}, {kGround150});
    const std::vector<Position> outside = {
        {65541, 10, 7}, {65536, 0, 7}, {0, 65536, 7}, {5, 65536 + 74, 7}, {-1, 0, 7}, {0, -1, 7}, {5, 74, 16},
    };
    for (const Position& position : outside) {
        EXPECT_EQ(m_minimap.getTile(position), MinimapTile{}) << position.toString();
        const auto [block, tile] = m_minimap.threadGetTile(position);
        EXPECT_EQ(block, nullptr) << position.toString();
        EXPECT_EQ(tile, MinimapTile{}) << position.toString();
        EXPECT_EQ(m_minimap.updateBlockImage(position), nullptr) << position.toString();
        EXPECT_ANY_THROW(m_minimap.getBlock(position)) << position.toString();
        EXPECT_ANY_THROW(m_minimap.updateTile(position, MinimapTile{1, 20, 15})) << position.toString();
    }
    EXPECT_EQ(m_minimap.getBlockCount(7), 2u) << "no block made past the edges";
    EXPECT_EQ(m_minimap.getTile({5, 74, 7}), (MinimapTile{1, 20, 15}));
    EXPECT_EQ(m_minimap.getTile({0, 0, 7}), (MinimapTile{1, 20, 15}));
    // The last row and column are squares.
    m_minimap.updateTile({65535, 65535, 7}, MinimapTile{1, 30, 15});
    EXPECT_EQ(m_minimap.getTile({65535, 65535, 7}), (MinimapTile{1, 30, 15}));
}

TEST_F(MinimapTest, ChangesRebuildTheImageOnlyForColours)
{
    const Position position(10, 10, 7);
    store(position, {kGround150});
    const MinimapBlockPtr block = m_minimap.getBlock(position);
    EXPECT_TRUE(block->mustUpdate());
    EXPECT_TRUE(block->wasSeen());
    m_minimap.updateBlockImage(position);
    EXPECT_FALSE(block->mustUpdate());
    const std::vector<uint8_t> before = block->compressedTiles();

    // The same tile again stores nothing: the compressed form is kept.
    store(position, {kGround150});
    EXPECT_FALSE(block->mustUpdate());
    EXPECT_EQ(block->compressedTiles(), before);

    // Only the speed changes: a new compressed form, the same image.
    store(position, {kGround155});
    EXPECT_FALSE(block->mustUpdate());
    EXPECT_NE(block->compressedTiles(), before);

    store(position, {kGround3000});
    EXPECT_TRUE(block->mustUpdate()) << "a colour change";
}

TEST_F(MinimapTest, ReportingAgainMarksTheBlockSeen)
{
    // A block made by a read holds nothing to save until a tile is reported,
    // even one that changes no square.
    const Position position(10, 10, 7);
    const MinimapBlockPtr block = m_minimap.getBlock(position);
    EXPECT_FALSE(block->wasSeen());
    m_minimap.getTile(position);
    m_minimap.threadGetTile(position);
    m_minimap.updateBlockImage(position);
    EXPECT_FALSE(block->wasSeen()) << "reads and image rebuilds";
    store(position, {kGround150});
    EXPECT_TRUE(block->wasSeen());
    m_minimap.clean();
    m_minimap.updateTile(position, MinimapTile{});
    EXPECT_TRUE(m_minimap.getBlock(position)->wasSeen()) << "a square stored as it is, null as it was";
}

TEST_F(MinimapTest, BlockImageColours)
{
    struct Case
    {
        uint8_t color;
        uint8_t z;
        uint32_t rgba; // bytes r, g, b, a from the lowest
    };
    const std::vector<Case> cases = {
        {255, 7, 0xffcc0033}, // unknown on the surface: water
        {255, 8, 0xff000000}, // unknown elsewhere: black
        {0, 7, 0xff000000},   {1, 7, 0xff330000},
        {215, 7, 0xffffffff}, {40, 7, 0xffcc0033}, // the cube: r = 40 / 36 × 51, b = 40 mod 6 × 51
        {216, 7, 0x00000000}, {254, 7, 0x00000000},
    };
    for (const Case& c : cases) {
        m_minimap.clean();
        const Position square(0, 0, c.z);
        m_minimap.updateTile(square, MinimapTile{1, c.color, 10});
        const TexturePtr texture = m_minimap.updateBlockImage(square);
        const MinimapBlockPtr block = m_minimap.getBlock(square);
        ASSERT_NE(block->getImage(), nullptr);
        uint32_t pixel = 0;
        std::memcpy(&pixel, block->getImage()->getPixelData(), 4);
        EXPECT_EQ(pixel, c.rgba) << "colour " << int(c.color) << " on floor " << int(c.z);
        EXPECT_EQ(texture != nullptr, c.color != 255) << "colour " << int(c.color);
        EXPECT_EQ(texture, block->getTexture());
    }
    // The pixel of square (x mod 64, y mod 64).
    const Position square(64 + 3, 128 + 2, 8);
    m_minimap.updateTile(square, MinimapTile{1, 215, 10});
    m_minimap.updateBlockImage(square);
    uint32_t pixel = 0;
    std::memcpy(&pixel, m_minimap.getBlock(square)->getImage()->getPixelData() + (2 * 64 + 3) * 4, 4);
    EXPECT_EQ(pixel, 0xffffffffu);
    EXPECT_EQ(m_minimap.updateBlockImage({64, 0, 8}), nullptr) << "no block there";
}

TEST_F(MinimapTest, CleaningDropsBlocksStillHeldElsewhere)
{
    store({10, 10, 7}, {kGround150});
    const auto [held, tile] = m_minimap.threadGetTile({10, 10, 7});
    m_minimap.clean();
    EXPECT_EQ(m_minimap.getBlockCount(7), 0u);
    EXPECT_EQ(m_minimap.getTile({10, 10, 7}), MinimapTile{});
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getTile(10, 10), (MinimapTile{1, 20, 15})) << "the reader's block stays whole";

    // Later stores go to a new block; the held one is written no more.
    store({10, 10, 7}, {kGround3000});
    EXPECT_NE(m_minimap.getBlock({10, 10, 7}), held);
    EXPECT_EQ(held->getTile(10, 10), (MinimapTile{1, 20, 15}));
}

namespace {

Rect corners(int left, int top, int right, int bottom)
{
    Rect rect;
    rect.setCoords(left, top, right, bottom);
    return rect;
}

} // namespace

TEST_F(MinimapTest, SquaresOnTheScreenRect)
{
    const Position centre(1000, 1000, 7);
    const Rect screen(10, 20, 101, 100);
    struct Case
    {
        float scale;
        Rect mapRect;    // the squares shown
        Point point;     // where the centre square's middle is drawn
        Rect centreRect; // a sprite-sized square around it
    };
    const std::vector<Case> cases = {
        // 50 columns (101 / 2 truncated) and 50 rows.
        {2.0f, corners(976, 976, 1025, 1025), {59, 69}, corners(28, 38, 91, 101)},
        // 33 columns, 34 rows (100 / 3 rounded up); the rows overhang by 2
        // pixels, the columns fall short by 2: both are centred.
        {3.0f, corners(984, 984, 1016, 1017), {60, 68}, corners(13, 21, 108, 116)},
        {1.0f, corners(950, 951, 1050, 1050), {60, 69}, corners(45, 54, 76, 85)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_minimap.calcMapRect(screen, centre, c.scale), c.mapRect) << c.scale;
        EXPECT_EQ(m_minimap.getTilePoint(centre, screen, centre, c.scale), c.point) << c.scale;
        EXPECT_EQ(m_minimap.getTileRect(centre, screen, centre, c.scale), c.centreRect) << c.scale;
        // Every shown square's point maps back to that square.
        const Rect shown = c.mapRect;
        for (int y = shown.top(); y <= shown.bottom(); y += 7) {
            for (int x = shown.left(); x <= shown.right(); x += 5) {
                const Position square(x, y, 7);
                const Point point = m_minimap.getTilePoint(square, screen, centre, c.scale);
                EXPECT_EQ(m_minimap.getTilePosition(point, screen, centre, c.scale), square)
                    << "scale " << c.scale << " at " << square.toString();
            }
        }
    }
}

TEST_F(MinimapTest, ScreenQueriesOffTheFloorOrRect)
{
    const Position centre(1000, 1000, 7);
    const Rect screen(10, 20, 101, 100);
    const Rect invalidRect(0, 0, 0, 0);
    EXPECT_FALSE(invalidRect.isValid());
    EXPECT_EQ(m_minimap.getTilePoint({1000, 1000, 6}, screen, centre, 2.0f), Point(-1, -1));
    EXPECT_EQ(m_minimap.getTileRect({1000, 1000, 6}, screen, centre, 2.0f), corners(0, 0, -1, -1));
    const Rect inverted = corners(50, 50, 40, 60);
    EXPECT_EQ(m_minimap.getTilePoint(centre, inverted, centre, 2.0f), Point(-1, -1));
    EXPECT_EQ(m_minimap.getTileRect(centre, inverted, centre, 2.0f), corners(0, 0, -1, -1));
    EXPECT_EQ(m_minimap.getTilePosition({50, 50}, inverted, centre, 2.0f), Position());
    // A point names a square of the centre's floor, whatever it is asked from.
    EXPECT_EQ(m_minimap.getTilePosition({59, 69}, screen, centre, 2.0f), centre);

    // The sprite size of the game configuration sizes the square's rect.
    g_gameConfig.setSpriteSize(64);
    EXPECT_EQ(m_minimap.getTileRect(centre, screen, centre, 1.0f), corners(29, 38, 92, 101));
}

TEST_F(MinimapTest, TheClientStartsAndEndsTheMinimap)
{
    Client client;
    // Only the configuration's and the minimap's steps: the thing types'
    // start would drop the types the fixture made.
    const auto othersThan = [](std::initializer_list<std::string_view> kept) {
        return [kept](const ClientStep& step) { return std::find(kept.begin(), kept.end(), step.name) == kept.end(); };
    };
    std::erase_if(client.initSteps(), othersThan({"GameConfig::init", "Minimap::init"}));
    std::erase_if(client.terminateSteps(), othersThan({"Minimap::terminate", "GameConfig::terminate"}));
    client.init({});
    const Position square(10, 10, 15);
    g_minimap.updateTile(square, testsupport::tileWith(square, {kGround150}));
    EXPECT_EQ(g_minimap.getTile(square), (MinimapTile{1, 20, 15})) << "every floor of the configuration";
    client.terminate();
    EXPECT_EQ(g_minimap.getBlockCount(15), 0u);
}
