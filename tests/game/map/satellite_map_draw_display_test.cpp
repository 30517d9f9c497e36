// The satellite map drawn through the foreground pool on a real display and
// read back: where chunks land, the floors above the camera at the separator
// opacity, the static minimap, and chunks that fail or lie off screen.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "asset_fixtures/satellite_writer.h"
#include "core/test_support.h"
#include "game/map/satellite_map.h"
#include "graphics/draw_pool_manager_test_support.h"

namespace {

using drawpooltest::near;
using drawpooltest::Rgb;
using testsupport::LogWatch;

// Puts chunk files into a folder, has SatelliteMap load them, draws and compares single pixels
// with the expected colours. The order matters: files first, then loadDirectory, whose return
// value is the number of chunks it found, then a draw. A draw is recorded into the foreground pool
// inside preDraw and reaches the screen only with m_screen->draw(), after which at() can read it.
// Where pixels can't tell a skipped chunk from a broken one, the tests look at the log and at the
// chunk's failed flag.
constexpr Size kScreen(128, 96);
const Rgb kBlack{0, 0, 0};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};

// At scale 1/16 a level-64 chunk is 64 pixels wide and a unit of 32 squares
// 2 pixels. The square (1008, 752) lands on the screen's centre pixel
// (63, 47), so chunk (0, 0) covers pixels (0, 0) to (63, 63), chunk (32, 0)
// the columns from 64 and chunk (0, 32) the rows from 64.
constexpr float kScale = 0.0625f;
const Position kCentre(1008, 752, 7);

// Fixes the log level at info, because some tests compare exact messages, and gives the foreground
// pool a framebuffer of the screen's size. The saved level goes back in TearDown.
class SatelliteMapDrawDisplayTest : public drawpooltest::DrawPoolManagerFixture
{
protected:
    void SetUp() override
    {
        DrawPoolManagerFixture::SetUp();
        m_savedLevel = g_logger.getLevel();
        g_logger.setLevel(Fw::LogInfo);
        m_screen = std::make_unique<drawpooltest::Screen>(kScreen);
        g_drawPool.get(DrawPoolType::Foreground)->setFramebuffer(kScreen);
    }

    void TearDown() override
    {
        // Chunks keep their textures between draws, so the map lets go of them while the screen
        // still exists.
        m_map.clear();
        m_screen.reset();
        g_logger.setLevel(m_savedLevel);
        DrawPoolManagerFixture::TearDown();
    }

    // Writes a chunk of one colour. The file name carries kind, level, x, y and floor, so the name
    // decides where the chunk lands. Call it before loadDirectory.
    void chunk(const std::string& name, const Rgb& rgb)
    {
        testsupport::writeFileMakingParents(
            m_dir.path() / "sat" / name,
            fixtures::solidSatelliteChunk(uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])));
    }

    // Draws one frame with the camera on floor z over kCentre; opacity has no effect on the static
    // minimap.
    void drawAt(uint8_t z, float opacity, bool staticMinimap = false)
    {
        const Rect screen(0, 0, kScreen.width(), kScreen.height());
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
            if (staticMinimap)
                m_map.drawStaticMinimap(screen, Position(kCentre.x, kCentre.y, z), kScale, Color::white);
            else
                m_map.draw(screen, Position(kCentre.x, kCentre.y, z), kScale, Color::white, opacity);
        });
        m_screen->draw();
    }

    // A draw of its own scale and colour over a white screen.
    void drawOverWhite(const Position& centre, float scale, const Color& color)
    {
        const Rect screen(0, 0, kScreen.width(), kScreen.height());
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
            // White behind the map makes the alpha of its black fill visible; over black the fill
            // couldn't be told apart.
            g_drawPool.addFilledRect(screen, Color::white);
            m_map.draw(screen, centre, scale, color, 1.0f);
        });
        m_screen->draw();
    }

    // Stores the bytes as they are, for chunks that must fail to make a texture or must never be
    // read.
    void file(const std::string& name, const std::string& bytes)
    {
        testsupport::writeFileMakingParents(m_dir.path() / "sat" / name, bytes);
    }

    Rgb at(int x, int y) const { return m_screen->at(x, y); }

    std::unique_ptr<drawpooltest::Screen> m_screen;
    SatelliteMap m_map;

