// The legacy sprite file and the PNG sprite archive: the generator's files
// read back pixel for pixel, the run decoding's edge cases and the refusals.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "asset_fixtures/fixture_things.h"
#include "asset_fixtures/legacy_writer.h"
#include "core/app/application.h"
#include "core/test_support.h"
#include "game/assets/sprite_manager.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "graphics/image.h"
#include "script/lua_test_support.h"

using fixtures::ByteWriter;
using fixtures::LegacyFormat;

namespace {

// Drives the global sprite manager with sprite files that the fixture writers produce, and checks
// the pixels, the load callbacks and the logged refusals. A test writes bytes into the temporary
// directory, loads them through g_sprites by a path without an extension, and then asks for images
// by id; decode skips the file and feeds one record straight to the run decoder. The manager, the
// game, its config and the app are globals shared by the tests, so SetUp chooses a known version
// and TearDown puts the settings back. A Lua table records which load handler ran and for which
// file.
class LegacySpritesTest : public testsupport::PhysFsDirTest, protected testsupport::LuaCode
{
protected:
    LegacySpritesTest() : PhysFsDirTest("legacy-spr") {}

    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        m_lua.start();
        // The handlers append the kind and the file name to one list, so loads() shows both which
        // format was picked and in what order. A load that is refused adds nothing.
        run("g_sprites = { loads = {} }\n"
            "function g_sprites.onLoadSpr(file) table.insert(g_sprites.loads, 'spr ' .. file) end\n"
            "function g_sprites.onLoadCWMSpr(file) table.insert(g_sprites.loads, 'cwm ' .. file) end");
        // 860 lies above the 740 that TearDown restores, so the limit goes up before the client
        // version is chosen.
        g_gameConfig.setLastSupportedVersion(1300);
        g_game.setClientVersion(860);
    }

    void TearDown() override
    {
        // The manager outlives the test, so its sprites are dropped here; otherwise the next test
        // would start with a loaded file.
        g_sprites.unload();
        g_gameConfig.setSpriteSize(32);
        g_game.setProtocolVersion(0);
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        g_app.setLoadingAsyncTexture(false);
        m_lua.stop();
        PhysFsDirTest::TearDown();
    }

    std::string loads() { return eval<std::string>("table.concat(g_sprites.loads, ', ')"); }
    void write(const std::string& name, const std::string& bytes) { testsupport::writeFile(m_dir / name, bytes); }

    // Suits only loads that finish within the call: an image reported as still loading fails the
    // expectation. A null result means an empty sprite and is left to the caller to judge.
    static std::shared_ptr<Image> sprite(int id)
    {
        bool loading = false;
        auto image = g_sprites.getSpriteImage(id, loading);
        EXPECT_FALSE(loading);
        return image;
    }

    // One record's run data decoded into a tile of the side.
    static std::shared_ptr<Image> decode(const std::string& data, int side = 32, bool alpha = false)
    {
        // The size travels separately from the pointer because run counts contain zero bytes,
        // which would end a C string early.
        return SpriteManager::decodeRecord(reinterpret_cast<const uint8_t*>(data.data()), data.size(), side, alpha);
    }

private:
    testsupport::LuaEngineSession m_lua;
};

// Three channels match records without stored alpha, so a full 32 x 32 tile takes 1024 * 3 = 3072
// bytes.
std::string opaquePixels(size_t count, int channels = 3)
{
    return std::string(count * size_t(channels), char(0x40));
}

std::vector<uint8_t> solid(int side, uint8_t r, uint8_t g, uint8_t b)
{
    return fixtures::solidSprite({r, g, b, 255}, side);
}

} // namespace

TEST_F(LegacySpritesTest, ReadsTheGeneratorsSpritesBackPixelForPixel)
{
    const auto things = fixtures::describeThings();
    const auto painted = fixtures::paintAllSprites(things);
    for (bool extended : {false, true}) {
        LegacyFormat format = LegacyFormat::forVersion(860);
        format.extendedSprites = extended;
        // Feature 18 on the reading side follows extendedSprites on the writing side; if only one
        // changed, the file would be read in a layout it was not written in.
        g_game.setFeature(18, extended);
        write("things.spr", fixtures::encodeSpr(painted, format, 0xCAFE0860));
        ASSERT_TRUE(g_sprites.loadSpr("/things"));
        EXPECT_TRUE(g_sprites.isLoaded());
        EXPECT_FALSE(g_sprites.isArchive());
        EXPECT_EQ(g_sprites.getSignature(), 0xCAFE0860u);
        EXPECT_EQ(g_sprites.getSpritesCount(), painted.size());
        // Ids start at 1 while the painted list starts at 0, so id 1 is compared with painted[0].
        for (size_t id = 1; id <= painted.size(); ++id) {
            const auto image = sprite(int(id));
            ASSERT_TRUE(image) << id;
            EXPECT_EQ(image->getPixels(), painted[id - 1]) << id;
        }
        // Id 0 and ids past the table are empty sprites.
        EXPECT_EQ(sprite(0), nullptr);
        EXPECT_EQ(sprite(int(painted.size()) + 1), nullptr);
        EXPECT_EQ(sprite(100000), nullptr);
    }
    // One entry for each pass of the loop. The second load replaces the first without an unload in
    // between.
    EXPECT_EQ(loads(), "spr /things.spr, spr /things.spr");

    g_sprites.unload();
    EXPECT_FALSE(g_sprites.isLoaded());
    EXPECT_EQ(g_sprites.getSpritesCount(), 0u);
    // Id 1 had pixels a moment ago, so a null here shows that unloading really lets go of the
    // table.
    EXPECT_EQ(sprite(1), nullptr);
    EXPECT_FALSE(g_sprites.loadSpr("/nothing"));
}

