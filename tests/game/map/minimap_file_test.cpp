// The minimap's save file: what a save writes, what a load takes back, and
// the files a load refuses, with real zlib and real files.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <limits>
#include <string>
#include <vector>

#include <physfs.h>
#include <zlib.h>

#include "core/resources/resource_manager.h"
#include "core/test_support.h"
#include "game/map/minimap.h"
#include "game/session/game_config.h"

namespace {

using testsupport::LogWatch;

// Bytes of one block's tiles before compression. Expected tiles are compared as raw strings of
// this length, so a difference in any of a square's three bytes fails the comparison.
constexpr uint32_t kTileBytes = MinimapBlock::kTileBytes;

// Low byte first, and only the low 16 bits are kept. The braces build the string from two chars,
// so a zero byte stays in it: le16(64) is 0x40 0x00, two bytes long.
std::string le16(int value)
{
    return {char(value & 0xFF), char((value >> 8) & 0xFF)};
}

// The sizes add up to 4 + 2 + 2 + 4 + 2 + 8 = 22, the value written after the magic. The 8 is the
// length of the text that follows it.
std::string header(int version = 1)
{
    return std::string("CVMM") + le16(22) + le16(version) + std::string(4, '\0') + le16(8) + "CVMM 1.0";
}

// Shaped like the start of a record (x, y and floor) but with no length or data. Its floor byte is
// 255.
const std::string kEndMarker = le16(0xFFFF) + le16(0xFFFF) + char(0xFF);

// The level changes the bytes but not what they inflate to, so a test can tell a stream made at
// level 9 from one made at the default 3.
std::string compressed(const std::string& raw, int level = 3)
{
    // In and out: it starts as the room in the buffer, zlib's upper bound for this input, and
    // compress2 sets it to the bytes really written, to which the string is then cut.
    uLongf length = compressBound(uLong(raw.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), level);
    out.resize(length);
    return out;
}

// A block of squares whose bytes are (i mod 7 flags, i mod 256 colour, speed
// from the seed).
std::string tileBytes(uint8_t seed)
{
    // The seed also shifts the colour, so blocks of different seeds differ in two bytes of every
    // square. With seed 9, square 69 gets flags 69 mod 7 = 6, colour 78 and speed 9.
    std::string raw(kTileBytes, '\0');
    for (uint32_t i = 0; i < MinimapBlock::kTileCount; ++i) {
        raw[i * 3] = char(i % 7);
        raw[i * 3 + 1] = char((i + seed) % 256);
        raw[i * 3 + 2] = char(seed);
    }
    return raw;
}

// Seven bytes, then the data. The length is taken from the data, so tests that need the two to
// disagree write the fields out by hand. The place may be any square of the block, not only its
// top left.
std::string record(int x, int y, int z, const std::string& data)
{
    return le16(x) + le16(y) + char(z) + le16(int(data.size())) + data;
}

// A fresh write directory, also searched, for every test.
class MinimapFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedLevel = g_logger.getLevel();
        g_logger.setLevel(Fw::LogInfo);
        // PhysFS keeps its state for the whole process, and a second init without a deinit between
        // them fails.
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        // PhysFS keeps the write directory and the search path apart, so a file saved here can be
        // loaded only once the directory is searched too. A failed assertion skips the test body,
        // but TearDown still runs.
        ASSERT_TRUE(g_resources.setWriteDir(m_temp.path().string()));
        ASSERT_TRUE(g_resources.addSearchPath(m_temp.path().string()));
        m_minimap.init();
    }

    void TearDown() override
    {
        m_minimap.terminate();
        // One test lowers the last floor in this global; without the reset, later tests would run
        // with fewer floors.
        g_gameConfig = GameConfig{};
        // Runs while m_temp still exists, since members are destroyed only after TearDown.
        g_resources.terminate();
        g_logger.setLevel(m_savedLevel);
    }

    // Writes straight to disk, past the resource manager, so a load meets exactly these bytes. The
    // directory is the one SetUp made searchable, so loadCvmm finds the file by its bare name.
    void writeFile(const std::string& name, const std::string& bytes) { testsupport::writeFile(m_dir / name, bytes); }

    std::string readFile(const std::string& name) { return testsupport::readFile(m_dir / name); }

    // Going through updateTile also marks the block as seen, which a save requires before it
    // writes the block.
    void seeSquare(const Position& position, const MinimapTile& tile) { m_minimap.updateTile(position, tile); }

    // Must stay declared before m_dir, which copies its path: members are initialised in the order
    // of declaration.
    testsupport::TempDir m_temp{"minimap-file"};
    const std::filesystem::path m_dir = m_temp.path();
    Minimap m_minimap;

