// The satellite map without a display: chunk file names, the index a folder
// scan builds, unpacking chunk files made with liblzma, the bitmap shapes the
// reader takes and refuses, and chunk files that make no texture.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "asset_fixtures/satellite_writer.h"
#include "asset_fixtures/sheet_writer.h"
#include <physfs.h>

#include "core/resources/resource_manager.h"
#include "core/test_support.h"
#include "game/map/satellite_map.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture.h"

namespace {

using testsupport::LogWatch;

// The fixtures build files as std::string while the SatelliteMap functions take byte vectors.
// Copying by iterator range keeps zero bytes, which headers and dark pixels are full of; going
// through a C string would stop at the first one.
std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Pixels whose values tell their place: (x, y, x + y, 200 + x) mod 256.
std::vector<uint8_t> placePixels(int width, int height)
{
    std::vector<uint8_t> rgba;
    // Rows are laid down from the top with x running fastest, so pixel (x, y) starts at byte (y *
    // width + x) * 4, the place pixelAt reads. The casts wrap: at x = 300 red is 44 and alpha is
    // 500 - 256 = 244.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {uint8_t(x), uint8_t(y), uint8_t(x + y), uint8_t(200 + x)});
    return rgba;
}

// Reads four bytes per pixel from rows that follow one another without padding. Nothing checks the
// bounds, so x and y have to lie inside the image. In an image 5 wide, pixel (2, 1) starts at byte
// (1 * 5 + 2) * 4 = 28.
std::vector<uint8_t> pixelAt(const Image& image, int x, int y)
{
    const uint8_t* p = image.getPixelData() + (size_t(y) * size_t(image.getWidth()) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Overwrites four bytes in place, lowest first, the order in which the LZMA and bitmap headers
// store their numbers. The string must already reach to at + 4. Writing 0xC0000000 at 33 leaves 00
// 00 00 c0 in bytes 33 to 36.
void putU32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xff);
}

// A folder of the virtual file system, "sat" and "other" under a mounted
// temporary directory, with the log at info so debug lines stay out.
class SatelliteMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The logger, the graphics and the resources are global, so what is found here is kept and
        // put back in TearDown. Otherwise later tests in the same process would run with this
        // fixture's settings.
        m_savedLevel = g_logger.getLevel();
        g_logger.setLevel(Fw::LogInfo);
        // The virtual file system has to be up before a search path can be added. TearDown shuts
        // it down, so the next test starts it again; the check leaves one that is already running
        // alone.
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_temp.path().string()));
        // Textures are made without a device: they check their size against this.
        m_maxTextureSize = g_graphics.getMaxTextureSize();
        // This lies well above the 512 pixels of a chunk's side, so a chunk that makes no texture
        // was turned down for its content and not by this limit.
        g_graphics.setMaxTextureSize(4096);
    }

    // Undoes SetUp from its last step back to its first. The log level comes back last, so
    // messages logged while clearing and shutting down still meet the info setting.
    void TearDown() override
    {
        m_map.clear();
        g_graphics.setMaxTextureSize(m_maxTextureSize);
        g_resources.terminate();
        g_logger.setLevel(m_savedLevel);
    }

    // The name is relative to the temporary directory, which is mounted as a search path. A file
    // written as "sat/a" is therefore read back through the resources as "sat/a".
    void write(const std::string& name, const std::string& bytes)
    {
        testsupport::writeFileMakingParents(m_temp.path() / name, bytes);
    }

    testsupport::TempDir m_temp{"satellite-map"};
    // gtest builds a new fixture object for each test, so a test starts with an index that no
    // earlier scan has filled.
    SatelliteMap m_map;

private:
    Fw::LogLevel m_savedLevel = Fw::LogInfo;
    int m_maxTextureSize = 0;
};

} // namespace