TEST_F(LegacySpritesTest, DecodesTheEdgesOfARecord)
{
    // Below 4 bytes: a transparent tile, marked.
    for (size_t size = 0; size < 4; ++size) {
        const auto image = decode(std::string(size, char(1)));
        EXPECT_TRUE(image->hasTransparentPixel()) << size;
        // The tile is RGBA even when the record stores no alpha: 32 * 32 * 4 = 4096 bytes, all
        // zero for a record this short.
        EXPECT_EQ(image->getPixels(), std::vector<uint8_t>(32 * 32 * 4, 0)) << size;
    }
    // A record alternates a 16-bit transparent count, a 16-bit coloured count and the coloured
    // pixels. The flag and the last alpha are checked separately because they can differ: 5 clear
    // pixels followed by 1019 coloured ones mark the tile, yet its last pixel is opaque.
    const struct
    {
        std::string data;
        bool marked;
        uint8_t lastAlpha;
    } cases[] = {
        // One run of the whole tile.
        {ByteWriter().u16(0).u16(1024).raw(opaquePixels(1024)).bytes(), false, 255},
        // 3 and 4 transparent pixels are allowed, 5 are not.
        {ByteWriter().u16(3).u16(1021).raw(opaquePixels(1021)).bytes(), false, 255},
        {ByteWriter().u16(4).u16(1020).raw(opaquePixels(1020)).bytes(), false, 255},
        {ByteWriter().u16(5).u16(1019).raw(opaquePixels(1019)).bytes(), true, 255},
        // The pixels the runs leave out count as transparent.
        {ByteWriter().u16(0).u16(1019).raw(opaquePixels(1019)).bytes(), true, 0},
        // A transparent run past the end clears the rest.
        {ByteWriter().u16(0).u16(10).raw(opaquePixels(10)).u16(2000).u16(1).raw(opaquePixels(1)).bytes(), true, 0},
        // A coloured run longer than its bytes stops the decoding.
        {ByteWriter().u16(0).u16(1024).raw(opaquePixels(1000)).bytes(), true, 0},
    };
    for (const auto& c : cases) {
        const auto image = decode(c.data);
        EXPECT_EQ(image->hasTransparentPixel(), c.marked) << c.data.size();
        // Alpha is the last of a pixel's four bytes, so the final byte belongs to the bottom right
        // pixel and tells whether the runs reached the end of the tile.
        EXPECT_EQ(image->getPixels().back(), c.lastAlpha) << c.data.size();
    }

    // A coloured count of 5000 is read as 4096: a 64 x 64 tile fills.
    const auto clamped = decode(ByteWriter().u16(0).u16(5000).raw(opaquePixels(4096)).bytes(), 64);
    // 64 * 64 is 4096, exactly the pixels supplied. Taken literally, 5000 would ask for more bytes
    // than the record has and end like the 1000-of-1024 case above.
    EXPECT_FALSE(clamped->hasTransparentPixel());
    EXPECT_EQ(clamped->getPixels().back(), 255);

    // With stored alpha, a translucent pixel marks the tile.
    std::string opaque;
    for (int i = 0; i < 1023; ++i)
        opaque += "\x40\x40\x40\xFF";
    // The count promises 1024 pixels but only 1023 follow; each check below appends the last one
    // with its own alpha.
    const std::string rgba = ByteWriter().u16(0).u16(1024).raw(opaque).bytes();
    EXPECT_FALSE(decode(rgba + "\x40\x40\x40\xFF", 32, true)->hasTransparentPixel());
    // A single pixel of alpha 0x80 is enough, whereas fully clear pixels are tolerated up to four.
    EXPECT_TRUE(decode(rgba + std::string("\x40\x40\x40\x80", 4), 32, true)->hasTransparentPixel());
}