private:
    Fw::LogLevel m_savedLevel = Fw::LogInfo;
};

} // namespace

TEST_F(MinimapFileTest, AnEmptyMinimapSavesTheHeaderAndEndMarker)
{
    // Blocks that were only read or made are not seen in play.
    m_minimap.getBlock({100, 100, 7});
    m_minimap.saveCvmm("minimap.cvmm");
    EXPECT_EQ(readFile("minimap.cvmm"), header() + kEndMarker);
    EXPECT_EQ(header().size(), 22u);
}

TEST_F(MinimapFileTest, WhatIsSavedLoadsBackSquareForSquare)
{
    // Six squares in five blocks, as (0, 0) and (63, 63) on floor 0 share one. The places at 32768
    // and 65535 come back right only if the 16-bit fields are read as unsigned.
    const std::vector<std::pair<Position, MinimapTile>> squares = {
        {{0, 0, 0}, {1, 20, 15}},       {{63, 63, 0}, {7, 215, 255}},    {{64, 0, 7}, {3, 0, 10}},
        {{1000, 2000, 7}, {5, 254, 0}}, {{65535, 65535, 15}, {1, 1, 1}}, {{32768, 100, 8}, {6, 255, 10}},
    };
    for (const auto& [position, tile] : squares)
        seeSquare(position, tile);
    m_minimap.saveCvmm("minimap.cvmm");

    Minimap loaded;
    loaded.init();
    ASSERT_TRUE(loaded.loadCvmm("minimap.cvmm"));
    for (const auto& [position, tile] : squares) {
        EXPECT_EQ(loaded.getTile(position), tile) << position.toString();
        const MinimapBlockPtr block = loaded.getBlock(position);
        EXPECT_TRUE(block->wasSeen()) << "saved again by the next save";
        EXPECT_TRUE(block->mustUpdate());
    }
    for (uint8_t z = 0; z <= 15; ++z)
        EXPECT_EQ(loaded.getBlockCount(z), m_minimap.getBlockCount(z)) << "floor " << int(z);
    EXPECT_EQ(loaded.getTile({1, 0, 0}), MinimapTile{}) << "squares never stored stay null";

    // The loaded blocks keep the file's compressed bytes: saving again
    // writes the same records.
    loaded.saveCvmm("again.cvmm");
    // Comparing sizes leaves the order of the records open.
    EXPECT_EQ(readFile("again.cvmm").size(), readFile("minimap.cvmm").size());
}

TEST_F(MinimapFileTest, OneBlockIsWrittenAsTheFormatSays)
{
    seeSquare({130, 70, 6}, {1, 40, 12});
    const MinimapBlockPtr block = m_minimap.getBlock({130, 70, 6});
    std::string raw(reinterpret_cast<const char*>(block->getTiles().data()), kTileBytes);
    m_minimap.saveCvmm("minimap.cvmm");
    // Square (130, 70) lies in the block that starts at 2 × 64 = 128 and 1 × 64 = 64.
    EXPECT_EQ(readFile("minimap.cvmm"), header() + record(128, 64, 6, compressed(raw)) + kEndMarker)
        << "the block's top-left square, its floor and its tiles at zlib level 3";
}