TEST(SatelliteChunkNameTest, NamesAreReadAsTheFolderScanReadsThem)
{
    struct Case
    {
        std::string name;
        // Without a value the name must be refused; with one, the four numbers are the level of
        // detail, x, y and floor in the order the name gives them.
        std::optional<SatelliteChunkKey> key;
        bool satellite = true;
    };
    // The accepted rows show how loose the reading is: a plus sign, a leading space and text
    // between the floor and the suffix all pass. The refused numbers are chosen to look right if
    // wrapped: 4294967304 is 2^32 + 8 and would become x = 8, and 4294967303 would become floor 7.
    // The lowest int is written as -2147483647 - 1 because 2147483648 by itself does not fit an
    // int.
    const std::vector<Case> cases = {
        {"satellite-16-8-16-7-a.bmp.lzma", SatelliteChunkKey{16, 8, 16, 7}},
        {"minimap-64-1-2-0.bmp.lzma", SatelliteChunkKey{64, 1, 2, 0}, false},
        {"satellite-32-0-0-15x.bmp.lzma", SatelliteChunkKey{32, 0, 0, 15}},
        {"satellite-16-+8- 16-7.bmp.lzma", SatelliteChunkKey{16, 8, 16, 7}},
        {"satellite-16--8-16-7.bmp.lzma", SatelliteChunkKey{16, -8, 16, 7}},
        {"satellite-16--2147483648-0-7.bmp.lzma", SatelliteChunkKey{16, -2147483647 - 1, 0, 7}},
        {"satellite-20-8-16-7.bmp.lzma", std::nullopt},
        {"Satellite-16-8-16-7.bmp.lzma", std::nullopt},
        {"minimap-16-8-16-16.bmp.lzma", std::nullopt},
        {"minimap-16-8-16--1.bmp.lzma", std::nullopt},
        {"terrain-16-8-16-7.bmp.lzma", std::nullopt},
        {"satellite-16-8-16-7.png", std::nullopt},
        {"satellite-16-8-16.bmp.lzma", std::nullopt},
        {"satellite-16-8-16-.bmp.lzma", std::nullopt},
        {"satellite16-8-16-7.bmp.lzma", std::nullopt},
        // Numbers that do not fit are refused, not wrapped onto another chunk.
        {"satellite-16-4294967304-16-7.bmp.lzma", std::nullopt},
        {"satellite-16-2147483648-0-7.bmp.lzma", std::nullopt},
        {"satellite-16-0-0-4294967303.bmp.lzma", std::nullopt},
        {"abcdefghijklmnopq-16-0-0-7.bmp.lzma", std::nullopt},
        {".bmp.lzma", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chunk = SatelliteMap::parseChunkName(c.name);
        // An assertion that ends the test is needed here: the lines below read *c.key, which has
        // no value when a name that should be refused is accepted.
        ASSERT_EQ(chunk.has_value(), c.key.has_value());
        if (!chunk)
            continue;
        EXPECT_EQ(chunk->key, *c.key);
        EXPECT_EQ(chunk->satellite, c.satellite);
    }
}

TEST(SatelliteChunkNameTest, ScalesPickTheirLevelsOfDetail)
{
    struct Case
    {
        float scale;
        int32_t lod;
        std::vector<int32_t> drawn;
    };
    // The drawn list starts with the next coarser level and ends with the picked one, so drawing
    // in list order puts the finer squares over the coarse ones. Level 64 has nothing coarser and
    // stands alone. Since 1.5 still picks 32 and 2.0 picks 16, the change to the finest level lies
    // above 1.5 and no higher than 2.0.
    const std::vector<Case> cases = {
        {2.0f, 16, {32, 16}}, {1.5f, 32, {64, 32}},  {1.0f, 32, {64, 32}},
        {0.5f, 64, {64}},     {32.0f, 16, {32, 16}}, {0.03125f, 64, {64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(SatelliteMap::pickLod(c.scale), c.lod);
        EXPECT_EQ(SatelliteMap::lodsToDraw(c.scale), c.drawn);
    }
}

TEST(SatelliteChunkNameTest, ChunksLandWhereTheirSquaresAre)
{
    struct Case
    {
        SatelliteChunkKey key;
        float scale;
        // No value means that the chunk has no rectangle an int can hold, which the caller has to
        // treat as nothing to draw.
        std::optional<Rect> expected;
    };
    // The screen's centre pixel is (63, 47); the centre square (256, 512).
    const Rect screen(0, 0, 128, 96);
    // Scale is pixels per square. A key's x and y count steps of 32 squares at every level tested
    // here, and a chunk is 16 times its level wide. Key {32, 7, 16, 7} starts at square (224,
    // 512), 32 squares west of the centre; at 1.5 that is 48 pixels left of 63, and the side is 32
    // * 16 * 1.5 = 768.
    const Position centre(256, 512, 7);
    // The extreme coordinates overflow 32 bits as soon as they are multiplied by 32, so the corner
    // has to be worked out in a wider type and checked before it is turned back into an int.
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    constexpr int32_t kLeast = std::numeric_limits<int32_t>::min();
    // In the overflow rows, 1024 squares at 2097152 make a side of 2^31, one past the largest int.
    // With 4194304 the side and the left offset are both 2^30, and only their sum goes past it.
    // The last row expects a left edge of 100000055, which a float cannot hold exactly, so single
    // precision arithmetic would miss it.
    const std::vector<Case> cases = {
        {{32, 8, 16, 7}, 1.0f, Rect(63, 47, 512, 512)},
        {{16, 8, 16, 7}, 2.0f, Rect(63, 47, 512, 512)},
        {{64, 8, 16, 7}, 0.25f, Rect(63, 47, 256, 256)},
        {{64, 0, 0, 7}, 0.25f, Rect(63 - 64, 47 - 128, 256, 256)},
        {{32, 7, 16, 7}, 1.5f, Rect(63 - 48, 47, 768, 768)},
        // Corners whose pixels lie beyond int are never on screen.
        {{64, 100000000, 0, 7}, 1.0f, std::nullopt},
        {{64, 0, -100000000, 7}, 1.0f, std::nullopt},
        {{16, kMost, kMost, 7}, 32.0f, std::nullopt},
        {{16, kLeast, kLeast, 7}, 32.0f, std::nullopt},
        // The side would not fit; then the side and the left edge fit, the right edge not.
        {{64, 0, 0, 7}, 2097152.0f, std::nullopt},
        {{16, 16, 16, 7}, 4194304.0f, std::nullopt},
        {{64, 0, 0, 7}, std::numeric_limits<float>::infinity(), std::nullopt},
        {{64, 0, 0, 7}, std::numeric_limits<float>::quiet_NaN(), std::nullopt},
        {{64, 0, 0, 7}, 0.0f, std::nullopt},
        // Far, but still in range at a small scale.
        {{64, 100000000, 0, 7}, 1.0f / 32, Rect(63 - 8 + 100000000, 47 - 16, 32, 32)},
    };
    for (const Case& c : cases) {
        // A Message joins the key and the scale into one label, since several rows share a key and
        // differ in scale alone.
        SCOPED_TRACE(testing::Message() << c.key.x << "," << c.key.y << " at " << c.scale);
        EXPECT_EQ(SatelliteMap::chunkRect(c.key, screen, centre, c.scale), c.expected);
    }
}

// With an opacity between 0 and 1 the floors from 7 to the camera's own are listed, the camera's
// last and at 1.0. At 0 or below only the camera's floor is left. At 1.0, or with the camera on
// floor 7, the entries carry no opacity at all. From floor 8 on the list is empty.
TEST(SatelliteChunkNameTest, FloorsAboveTheCameraAreDrawnAtTheSeparatorOpacity)
{
    using Floors = std::vector<std::pair<int32_t, std::optional<float>>>;
    struct Case
    {
        int32_t z;
        float opacity;
        Floors floors;
    };
    const std::vector<Case> cases = {
        {5, 0.5f, {{7, 0.5f}, {6, 0.5f}, {5, 1.0f}}},
        {5, 0.0f, {{5, std::nullopt}}},
        {5, -1.0f, {{5, std::nullopt}}},
        {5, 1.0f, {{7, std::nullopt}, {6, std::nullopt}, {5, std::nullopt}}},
        {7, 0.5f, {{7, std::nullopt}}},
        {6, 0.25f, {{7, 0.25f}, {6, 1.0f}}},
        {8, 0.5f, {}},
        {15, 1.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.z << " at " << c.opacity);
        EXPECT_EQ(SatelliteMap::floorsToDraw(c.z, c.opacity), c.floors);
    }
}

TEST_F(SatelliteMapTest, AFolderScanIndexesTheChunksOfItsFloors)
{
    // The content is one byte that could not be unpacked. The scan indexes these files all the
    // same, so it goes by names and leaves reading the chunks for later.
    for (const char* name :
         {"satellite-16-8-16-7-a.bmp.lzma", "satellite-32-0-0-7.bmp.lzma", "satellite-64-0-0-3.bmp.lzma",
          "minimap-16-8-16-8.bmp.lzma", "satellite-20-8-16-7.bmp.lzma", "Satellite-16-8-16-6.bmp.lzma",
          "minimap-16-8-16-16.bmp.lzma", "notes.txt"})
        write(std::string("sat/") + name, "x");
    write("other/satellite-16-0-0-2.bmp.lzma", "x");

    // The return value counts chunks newly put in the index. Within floors 5 to 9 these are the
    // two satellite chunks of floor 7 and the minimap chunk of floor 8; the floor 3 chunk is
    // outside the range and the other names do not parse.
    EXPECT_EQ(m_map.loadFloors("sat", 5, 9), 3);
    // The file cache holds the chunk files whose names parse, whatever their floor, so the floor 3
    // chunk is the fourth entry. The assertion also guards the [0] below.
    ASSERT_EQ(m_map.getFileCache().size(), 4u);
    EXPECT_EQ(m_map.getFileCache()[0].path, "sat/minimap-16-8-16-8.bmp.lzma") << "in listing order";
    const SatelliteMap::ChunkInfo* chunk = m_map.findChunk({16, 8, 16, 7}, true);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->path, "sat/satellite-16-8-16-7-a.bmp.lzma");
    EXPECT_FALSE(chunk->failed);
    EXPECT_EQ(m_map.findChunk({16, 8, 16, 8}, true), nullptr) << "a minimap chunk is no satellite chunk";
    EXPECT_NE(m_map.findChunk({16, 8, 16, 8}, false), nullptr);

    // Repeating a range of the same folder keeps what is indexed and counts nothing twice, whereas
    // a new range of that folder adds its own chunks.
    EXPECT_EQ(m_map.loadFloors("sat", 5, 9), 0) << "the same chunks again";
    EXPECT_EQ(m_map.loadFloors("sat", 0, 4), 1) << "another range adds to the index";

    struct Query
    {
        int z;
        bool floor, view, minimap;
    };
    // A view from floor z asks for satellite chunks on the floors z to 7, so floor 5 has a view
    // through floor 7 without a chunk of its own. Floor 8 holds a minimap chunk alone, which
    // counts for the minimap question and for neither of the others. The extreme values must be
    // answered from the real floors, not by stepping through every number between.
    const std::vector<Query> queries = {
        {7, true, true, false},
        {5, false, true, false},
        {3, true, true, false},
        {0, false, true, false},
        {8, false, false, true},
        {-3, false, true, false},
        // Floors no chunk can be on, down to the ends of a script's numbers.
        {16, false, false, false},
        {-1, false, true, false},
        {std::numeric_limits<int>::max(), false, false, false},
        {std::numeric_limits<int>::min(), false, true, false},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.z);
        EXPECT_EQ(m_map.hasChunksForFloor(q.z), q.floor);
        EXPECT_EQ(m_map.hasChunksForView(q.z), q.view);
        EXPECT_EQ(m_map.hasMinimapChunksForFloor(q.z), q.minimap);
    }

    // After the change of folder the floor 7 chunks of "sat" are gone, and only the floor 2 chunk
    // of "other" answers.
    EXPECT_EQ(m_map.loadFloors("other", 0, 15), 1) << "another folder replaces the index";
    EXPECT_FALSE(m_map.hasChunksForFloor(7));
    EXPECT_TRUE(m_map.hasChunksForView(2));
    // loadDirectory indexes the four parseable chunks of the folder at once, including the floor 3
    // one that the range from 5 to 9 left out.
    EXPECT_EQ(m_map.loadDirectory("sat"), 4);
    m_map.clear();
    EXPECT_FALSE(m_map.hasChunksForView(0));
    EXPECT_TRUE(m_map.getFileCache().empty());
}

TEST_F(SatelliteMapTest, ViewsBelowTheSurfaceHaveNoSatelliteChunks)
{
    write("sat/satellite-16-0-0-7.bmp.lzma", "x");
    write("sat/satellite-16-0-0-8.bmp.lzma", "x");
    // Both floors are indexed, so the refusal below comes from the view rule and not from a
    // missing chunk.
    EXPECT_EQ(m_map.loadDirectory("sat"), 2);
    EXPECT_TRUE(m_map.hasChunksForFloor(8));
    EXPECT_FALSE(m_map.hasChunksForView(8));
    EXPECT_TRUE(m_map.hasChunksForView(5)) << "floor 7 is seen from floor 5";
}

TEST_F(SatelliteMapTest, TheRootFolderIsScannedAfterAClear)
{
    write("satellite-16-0-0-7.bmp.lzma", "x");
    write("sat/satellite-16-0-0-6.bmp.lzma", "x");
    struct Step
    {
        std::string folder;
        bool clearFirst;
        int indexed;
    };
    // A folder scanned twice in a row adds nothing the second time, and changing folders starts
    // the index over. The last step repeats the folder of the step before it, yet gives 1 because
    // the clear also forgets which folder was scanned.
    const std::vector<Step> steps = {
        {"", false, 1}, {"", false, 0}, {"sat", false, 1}, {"", false, 1}, {"", true, 1},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        if (steps[i].clearFirst)
            m_map.clear();
        EXPECT_EQ(m_map.loadFloors(steps[i].folder, 0, SatelliteMap::kLastFloor), steps[i].indexed);
    }
    m_map.clear();
    EXPECT_EQ(m_map.loadDirectory(""), 1);
    EXPECT_TRUE(m_map.hasChunksForFloor(7));
}

TEST(SatelliteChunkDecodeTest, AChunkUnpacksToTheBitmapItWasMadeFrom)
{
    const std::string bitmap = fixtures::encodeChunkBitmap({}, placePixels(512, 512));
    const std::vector<uint8_t> unpacked = SatelliteMap::decompressLzma(bytesOf(fixtures::encodeSatelliteChunk(bitmap)));
    EXPECT_EQ(unpacked, bytesOf(bitmap));

    // A header that claims a size is read to the end marker all the same.
    std::string claimed = fixtures::encodeSatelliteChunk(bitmap);
    // The chunk starts with 32 bytes of its own, then the LZMA header: one byte of properties,
    // four of dictionary size and eight of unpacked size. These two writes fill the low and high
    // halves of that size with 100, far less than the megabyte of pixels that must still come out.
    putU32(claimed, 32 + 5, 100);
    putU32(claimed, 32 + 9, 0);
    EXPECT_EQ(SatelliteMap::decompressLzma(bytesOf(claimed)), bytesOf(bitmap));
}

TEST(SatelliteChunkDecodeTest, DamagedOrOversizedStreamsGiveNothing)
{
    const std::string good = fixtures::encodeSatelliteChunk(fixtures::encodeChunkBitmap({}, placePixels(512, 512)));
    std::string badProperties = good;
    // An LZMA properties byte goes up to 224, so 0xff cannot describe a stream and is refused
    // before any data is read.
    badProperties[32] = char(0xff);
    std::string hugeDictionary = good;
    // The dictionary size follows the properties byte. This asks for 3 GiB, which has to run into
    // the decoder's memory limit instead of being allocated.
    putU32(hugeDictionary, 33, 0xC0000000u);
    std::string corrupt = good;
    // Starting at 60 leaves the headers, which end at byte 45, as they were. The decoder therefore
    // starts normally and fails on the data itself.
    for (size_t i = 60; i < 200; ++i)
        corrupt[i] = char(i * 37);

    struct Case
    {
        std::string label;
        std::string bytes;
        std::string warning;
    };
    // The 45 bytes are exactly the two headers with no data behind them, which is refused without
    // a log message, as is an empty file. The numbers in the messages are liblzma's return codes:
    // 7 for the format, 9 for the data and 10 for input that ends too early.
    const std::vector<Case> cases = {
        {"45 bytes", good.substr(0, 45), ""},
        {"empty", "", ""},
        {"truncated", good.substr(0, good.size() / 2), "SatelliteMap: LZMA decompression error (10)"},
        {"bad properties", badProperties, "SatelliteMap: LZMA decompression error (7)"},
        {"huge dictionary", hugeDictionary, "SatelliteMap: LZMA decoder init failed: memory limit exceeded"},
        {"corrupt", corrupt, "SatelliteMap: LZMA decompression error (9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The watch is made inside the loop so that a case sees its own messages and not those of
        // the cases before it.
        LogWatch log;
        EXPECT_TRUE(SatelliteMap::decompressLzma(bytesOf(c.bytes)).empty());
        const auto messages = log.messages();
        EXPECT_EQ(messages, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
}

TEST(SatelliteChunkDecodeTest, UnpackingStopsAtItsLimit)
{
    // 64 MiB and 4 KiB of zeros pack into a small file.
    const std::string bomb = fixtures::encodeSatelliteChunk(std::string(SatelliteMap::kMaxUnpackedBytes + 2048, '\0'));
    // Checks the premise: the file itself is small, so a refusal has to come from counting the
    // unpacked bytes and cannot come from the input's size.
    ASSERT_LT(bomb.size(), 64u * 1024);
    LogWatch log;
    EXPECT_TRUE(SatelliteMap::decompressLzma(bytesOf(bomb)).empty());
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"SatelliteMap: decompressed size exceeds limit, aborting 'chunk'"});
    // Exactly at the limit is still a chunk.
    const std::string full = fixtures::encodeSatelliteChunk(std::string(SatelliteMap::kMaxUnpackedBytes, '\0'));
    EXPECT_EQ(SatelliteMap::decompressLzma(bytesOf(full)).size(), SatelliteMap::kMaxUnpackedBytes);
}

TEST(SatelliteChunkDecodeTest, BitmapsOfEachShapeReadAsTheirPixels)
{
    struct Case
    {
        std::string label;
        fixtures::BitmapShape shape;
        bool keepsAlpha;
    };
    // A shape gives width, height, bits per pixel, compression and then the red, green and blue
    // masks. A negative height means that the top row is stored first. Rows are padded to four
    // bytes: 5 pixels of 24 bits take 15 bytes and are stored as 16, and 7 take 21 and are stored
    // as 24.
    const std::vector<Case> cases = {
        {"32-bit bottom-up", {5, 3, 32, 0}, true},
        {"32-bit top-down", {5, -3, 32, 0}, true},
        {"24-bit with row padding", {5, 3, 24, 0}, false},
        {"24-bit top-down", {7, -2, 24, 0}, false},
        {"bit fields", {5, 3, 32, 3}, true},
        {"bit fields, other channel order", {6, -4, 32, 3, 0x000000ff, 0x00ff0000, 0xff000000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int rows = std::abs(c.shape.height);
        const auto rgba = placePixels(c.shape.width, rows);
        const ImagePtr image = SatelliteMap::parseBmp(bytesOf(fixtures::encodeChunkBitmap(c.shape, rgba)));
        // These assertions come before the pixel loop because pixelAt does not check its bounds.
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->getWidth(), c.shape.width);
        ASSERT_EQ(image->getHeight(), rows);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < c.shape.width; ++x) {
                // A 24-bit pixel stores no alpha and must read as opaque. Elsewhere alpha is 200
                // to 206, so an alpha that was dropped and filled with 255 shows as a difference.
                const uint8_t alpha = c.keepsAlpha ? uint8_t(200 + x) : 255;
                EXPECT_EQ(pixelAt(*image, x, y), (std::vector<uint8_t>{uint8_t(x), uint8_t(y), uint8_t(x + y), alpha}))
                    << x << "," << y;
            }
        }
    }
}

TEST(SatelliteChunkDecodeTest, ChannelsNarrowerOrWiderThanAByteKeepTheirBrightness)
{
    // 32-bit words of 5-bit red and blue and 6-bit green; the rest is alpha.
    std::string bitmap = fixtures::encodeChunkBitmap({2, 1, 32, 3, 0xf800, 0x07e0, 0x001f}, std::vector<uint8_t>(8, 0));
    // The first word has red and blue at 31 of 31, green at 0 and the 16 alpha bits set. The
    // second has green at 32 of 63, where 32 * 255 / 63 = 129.5 is cut to 129, and alpha 0x8000,
    // whose top byte is 128.
    const uint32_t words[2] = {0xffff0000u | 0xf800u | 0x001fu, 0x80000000u | (0x20u << 5)};
    // Pixels begin at 66: 54 bytes of headers and then three masks of four bytes.
    putU32(bitmap, 66, words[0]);
    putU32(bitmap, 70, words[1]);
    const ImagePtr image = SatelliteMap::parseBmp(bytesOf(bitmap));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixelAt(*image, 0, 0), (std::vector<uint8_t>{255, 0, 255, 255}));
    EXPECT_EQ(pixelAt(*image, 1, 0), (std::vector<uint8_t>{0, 129, 0, 128}));
}