private:
    Fw::LogLevel m_savedLevel = Fw::LogInfo;
};

} // namespace

TEST_F(SatelliteMapDrawDisplayTest, AChunkCoversItsSquaresOverTheBlackFill)
{
    chunk("satellite-64-0-0-7.bmp.lzma", kRed);
    ASSERT_EQ(m_map.loadDirectory("sat"), 1);
    drawAt(7, 1.0f);
    EXPECT_EQ(at(0, 0), kRed);
    EXPECT_EQ(at(63, 63), kRed);
    EXPECT_EQ(at(64, 63), kBlack);
    EXPECT_EQ(at(63, 64), kBlack);
    ASSERT_NE(m_map.findChunk({64, 0, 0, 7}, true)->texture, nullptr) << "kept for the next draw";
}

TEST_F(SatelliteMapDrawDisplayTest, FloorsAboveTheCameraShowThroughAtTheSeparatorOpacity)
{
    chunk("satellite-64-0-0-7.bmp.lzma", kRed);
    chunk("satellite-64-32-0-5.bmp.lzma", kGreen);
    chunk("satellite-64-0-32-6.bmp.lzma", kBlue);
    ASSERT_EQ(m_map.loadDirectory("sat"), 3);
    struct Case
    {
        float opacity;
        Rgb floor7, floor6, floor5;
    };
    // With the camera on floor 5, floors 7 and 6 take the given opacity and floor 5 is drawn at
    // full strength. At 0.5 red gives 255 x 0.5 = 127.5, expected as 128 and compared with near.
    const std::vector<Case> cases = {
        {0.5f, {128, 0, 0}, {0, 0, 128}, kGreen},
        {0.0f, kBlack, kBlack, kGreen},
        {1.0f, kRed, kBlue, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        drawAt(5, c.opacity);
        // The three chunks don't overlap, so each probe sees one floor, and (80, 80) lies in none
        // of them.
        EXPECT_TRUE(near(at(20, 20), c.floor7));
        EXPECT_TRUE(near(at(20, 80), c.floor6));
        EXPECT_TRUE(near(at(80, 20), c.floor5));
        EXPECT_EQ(at(80, 80), kBlack);
    }
}

TEST_F(SatelliteMapDrawDisplayTest, BelowTheSurfaceOnlyTheFillIsDrawn)
{
    chunk("satellite-64-0-0-8.bmp.lzma", kRed);
    chunk("minimap-64-0-0-8.bmp.lzma", kGreen);
    ASSERT_EQ(m_map.loadDirectory("sat"), 2);
    // Floor 8 has a satellite chunk, yet the satellite draw leaves it out; the static minimap uses
    // the minimap chunk and shows floor 8.
    drawAt(8, 1.0f);
    EXPECT_EQ(at(20, 20), kBlack);
    drawAt(8, 1.0f, true);
    EXPECT_EQ(at(20, 20), kGreen) << "the static minimap shows any floor";
    EXPECT_EQ(at(80, 80), kBlack);
}

TEST_F(SatelliteMapDrawDisplayTest, ABadChunkIsLoggedOnceAndChunksOffScreenAreNeverRead)
{
    // 45 bytes of 'x' don't decode to a chunk. The second one starts at x 128, which is pixel 128
    // x 2 = 256 on a screen 128 wide, so it is never opened.
    testsupport::writeFileMakingParents(m_dir.path() / "sat" / "satellite-64-0-0-7.bmp.lzma", std::string(45, 'x'));
    testsupport::writeFileMakingParents(m_dir.path() / "sat" / "satellite-64-128-0-7.bmp.lzma", std::string(45, 'x'));
    testsupport::writeFileMakingParents(m_dir.path() / "sat" / "minimap-64-0-0-7.bmp.lzma", std::string(45, 'x'));
    ASSERT_EQ(m_map.loadDirectory("sat"), 3);
    LogWatch log;
    // Each kind is drawn twice but logged once: the first failure sets the chunk's failed flag,
    // and the next draw passes it by.
    drawAt(7, 1.0f);
    drawAt(7, 1.0f);
    drawAt(7, 1.0f, true);
    drawAt(7, 1.0f, true);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "SatelliteMap: failed to load chunk 'sat/satellite-64-0-0-7.bmp.lzma'",
                                  "SatelliteMap: failed to load minimap chunk 'sat/minimap-64-0-0-7.bmp.lzma'",
                              }));
    EXPECT_TRUE(m_map.findChunk({64, 0, 0, 7}, true)->failed);
    EXPECT_FALSE(m_map.findChunk({64, 128, 0, 7}, true)->failed) << "off screen, never read";
    EXPECT_EQ(at(20, 20), kBlack);
}