TEST_F(MinimapFileTest, ALoadTakesTheFileBlockForBlock)
{
    // The second record is compressed at level 9 while saves use 3, so the check on the kept bytes
    // below would fail if the load compressed the tiles again.
    writeFile("two.cvmm", header() + record(64, 128, 7, compressed(tileBytes(9))) +
                              record(0, 0, 3, compressed(tileBytes(2), 9)) + kEndMarker);
    ASSERT_TRUE(m_minimap.loadCvmm("two.cvmm"));
    const auto& tiles = m_minimap.getBlock({64, 128, 7})->getTiles();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tiles.data()), kTileBytes), tileBytes(9));
    // Column 5 of row 1 is square 1 × 64 + 5 = 69 of the block, which tileBytes(9) fills with 6,
    // 78 and 9.
    EXPECT_EQ(m_minimap.getTile({64 + 5, 128 + 1, 7}), (MinimapTile{(64 + 5) % 7, (64 + 5 + 9) % 256, 9}));
    EXPECT_EQ(m_minimap.getBlock({0, 0, 3})->compressedTiles(), [] {
        const std::string data = compressed(tileBytes(2), 9);
        return std::vector<uint8_t>(data.begin(), data.end());
    }()) << "the file's own compressed bytes are kept";
}

TEST_F(MinimapFileTest, RefusedFiles)
{
    const std::string good = record(0, 0, 7, compressed(tileBytes(1)));
    // Holds the name under which the loop below writes each case; the two must change together.
    const std::string kReadFailed = "in file '/bad.cvmm': read failed";
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string error;     // the reason logged after "Failed to load CVMM minimap: "
        size_t blocksOnFloor7; // after the failed load
    };
    // The block counts show the order of work in a load. A block is made once its place is read
    // and before its length is checked, so a bad length after the good record leaves two blocks,
    // while a file that ends inside the place leaves one. The record over zlib's bound carries all
    // its bytes, so only the length can refuse it.
    const std::vector<Case> cases = {
        {"wrong magic", "CVMX" + header().substr(4) + kEndMarker, "invalid CVMM file", 0},
        {"too short for a magic", "CVM", "invalid CVMM file", 0},
        {"version 2", header(2) + good + kEndMarker, "CVMM version not supported", 0},
        {"length 0 after its block was made", header() + good + record(64, 0, 7, ""),
         "invalid compressed minimap block length", 2},
        {"longer than zlib's bound",
         header() + le16(0) + le16(0) + char(7) + le16(int(compressBound(kTileBytes)) + 1) +
             std::string(compressBound(kTileBytes) + 1, 'x'),
         "invalid compressed minimap block length", 1},
        {"fewer bytes than the length", header() + good + le16(64) + le16(0) + char(7) + le16(100) + "abc",
         "invalid compressed minimap block length", 2},
        {"inflates short", header() + record(0, 0, 7, compressed(tileBytes(1).substr(1))) + kEndMarker,
         "invalid compressed minimap block", 1},
        {"inflates long", header() + record(0, 0, 7, compressed(tileBytes(1) + "x")) + kEndMarker,
         "invalid compressed minimap block", 1},
        {"not zlib", header() + record(0, 0, 7, std::string(40, 'z')) + kEndMarker, "invalid compressed minimap block",
         1},
        {"ends before its end marker", header() + good, kReadFailed, 1},
        {"ends inside a record", header() + good + le16(64), kReadFailed, 1},
    };
    for (const Case& c : cases) {
        m_minimap.clean();
        writeFile("bad.cvmm", c.bytes);
        // Made anew for each case, so that it holds the messages of this load alone.
        const LogWatch log;
        EXPECT_FALSE(m_minimap.loadCvmm("bad.cvmm")) << c.name;
        // The whole text, so that the length error and the inflate error,
        // one a prefix of the other, are told apart.
        EXPECT_EQ(log.messages(), std::vector<std::string>{"Failed to load CVMM minimap: " + c.error}) << c.name;
        EXPECT_EQ(m_minimap.getBlockCount(7), c.blocksOnFloor7) << c.name;
    }
}