TEST(SatelliteChunkDecodeTest, BitmapsOutsideTheReadersBoundsAreRefused)
{
    const std::string good = fixtures::encodeChunkBitmap({4, 4, 32, 0}, placePixels(4, 4));
    const std::string fields = fixtures::encodeChunkBitmap({4, 4, 32, 3}, placePixels(4, 4));
    // 58 bytes: a header and one pixel, too short for the masks.
    const std::string onePixel = fixtures::encodeChunkBitmap({1, 1, 32, 0}, placePixels(1, 1));
    // The string is taken by value, so the good bitmap stays unchanged for the next case. A width
    // of 2 is needed for the bit count at 28, because four bytes there would also overwrite the
    // compression at 30.
    const auto changed = [](std::string bytes, size_t at, uint32_t value, size_t width = 4) {
        for (size_t i = 0; i < width; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xff);
        return bytes;
    };
    struct Case
    {
        std::string label;
        std::string bytes;
        std::string warning;
    };
    // Offsets follow the bitmap header: pixel offset at 10, width at 18, height at 22, bits at 28,
    // compression at 30. Sides may reach 4096, and the most negative height has no positive
    // counterpart in 32 bits. The last case keeps within the sides but claims 64 MiB of pixels
    // from a file that holds 64 bytes of them.
    const std::vector<Case> cases = {
        {"53 bytes", good.substr(0, 53), ""},
        {"no signature", changed(good, 0, 'B' | 'N' << 8, 2), ""},
        {"width 0", changed(good, 18, 0), ""},
        {"width 4097", changed(good, 18, 4097), ""},
        {"negative width", changed(good, 18, uint32_t(-4)), ""},
        {"height 0", changed(good, 22, 0), ""},
        {"height -4097", changed(good, 22, uint32_t(-4097)), ""},
        {"height of the most negative number", changed(good, 22, 0x80000000u), ""},
        {"run-length compression", changed(good, 30, 1), "SatelliteMap: unsupported BMP compression 1"},
        {"compression -1", changed(good, 30, 0xffffffffu), "SatelliteMap: unsupported BMP compression -1"},
        {"16 bits", changed(good, 28, 16, 2), ""},
        {"24-bit bit fields", changed(fields, 28, 24, 2), "SatelliteMap: BI_BITFIELDS only supported for 32-bpp"},
        {"bit fields without masks", changed(onePixel, 30, 3), ""},
        {"pixels past the end", changed(good, 10, uint32_t(good.size())), ""},
        {"pixels at a far offset", changed(good, 10, 0xffffff00u), ""},
        {"one byte short", good.substr(0, good.size() - 1), ""},
        {"rows of a huge width", changed(changed(good, 18, 4096), 22, 4096), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogWatch log;
        EXPECT_EQ(SatelliteMap::parseBmp(bytesOf(c.bytes)), nullptr);
        EXPECT_EQ(log.messages(), c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
    // Shows that the base bitmap is readable, so the refusals above come from the one thing each
    // case changed.
    EXPECT_NE(SatelliteMap::parseBmp(bytesOf(good)), nullptr) << "the unchanged bitmap";
}

TEST_F(SatelliteMapTest, OnlyReadable512PixelChunksMakeTextures)
{
    write("sat/good.bmp.lzma", fixtures::solidSatelliteChunk(10, 20, 30));
    write("sat/short.bmp.lzma", std::string(45, 'x'));
    write("sat/small.bmp.lzma", fixtures::encodeSatelliteChunk(fixtures::encodeChunkBitmap(
                                    {256, 256, 32, 0}, std::vector<uint8_t>(size_t(256) * 256 * 4))));
    std::string sixteen = fixtures::encodeChunkBitmap({512, 512, 32, 0}, std::vector<uint8_t>(size_t(512) * 512 * 4));
    // The bit count is two bytes, lowest first. Its high byte is already 0 for 32, so one write is
    // enough to make it 16.
    sixteen[28] = 16;
    write("sat/sixteen.bmp.lzma", fixtures::encodeSatelliteChunk(sixteen));

    struct Case
    {
        std::string path;
        bool made;
        std::vector<std::string> logged;
    };
    const std::vector<Case> cases = {
        {"sat/good.bmp.lzma", true, {}},
        {"sat/short.bmp.lzma", false, {}},
        {"sat/small.bmp.lzma",
         false,
         {"SatelliteMap: chunk 'sat/small.bmp.lzma' has unexpected size 256x256 (expected 512x512), skipping"}},
        {"sat/sixteen.bmp.lzma", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogWatch log;
        const TexturePtr texture = SatelliteMap::loadChunkTexture(c.path);
        EXPECT_EQ(texture != nullptr, c.made);
        // The expectation above lets the test go on, so a missing texture must not be dereferenced
        // here.
        if (texture) {
            EXPECT_EQ(texture->getWidth(), 512);
            EXPECT_FALSE(texture->hasMipmaps());
        }
        EXPECT_EQ(log.messages(), c.logged);
    }
    LogWatch log;
    EXPECT_EQ(SatelliteMap::loadChunkTexture("sat/missing.bmp.lzma"), nullptr);
    ASSERT_EQ(log.messages().size(), 1u);
    // rfind with position 0 can match at the start alone, which makes this a test for a prefix.
    // What follows the colon is the error text of the file layer and is left open.
    EXPECT_EQ(log.messages()[0].rfind("SatelliteMap: cannot read 'sat/missing.bmp.lzma': ", 0), 0u)
        << log.messages()[0];
}