TEST_F(LegacySpritesTest, ReadsTheArchiveAndRefusesWhatItCannotTrust)
{
    // Must come before the load: the same kind of archive is refused at a side of 32, as the end
    // of this test shows.
    g_gameConfig.setSpriteSize(64);
    const auto red = solid(64, 255, 0, 0);
    const auto blue = solid(64, 0, 0, 255);
    // Entry names carry the sprite id, with or without an extension. Only ids 1 and 7 exist
    // although the count is 7, so id 2 falls in a gap and has to come back empty.
    write("hd.cwm", fixtures::encodeCwm(
                        {{"1", fixtures::encodePng(64, 64, red)}, {"7.png", fixtures::encodePng(64, 64, blue)}}, 7));
    ASSERT_TRUE(g_sprites.loadSpr("/hd"));
    EXPECT_TRUE(g_sprites.isArchive());
    EXPECT_EQ(g_sprites.getSpritesCount(), 7u);
    EXPECT_EQ(sprite(1)->getPixels(), red);
    EXPECT_EQ(sprite(7)->getPixels(), blue);
    EXPECT_EQ(sprite(2), nullptr);
    EXPECT_EQ(loads(), "cwm /hd.cwm");

    const testsupport::LogWatch log;
    // Each expected text is specific to its call, so a count of 1 in the shared log means this
    // load wrote it exactly once. The first refusal also shows that a failed load drops the
    // archive that was loaded before.
    const auto refused = [&](const std::string& bytes, const std::string& text) {
        write("bad.cwm", bytes);
        EXPECT_FALSE(g_sprites.loadSpr("/bad")) << text;
        EXPECT_EQ(log.count(text), 1) << text;
        EXPECT_FALSE(g_sprites.isLoaded()) << text;
    };
    const std::string png = fixtures::encodePng(64, 64, red);
    refused(fixtures::encodeCwm({{"1", png}}, 1, 2), "Invalid CWM file version - 2 in '/bad.cwm'");
    refused(fixtures::encodeCwm({{"1", png}}, 0), "Failed to load sprites from '/bad.cwm' - no sprites");
    refused(fixtures::encodeCwm({{"x1", png}}, 1), "sprite name 'x1' does not start with a number");
    // Eleven digits exceed even an unsigned 32-bit number, whose maximum is 4294967295.
    refused(fixtures::encodeCwm({{"99999999999", png}}, 1), "sprite name '99999999999' is out of range");
    // An entry whose size runs past the end of the file.
    std::string cut = fixtures::encodeCwm({{"1", png}}, 1);
    refused(cut.substr(0, cut.size() - 1), "Failed to load sprites from '/bad.cwm': sprite 1 lies outside the file");

    // The archive below is well formed; only the configured side makes it unacceptable.
    g_gameConfig.setSpriteSize(32);
    refused(fixtures::encodeCwm({{"1", png}}, 1), "Change your sprite size to 64x64 or larger for CWM support");
    EXPECT_EQ(loads(), "cwm /hd.cwm");
}

TEST_F(LegacySpritesTest, NewerProtocolsAskTheSpriteSheets)
{
    write("one.spr", fixtures::encodeSpr({solid(32, 1, 2, 3)}, LegacyFormat::forVersion(860), 1));
    ASSERT_TRUE(g_sprites.loadSpr("/one"));
    ASSERT_TRUE(sprite(1));
    // The one.spr file stays loaded, but from this protocol on the id is looked up among the
    // sprite sheets, and this test adds none.
    g_game.setProtocolVersion(1281);
    EXPECT_EQ(sprite(1), nullptr);
    // Feature 100 sends the lookup back to the loaded sprite file, so the same id has an image
    // again.
    g_game.enableFeature(100);
    EXPECT_TRUE(sprite(1));
    // TearDown resets the versions but not this feature, so the test switches it off itself.
    g_game.disableFeature(100);
}

TEST_F(LegacySpritesTest, ThreadsSharingASlotNeverReadEachOthersStream)
{
    // Sixteen different colours, so a tile read from another sprite's position cannot pass for the
    // right one. The largest red value is 150, which fits a byte.
    std::vector<std::vector<uint8_t>> painted;
    for (int i = 0; i < 16; ++i)
        painted.push_back(solid(32, uint8_t(i * 10), uint8_t(i), 200));
    write("many.spr", fixtures::encodeSpr(painted, LegacyFormat::forVersion(860), 1));
    for (bool async : {false, true}) {
        g_app.setLoadingAsyncTexture(async);
        ASSERT_TRUE(g_sprites.loadSpr("/many"));
        std::atomic<int> wrong{0};
        std::atomic<int> served{0};
        // The threads start at ids 1 and 6 and walk the same ring of 16, so they keep asking for
        // different sprites. Results go into atomics and are judged on the main thread.
        const auto reader = [&](int offset) {
            for (int round = 0; round < 200; ++round) {
                const int id = (round + offset) % 16 + 1;
                bool loading = false;
                const auto image = g_sprites.getSpriteImage(id, loading);
                if (image) {
                    served += 1;
                    wrong += image->getPixels() != painted[size_t(id - 1)] ? 1 : 0;
                } else if (!loading) {
                    // A null image is acceptable only while the sprite is reported as loading;
                    // every id here has pixels.
                    wrong += 1;
                }
            }
        };
        std::thread first(reader, 0);
        std::thread second(reader, 5);
        // Both threads must end before the counts are read and before the next pass reloads the
        // file, since the lambda holds references to locals of this pass.
        first.join();
        second.join();
        EXPECT_EQ(wrong, 0);
        // Guards against an empty success: if every call answered with loading, wrong would stay 0
        // without a single pixel compared.
        EXPECT_GT(served, 0);
    }
}