TEST_F(MinimapFileTest, ARefusedRecordLeavesAGoodBlockAsItWas)
{
    // Blocks seen in play, or loaded by an earlier record, keep every square
    // when a later record for them is refused.
    const std::string good = record(0, 0, 7, compressed(tileBytes(1)));
    struct Case
    {
        const char* name;
        bool seenInPlay; // else loaded by the file's first record
        std::string bytes;
    };
    // Squares (5, 5) and (63, 63) belong to the same block as (0, 0), so every bad record here
    // aims at the block that already holds good squares.
    const std::vector<Case> cases = {
        {"not zlib, over a block seen in play", true, header() + record(0, 0, 7, std::string(40, 'z')) + kEndMarker},
        {"inflates short, over a block seen in play", true,
         header() + record(5, 5, 7, compressed(tileBytes(2).substr(1))) + kEndMarker},
        {"length 0, over a block seen in play", true, header() + record(63, 63, 7, "")},
        {"fewer bytes than the length, over a block seen in play", true,
         header() + le16(0) + le16(0) + char(7) + le16(100) + "abc"},
        {"not zlib, over a loaded block", false, header() + good + record(0, 0, 7, std::string(40, 'z')) + kEndMarker},
        {"inflates long, over a loaded block", false,
         header() + good + record(63, 63, 7, compressed(tileBytes(2) + "x")) + kEndMarker},
        {"length 0, over a loaded block", false, header() + good + record(5, 5, 7, "")},
    };
    for (const Case& c : cases) {
        m_minimap.clean();
        if (c.seenInPlay) {
            seeSquare({10, 10, 7}, {1, 20, 15});
            seeSquare({63, 0, 7}, {5, 90, 30});
        }
        // Where nothing was seen in play, this read makes the block, empty and unseen. The seen
        // mark checked below then comes from the file's good first record.
        const auto& tiles = m_minimap.getBlock({0, 0, 7})->getTiles();
        // Copied before the load, because the reference shows the block's live squares. For a
        // loaded block the state to keep is what the first record brings, not what is there now.
        const std::string before =
            c.seenInPlay ? std::string(reinterpret_cast<const char*>(tiles.data()), kTileBytes) : tileBytes(1);
        writeFile("bad.cvmm", c.bytes);
        EXPECT_FALSE(m_minimap.loadCvmm("bad.cvmm")) << c.name;
        const MinimapBlockPtr block = m_minimap.getBlock({0, 0, 7});
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->getTiles().data()), kTileBytes), before) << c.name;
        EXPECT_TRUE(block->wasSeen()) << c.name;
        EXPECT_EQ(m_minimap.getBlockCount(7), 1u) << c.name;
    }
}

TEST_F(MinimapFileTest, ARefusedVersionLeavesTheMinimapAsItWas)
{
    seeSquare({10, 10, 7}, {1, 20, 15});
    writeFile("v2.cvmm", header(2) + record(0, 0, 7, compressed(tileBytes(1))) + kEndMarker);
    EXPECT_FALSE(m_minimap.loadCvmm("v2.cvmm"));
    EXPECT_EQ(m_minimap.getTile({10, 10, 7}), (MinimapTile{1, 20, 15}));
    // Had the record been taken, this square, number 10 × 64 + 11 = 651, would be {0, 140, 1}. The
    // version is thus checked before any record is used.
    EXPECT_EQ(m_minimap.getTile({11, 10, 7}), MinimapTile{});
}