TEST_F(SatelliteMapDrawDisplayTest, TheDrawPutsThePoolsOpacityAndClipBack)
{
    chunk("satellite-64-0-0-7.bmp.lzma", kRed);
    ASSERT_EQ(m_map.loadDirectory("sat"), 1);
    const Rect clip(2, 3, 50, 40);
    // Starts at a value the check below rejects, so the test also fails if the callback never
    // runs.
    float opacityAfter = -1.0f;
    Rect clipAfter;
    g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
        DrawPool* pool = g_drawPool.getCurrentPool();
        pool->setOpacity(0.75f);
        pool->setClipRect(clip);
        m_map.draw(Rect(0, 0, kScreen.width(), kScreen.height()), Position(kCentre.x, kCentre.y, 5), kScale,
                   Color::white, 0.5f);
        opacityAfter = pool->getOpacity();
        clipAfter = pool->getClipRect();
        pool->resetOpacity();
    });
    EXPECT_EQ(opacityAfter, 0.75f) << "the camera's floor is drawn at 1, the caller's opacity comes back";
    EXPECT_EQ(clipAfter, clip);
}

TEST_F(SatelliteMapDrawDisplayTest, ChunksFarOffTheMapAreSkippedAtAnyScale)
{
    // The scales below draw levels 64 and 32, or 32 and 16.
    chunk("satellite-64-0-0-7.bmp.lzma", kRed);
    // Where a scale draws levels 32 and 16, the level-64 chunk is left out, so this one has to
    // supply the red.
    chunk("satellite-16-0-0-7.bmp.lzma", kRed);
    // Never read: a read would mark them failed.
    for (const char* name : {"satellite-64-100000000-0-7.bmp.lzma", "satellite-64-0--100000000-7.bmp.lzma",
                             "satellite-16-2147483647-2147483647-7.bmp.lzma"})
        file(name, std::string(45, 'x'));
    // Names with a negative or very large coordinate are still counted. With units of 32 squares,
    // a chunk at x 100000000 would start at square 3200000000, past the largest 32-bit int, so
    // this covers positions that int arithmetic can't hold.
    ASSERT_EQ(m_map.loadDirectory("sat"), 5);
    for (const float scale : {1.0f, 2.0f, 32.0f}) {
        SCOPED_TRACE(scale);
        // The centre square (0, 0) lands on pixel (63, 47), so chunk (0, 0)
        // covers the screen's lower right quarter.
        drawOverWhite(Position(0, 0, 7), scale, Color::white);
        EXPECT_EQ(at(100, 80), kRed);
        EXPECT_EQ(at(20, 20), kBlack);
    }
    EXPECT_FALSE(m_map.findChunk({64, 100000000, 0, 7}, true)->failed);
    EXPECT_FALSE(m_map.findChunk({64, 0, -100000000, 7}, true)->failed);
    EXPECT_FALSE(m_map.findChunk({16, 2147483647, 2147483647, 7}, true)->failed);
}

TEST_F(SatelliteMapDrawDisplayTest, TheBlackFillTakesTheWidgetColoursAlpha)
{
    chunk("satellite-64-0-0-7.bmp.lzma", kRed);
    ASSERT_EQ(m_map.loadDirectory("sat"), 1);
    struct Case
    {
        Color color;
        Rgb fill;
    };
    // Black at alpha a over white leaves 255 - a: 128 gives 127, 64 gives 191 and 0 leaves white.
    // The green row expects grey, which shows that only the alpha is used.
    const std::vector<Case> cases = {
        {Color(255, 255, 255, 255), kBlack},
        {Color(255, 255, 255, 128), {127, 127, 127}},
        {Color(0, 255, 0, 64), {191, 191, 191}},
        {Color(255, 255, 255, 0), {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.color.a()));
        drawOverWhite(kCentre, kScale, c.color);
        EXPECT_TRUE(near(at(80, 80), c.fill));
        EXPECT_EQ(at(20, 20), kRed) << "the chunks are drawn in white, whatever the colour";
    }
}