TEST_F(MinimapFileTest, AFloorAboveTheLastEndsTheLoad)
{
    // Floor 16 ends the load as the end marker does, and the load succeeds. If the third record
    // were read, floor 7 would hold two blocks.
    writeFile("floors.cvmm", header() + record(0, 0, 7, compressed(tileBytes(1))) +
                                 record(0, 0, 16, compressed(tileBytes(2))) +
                                 record(64, 0, 7, compressed(tileBytes(3))) + "trailing bytes are not read");
    EXPECT_TRUE(m_minimap.loadCvmm("floors.cvmm"));
    EXPECT_EQ(m_minimap.getBlockCount(7), 1u) << "records after it are ignored";

    // With fewer floors configured the same file ends earlier.
    g_gameConfig.setMapMaxZ(6);
    // A new minimap, initialised after the floor limit was lowered. The first record, on floor 7,
    // is now already past the last floor, so nothing is loaded.
    Minimap fewer;
    fewer.init();
    EXPECT_TRUE(fewer.loadCvmm("floors.cvmm"));
    EXPECT_EQ(fewer.getBlockCount(7), 0u);
}

TEST_F(MinimapFileTest, MissingFilesAndFailedSavesAreLogged)
{
    const LogWatch log;
    EXPECT_FALSE(m_minimap.loadCvmm("missing.cvmm"));
    EXPECT_EQ(log.count("Failed to load CVMM minimap: "), 1);

    seeSquare({10, 10, 7}, {1, 20, 15});
    // PhysFS refuses paths with "..", so the save fails. It returns nothing, which leaves the log
    // as the only sign.
    m_minimap.saveCvmm("../outside.cvmm");
    EXPECT_EQ(log.count("Failed to save CVMM minimap: "), 1);
    // Looks at the real file system, where a file that did get out of the write directory would
    // land.
    EXPECT_FALSE(std::filesystem::exists(m_dir.parent_path() / "outside.cvmm"));
}

namespace {

// Given to the ImageMagick commands and added to the search path by MinimapImageTest, so one file
// name leads both decoders to the same picture.
constexpr const char* kPngSuite = "/work/shared/testdata/pngsuite";

// Another decoder's reading of a picture as 8-bit RGBA, row after row: the
// high byte of its 16-bit samples, as our loader takes them.
std::vector<uint8_t> rgbaOf(const std::string& file, int& width)
{
    const std::string path = std::string(kPngSuite) + "/" + file;
    const auto size = testsupport::commandOutput(fmt::format("/usr/bin/identify -format '%w' '{}'", path));
    const auto raw = testsupport::commandOutput(
        fmt::format("/usr/bin/convert '{}' -set colorspace sRGB -depth 16 -endian MSB rgba:- 2>/dev/null", path));
    // When a command gives no output the width stays as the caller set it; callers start at 0 and
    // assert that it grew.
    if (!size || !raw)
        return {};
    width = std::stoi(*size);
    std::vector<uint8_t> pixels;
    // Samples come high byte first, so every even byte is the one to keep: 0x12 0x34 gives 0x12.
    // Eight bytes of a pixel become four.
    for (size_t i = 0; i + 1 < raw->size(); i += 2)
        pixels.push_back(uint8_t((*raw)[i]));
    return pixels;
}

// The colour index a pixel's components give, scaled by the factor.
uint8_t indexOf(const uint8_t* rgba, float factor)
{
    // The product loses its fraction, then wraps at 256: 200 at factor 0.5 gives 100, while 200 at
    // factor 2 gives 400 mod 256 = 144.
    const auto byteOf = [factor](uint8_t c) { return int(float(c) * factor) % 256; };
    // Each component falls to a step from 0 to 5, so the index runs from 0 to 215. Pure red gives
    // 5 × 36 = 180; water, (51, 0, 204), gives 36 + 4 = 40.
    return uint8_t(byteOf(rgba[0]) / 51 * 36 + byteOf(rgba[1]) / 51 * 6 + byteOf(rgba[2]) / 51);
}

class MinimapImageTest : public MinimapFileTest
{
protected:
    void SetUp() override
    {
        // Must come first: it starts PhysFS, without which no search path can be added.
        MinimapFileTest::SetUp();
        ASSERT_TRUE(g_resources.addSearchPath(kPngSuite));
    }
};

} // namespace