TEST_F(SatelliteMapDrawDisplayTest, EachChunkThatMakesNoTextureIsLoggedOnce)
{
    // Decodes properly but has the wrong size, which brings a message of its own before the
    // general one.
    const std::string small = fixtures::encodeSatelliteChunk(
        fixtures::encodeChunkBitmap({256, 256, 32, 0}, std::vector<uint8_t>(size_t(256) * 256 * 4)));
    std::string sixteen = fixtures::encodeChunkBitmap({512, 512, 32, 0}, std::vector<uint8_t>(size_t(512) * 512 * 4));
    // Byte 28 of a BMP file starts the bits-per-pixel field, so the header now says 16 while the
    // pixel data stays 32-bit.
    sixteen[28] = 16;
    struct Case
    {
        std::string label;
        std::string bytes;
        std::vector<std::string> logged;
    };
    const std::string failed = "SatelliteMap: failed to load chunk 'sat/satellite-64-0-0-7.bmp.lzma'";
    const std::vector<Case> cases = {
        {"45 bytes", std::string(45, 'x'), {failed}},
        {"256 x 256 pixels",
         small,
         {"SatelliteMap: chunk 'sat/satellite-64-0-0-7.bmp.lzma' has unexpected size 256x256 (expected 512x512), "
          "skipping",
          failed}},
        {"16 bits", fixtures::encodeSatelliteChunk(sixteen), {failed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        file("satellite-64-0-0-7.bmp.lzma", c.bytes);
        // Loading again replaces the chunk of the case before; a failed flag left over would keep
        // the new bytes from being read and logged.
        ASSERT_EQ(m_map.loadDirectory("sat"), 1);
        LogWatch log;
        drawAt(7, 1.0f);
        drawAt(7, 1.0f);
        EXPECT_EQ(log.messages(), c.logged);
        EXPECT_EQ(at(20, 20), kBlack);
    }
}

TEST_F(SatelliteMapDrawDisplayTest, TheGeneratorsSatelliteFolderShowsItsChunks)
{
    const std::string folder = (m_dir.path() / "sat").string();
    ASSERT_TRUE(testsupport::runProgram({ASSET_FIXTURE_GENERATOR, "--satellite", folder}).has_value());
    EXPECT_FALSE(testsupport::runProgram({ASSET_FIXTURE_GENERATOR, "--satellite"}).has_value()) << "no folder";
    ASSERT_EQ(m_map.loadDirectory("sat"), 3);
    // At scale 1 around square (512, 256) the level-32 chunks at x 0 and 16
    // meet at pixel column 63.
    const Rect screen(0, 0, kScreen.width(), kScreen.height());
    const Rgb floor7{40, 160, 40};
    const Rgb floor6{160, 120, 60};
    const Rgb minimap7{200, 200, 200};
    struct Case
    {
        uint8_t z;
        bool staticMinimap;
        Rgb left, right;
    };
    // The satellite draw at floor 6 still shows floor 7 on the left, while the static minimap
    // shows the camera's floor alone and so stays black at floor 6.
    const std::vector<Case> cases = {
        {7, false, floor7, kBlack},
        {6, false, floor7, floor6},
        {7, true, minimap7, kBlack},
        {6, true, kBlack, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.z) << (c.staticMinimap ? " static" : " satellite"));
        const Position centre(512, 256, c.z);
        g_drawPool.preDraw(DrawPoolType::Foreground, [&] {
            if (c.staticMinimap)
                m_map.drawStaticMinimap(screen, centre, 1.0f, Color::white);
            else
                m_map.draw(screen, centre, 1.0f, Color::white, 1.0f);
        });
        m_screen->draw();
        EXPECT_EQ(at(62, 20), c.left);
        EXPECT_EQ(at(63, 20), c.right);
    }
}