TEST_F(MinimapImageTest, PicturesColourTheSquaresNeverSeen)
{
    struct Case
    {
        const char* file;
        float factor;
    };
    // RGB, RGBA with transparent pixels, grey, grey with alpha, a palette,
    // 16-bit samples, and two factors (0 counting as 1).
    const std::vector<Case> cases = {
        {"basn2c08.png", 1.0f}, {"basn6a08.png", 1.0f}, {"basn0g08.png", 1.0f},
        {"basn4a08.png", 1.0f}, {"basn3p08.png", 1.0f}, {"basn6a16.png", 1.0f},
        {"basn2c08.png", 0.5f}, {"basn2c08.png", 0.0f}, {"tbrn2c08.png", 1.0f},
    };
    const Position topLeft(1000, 2000, 7);
    const Position seen(1001, 2001, 7);
    const MinimapTile seenTile{1, 20, 15};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} at factor {}", c.file, c.factor));
        int width = 0;
        const std::vector<uint8_t> pixels = rgbaOf(c.file, width);
        ASSERT_GT(width, 0);
        const int height = int(pixels.size() / 4) / width;
        m_minimap.clean();
        // Stored before the picture is loaded, under its pixel (1, 1), to show that an import does
        // not write over what was seen.
        seeSquare(seen, seenTile); // a square seen in play

        ASSERT_TRUE(m_minimap.loadImage(c.file, topLeft, c.factor));
        // Factors up to 0.01 count as 1, so the case with factor 0 expects the same squares as the
        // plain one.
        const float factor = c.factor <= 0.01f ? 1.0f : c.factor;
        int imported = 0;
        for (int i = 0; i < height; ++i) {
            for (int j = 0; j < width; ++j) {
                const Position square(topLeft.x + j, topLeft.y + i, topLeft.z);
                const uint8_t* rgba = &pixels[size_t(i * width + j) * 4];
                const uint8_t index = indexOf(rgba, factor);
                MinimapTile expected;
                if (square == seen)
                    expected = seenTile;
                else if (rgba[3] != 0 && index != 40)
                    expected = MinimapTile{0, index, 10};
                // Guards against a hollow pass: if every pixel were left out, the comparisons
                // would hold with nothing imported.
                imported += expected.color != MinimapTile::kUnknownColor && square != seen ? 1 : 0;
                ASSERT_EQ(m_minimap.getTile(square), expected) << "pixel " << j << "," << i;
            }
        }
        EXPECT_GT(imported, 0);
        // The square just right of the picture's first row, then the same corner one floor up: the
        // import stays within its rectangle and its floor.
        EXPECT_EQ(m_minimap.getTile({topLeft.x + width, topLeft.y, 7}), MinimapTile{});
        EXPECT_EQ(m_minimap.getTile({topLeft.x, topLeft.y, 6}), MinimapTile{});
    }
}

TEST_F(MinimapImageTest, FactorsPastAnyScale)
{
    // 32 × 32 RGB pixels, none of them water.
    const Position topLeft(1000, 2000, 7);
    const auto squares = [&] {
        std::vector<MinimapTile> tiles;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x)
                tiles.push_back(m_minimap.getTile({topLeft.x + x, topLeft.y + y, 7}));
        }
        return tiles;
    };
    ASSERT_TRUE(m_minimap.loadImage("basn2c08.png", topLeft, 1.0f));
    const std::vector<MinimapTile> plain = squares();
    // If the plain picture were all black, the two outcomes below could not be told apart.
    ASSERT_NE(plain, std::vector<MinimapTile>(plain.size(), MinimapTile{0, 0, 10}));

    struct Case
    {
        const char* name;
        float factor;
        bool asAtOne; // else every component wraps to 0: all black
    };
    // A component times 2 to the 40 is a multiple of 256 and wraps to 0, so every pixel gets index
    // 0. The expected squares are fixed rather than computed with indexOf, whose cast to int is
    // undefined for such values.
    const std::vector<Case> cases = {
        {"not a number", std::numeric_limits<float>::quiet_NaN(), true},
        {"infinite", std::numeric_limits<float>::infinity(), true},
        {"minus infinite", -std::numeric_limits<float>::infinity(), true},
        // Products that are multiples of 256, one past any int, one past
        // any float.
        {"2 to the 40", 0x1p40f, false},
        {"the largest float", std::numeric_limits<float>::max(), false},
    };
    for (const Case& c : cases) {
        // Empties the map so that the squares compared were coloured by this factor and not by the
        // load before.
        m_minimap.clean();
        ASSERT_TRUE(m_minimap.loadImage("basn2c08.png", topLeft, c.factor)) << c.name;
        EXPECT_EQ(squares(), c.asAtOne ? plain : std::vector<MinimapTile>(plain.size(), MinimapTile{0, 0, 10}))
            << c.name;
    }
}

TEST_F(MinimapImageTest, ImportedSquaresAreSavedOnlyWithBlocksSeenInPlay)
{
    // 32 × 32 pixels: one block at (0, 0), another at (64, 0) also seen.
    ASSERT_TRUE(m_minimap.loadImage("basn2c08.png", {0, 0, 7}, 1.0f));
    ASSERT_TRUE(m_minimap.loadImage("basn2c08.png", {64, 0, 7}, 1.0f));
    EXPECT_TRUE(m_minimap.getBlock({0, 0, 7})->mustUpdate());
    // Marks the second block as seen without touching the picture: column 100 is in the block of
    // columns 64 to 127 but past the picture's last column, 95.
    m_minimap.updateTile({100, 10, 7}, nullptr);
    m_minimap.saveCvmm("imported.cvmm");

    Minimap loaded;
    loaded.init();
    ASSERT_TRUE(loaded.loadCvmm("imported.cvmm"));
    // The block at (0, 0) holds only imported colours, so the save left it out.
    EXPECT_EQ(loaded.getBlockCount(7), 1u);
    EXPECT_EQ(loaded.getTile({64, 0, 7}), m_minimap.getTile({64, 0, 7}));
    EXPECT_NE(loaded.getTile({64, 0, 7}), MinimapTile{});
}

TEST_F(MinimapImageTest, WaterAndBadPlacesAreLeftOut)
{
    // One water pixel, one red, one fully transparent.
    const auto made = testsupport::commandOutput(
        fmt::format("/usr/bin/convert -size 1x1 xc:'#3300cc' xc:'#ff0000' xc:'#ff000000' +append PNG32:'{}' && echo ok",
                    (m_dir / "water.png").string()));
    ASSERT_TRUE(made && made->find("ok") != std::string::npos);
    ASSERT_TRUE(m_minimap.loadImage("water.png", {10, 10, 7}, 1.0f));
    EXPECT_EQ(m_minimap.getTile({10, 10, 7}), MinimapTile{});
    EXPECT_EQ(m_minimap.getTile({11, 10, 7}), (MinimapTile{0, 180, 10}));
    EXPECT_EQ(m_minimap.getTile({12, 10, 7}), MinimapTile{});

    // Pixels that would fall past the last square are left out.
    ASSERT_TRUE(m_minimap.loadImage("water.png", {65534, 10, 7}, 1.0f));
    EXPECT_EQ(m_minimap.getTile({65535, 10, 7}), (MinimapTile{0, 180, 10}));

    const LogWatch log;
    EXPECT_FALSE(m_minimap.loadImage("water.png", {10, 10, 16}, 1.0f)) << "no such floor";
    EXPECT_EQ(m_minimap.getBlockCount(16), 0u);
    EXPECT_FALSE(m_minimap.loadImage("missing.png", {10, 10, 7}, 1.0f));
    EXPECT_FALSE(m_minimap.loadImage("water.png", {-1, 10, 7}, 1.0f));
    // One for floor 16 and one for column -1; the missing picture is not counted, as the text
    // names the file.
    EXPECT_EQ(log.count("Unable to load minimap image 'water.png'"), 2);
}
