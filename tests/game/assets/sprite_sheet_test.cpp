// Sprite sheets: decoding real LZMA files (ours and xz's), cutting sprites out
// of them, and the ways a sheet fails.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asset_fixtures/sheet_writer.h"
#include "core/allocation_watch.h"
#include "core/test_support.h"
#include "game/assets/sprite_appearances.h"
#include "graphics/image.h"

namespace {

// Builds sheets with known pixels, encodes them as LZMA files and checks what the decoder and the
// sprite lookup return. The decode tests hand the file bytes straight to
// SpriteAppearances::decodeSheet and collect errors from what it throws. The fixture tests write a
// file, register a sheet with its id range and type, and request a sprite, which is what triggers
// the decoding. They also follow the sheet's state, which decides whether a request decodes,
// reports loading or gives up.
constexpr int kSide = SpriteSheet::kSide;

// A sheet whose every pixel tells where it is; no pixel is magenta.
std::vector<uint8_t> patternPixels()
{
    std::vector<uint8_t> rgba(SpriteSheet::kPixelBytes);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = rgba.data() + (size_t(y) * kSide + x) * 4;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            // Coordinates reach 383 and need nine bits, so the ninth bits of x and y go here: at x
            // = 300 red holds 44 and bit 0 of blue is set. Blue stays between 0x10 and 0x13, which
            // is why no pixel can equal magenta.
            p[2] = uint8_t(0x10 | (x >> 8) | ((y >> 8) << 1));
            p[3] = 255;
        }
    }
    return rgba;
}

std::vector<uint8_t> decode(const std::string& fileBytes)
{
    // The decoder gets a bare pointer without a size, so the buffer must hold a whole sheet.
    std::vector<uint8_t> out(SpriteSheet::kPixelBytes);
    SpriteAppearances::decodeSheet(fileBytes, out.data());
    return out;
}

std::string withOffsetField(std::string bitmap, uint32_t offset)
{
    // A bitmap keeps the start of its pixel data in bytes 10 to 13, lowest byte first. The string
    // is passed by value, so the caller's bitmap stays intact.
    for (int i = 0; i < 4; ++i)
        bitmap[10 + size_t(i)] = char((offset >> (8 * i)) & 0xff);
    return bitmap;
}

class SpriteSheetTest : public testsupport::PhysFsDirTest
{
protected:
    SpriteSheetTest() : PhysFsDirTest("sprite-sheets") {}

    void SetUp() override
    {
        PhysFsDirTest::SetUp();
        // The sheets' file names are resolved against this folder, the root under which the test
        // directory is visible.
        m_sprites.setPath("/");
    }

    // The file is written before the sheet is registered, but nothing is decoded yet. The returned
    // pointer is the registered sheet itself, so a test can read or change its state.
    SpriteSheetPtr addSheet(const std::string& file, int first, int last, int type, const std::string& bytes)
    {
        testsupport::writeFile(m_dir / file, bytes);
        auto sheet = std::make_shared<SpriteSheet>(first, last, type, file);
        m_sprites.addSpriteSheet(sheet);
        return sheet;
    }

    SpriteAppearances m_sprites;
};

} // namespace

TEST(SpriteSheetSizes, FollowTheTypeTableAndFallBackTo32)
{
    struct Case
    {
        int type;
        Size size;
        int perSheet;
    };
    // The count follows from the 384-pixel side: type 7 fits 384/32 * 384/384 = 12 sprites and
    // type 22 fits 3 * 2 = 6. Types 36, 40 and -1 lie outside the table and fall back to 32 x 32.
    const Case cases[] = {
        {0, {32, 32}, 144},  {3, {64, 64}, 36},   {7, {32, 384}, 12},  {22, {128, 192}, 6},
        {35, {384, 384}, 1}, {36, {32, 32}, 144}, {40, {32, 32}, 144}, {-1, {32, 32}, 144},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpriteSheet::spriteSizeOf(c.type), c.size) << c.type;
        EXPECT_EQ(SpriteSheet::spritesPerSheetOf(c.type), c.perSheet) << c.type;
    }
}

TEST(SpriteSheetDecode, FlipsSwizzlesAndClearsMagenta)
{
    auto rgba = patternPixels();
    // Magenta (R 255, G 0, B 255) with any alpha; a near miss keeps its colour.
    const auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = rgba.data() + (size_t(y) * kSide + x) * 4;
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    };
    set(0, 0, 255, 0, 255, 255);
    set(1, 0, 255, 0, 255, 7);
    set(2, 0, 254, 0, 255, 200);
    const auto decoded = decode(fixtures::encodeSheet(rgba));

    auto expected = rgba;
    // The two magenta pixels become zero in all four bytes, whatever alpha they had; everything
    // else must match the source.
    std::memset(expected.data(), 0, 8);
    EXPECT_TRUE(decoded == expected);
    // One step less red keeps both the colour and the alpha of 200, so the match has to be exact.
    EXPECT_EQ(std::vector<uint8_t>(decoded.begin() + 8, decoded.begin() + 12),
              (std::vector<uint8_t>{254, 0, 255, 200}));
}

TEST(SpriteSheetDecode, ReadsWhatXzWrites)
{
    testsupport::TempDir dir("xz-sheet");
    const auto rgba = patternPixels();
    testsupport::writeFile(dir / "sheet.bmp", fixtures::encodeBitmap(rgba));
    // Needs the xz program on the machine that runs the tests; without its output the assertion
    // below stops the test.
    const auto lzma = testsupport::commandOutput("xz --format=lzma -c " + (dir / "sheet.bmp").string());
    ASSERT_TRUE(lzma.has_value());
    EXPECT_TRUE(decode(fixtures::wrapSheet(*lzma)) == rgba);
}

TEST(SpriteSheetDecode, TakesPixelsOnlyFromWhatTheSheetProduced)
{
    const auto rgba = patternPixels();
    const std::string bitmap = fixtures::encodeBitmap(rgba);
    const auto encode = [](const std::string& bmp) { return fixtures::wrapSheet(fixtures::compressLzmaAlone(bmp)); };

    // With offset 122 the image ends on the bitmap's last byte. At 123 it would need one byte more
    // than was decoded.
    EXPECT_TRUE(decode(encode(withOffsetField(bitmap, 122))) == rgba);
    EXPECT_EQ(testsupport::errorOf([&] { decode(encode(withOffsetField(bitmap, 123))); }),
              "sprite sheet image offset out of bounds");
    // A short bitmap right after a full one: the rest of the thread's buffer
    // still holds the earlier sheet and must not be taken for pixels.
    ASSERT_TRUE(decode(encode(bitmap)) == rgba);
    // The offset itself is untouched here; it is the missing half of the pixels that puts the
    // image out of bounds.
    EXPECT_EQ(testsupport::errorOf([&] { decode(encode(bitmap.substr(0, bitmap.size() / 2))); }),
              "sprite sheet image offset out of bounds");
}

TEST(SpriteSheetDecode, ReportsBrokenStreams)
{
    std::string sheet = fixtures::encodeSheet(patternPixels());
    // The properties byte sits behind the 10-byte prefix; 225 asks for 5 position bits.
    std::string badProperties = sheet;
    // The byte packs (position bits * 5 + literal position bits) * 9 + literal context bits. The
    // limits 4, 4 and 8 give 224 at most, so 225 is (5 * 5 + 0) * 9 + 0.
    badProperties[10] = char(225);
    // Searching backwards from position 0 matches only at the start, so the check covers the fixed
    // prefix and leaves the decoder's result after it open.
    EXPECT_EQ(
        testsupport::errorOf([&] { decode(badProperties); }).rfind("failed to initialize lzma raw decoder result: ", 0),
        0u);
    EXPECT_EQ(testsupport::errorOf([&] { decode(sheet.substr(0, sheet.size() - 100)); }), "LZMA decompression failed");
    EXPECT_EQ(testsupport::errorOf([&] { decode(std::string(3, '\0')); }), "sprite sheet header is truncated");
}

TEST(SpriteSheetDecode, NeedsNoMoreMemoryThanTheLargestSheet)
{
    // The prefix, a 2.5 GiB dictionary and a stream that ends after its first bytes.
    const std::string hostile = std::string("\x01\0\0\0\0\0\x5d", 7) + std::string("\0\0\0\xa0", 4) +
                                std::string(8, '\xff') + std::string(5, '\0');
    // 7 + 4 + 8 + 5 bytes. The explicit lengths above keep the zero bytes, which would otherwise
    // end each literal early; this line catches a miscount.
    ASSERT_EQ(hostile.size(), 24u);
    // A real sheet whose encoder ran with a 64 MiB dictionary.
    const auto rgba = patternPixels();
    const std::string large = fixtures::wrapSheet(fixtures::compressLzmaAlone(fixtures::encodeBitmap(rgba), 64u << 20));

    // Begins after the large sheet is encoded, so the encoder's own 64 MiB dictionary does not
    // count against the decoder.
    const testsupport::AllocationWatch watch;
    EXPECT_EQ(testsupport::errorOf([&] { decode(hostile); }), "LZMA decompression failed");
    EXPECT_TRUE(decode(large) == rgba);
    // Skips the memory bound only; both decodes above have already been checked. A sheet holds 384
    // * 384 * 4 = 589824 bytes, so the 2 MiB bound leaves room for one sheet but not for either
    // dictionary.
    if (!testsupport::AllocationWatch::available())
        GTEST_SKIP() << "allocations are only seen under AddressSanitizer";
    // The decoder's window never needs to outgrow the decoded sheet.
    EXPECT_LT(watch.largest(), size_t(2) << 20);
}

TEST_F(SpriteSheetTest, CutsSpritesOutOfTheirGrid)
{
    // The id ranges fill their grids exactly, 144 ids and 36 ids, and leave 244 to 299 belonging
    // to no sheet.
    addSheet("a.lzma", 100, 243, 0, fixtures::encodeSheet(patternPixels()));
    addSheet("b.lzma", 300, 335, 3, fixtures::encodeSheet(patternPixels()));
    struct Case
    {
        int id;
        int x0;
        int y0;
        int side;
    };
    // Sprite 114 of the 32 x 32 sheet is row 1, column 2; sprite 307 of the
    // 64 x 64 sheet is row 1, column 1.
    for (const Case c : {Case{100, 0, 0, 32}, Case{114, 64, 32, 32}, Case{243, 352, 352, 32}, Case{307, 64, 64, 64}}) {
        bool loading = false;
        const auto image = m_sprites.getSpriteImage(c.id, loading);
        ASSERT_TRUE(image) << c.id;
        EXPECT_FALSE(loading);
        ASSERT_EQ(image->getSize(), Size(c.side, c.side));
        const auto& pixels = image->getPixels();
        const auto at = [&](int x, int y) { return pixels.data() + (size_t(y) * c.side + x) * 4; };
        // Red and green hold the low bytes of the source position, so opposite corners show where
        // the cut lies. Sprite 243 starts at 352, which reads as 96, and ends at 383, which reads
        // as 127.
        EXPECT_EQ(at(0, 0)[0], uint8_t(c.x0)) << c.id;
        EXPECT_EQ(at(0, 0)[1], uint8_t(c.y0)) << c.id;
        EXPECT_EQ(at(c.side - 1, c.side - 1)[0], uint8_t(c.x0 + c.side - 1)) << c.id;
        EXPECT_EQ(at(c.side - 1, c.side - 1)[1], uint8_t(c.y0 + c.side - 1)) << c.id;
        EXPECT_FALSE(image->hasTransparentPixel());
    }
    bool loading = false;
    EXPECT_FALSE(m_sprites.getSpriteImage(0, loading));
    // Id 250 falls between the two sheets. It gives no image and is not reported as loading, so a
    // caller will not wait for it.
    EXPECT_FALSE(m_sprites.getSpriteImage(250, loading));
    EXPECT_FALSE(loading);
}

TEST_F(SpriteSheetTest, LogsIdsBeyondTheGrid)
{
    // Type 35 is one 384 x 384 sprite, yet the range claims two ids. Id 11 therefore finds the
    // sheet but has offset 11 - 10 = 1, just past the only cell.
    addSheet("one.lzma", 10, 11, 35, fixtures::encodeSheet(patternPixels()));
    testsupport::LogWatch log;
    bool loading = false;
    EXPECT_TRUE(m_sprites.getSpriteImage(10, loading));
    EXPECT_FALSE(m_sprites.getSpriteImage(11, loading));
    EXPECT_EQ(log.count("Sprite id 11 is out of bounds for sheet one.lzma (offset 1, max 1)"), 1);
}

TEST_F(SpriteSheetTest, MarksSpritesWithMoreThanFourClearPixels)
{
    auto rgba = patternPixels();
    // Sprite 1 gets four clear pixels, sprite 2 five.
    for (int i = 0; i < 4; ++i)
        rgba[size_t(i) * 4 + 3] = 0;
    // Sprite 2 begins at x = 32 of the top row. Only the alpha byte is cleared, so it is alpha and
    // not colour that gets counted.
    for (int i = 0; i < 5; ++i)
        rgba[size_t(32 + i) * 4 + 3] = 0;
    addSheet("clear.lzma", 1, 144, 0, fixtures::encodeSheet(rgba));
    bool loading = false;
    EXPECT_FALSE(m_sprites.getSpriteImage(1, loading)->hasTransparentPixel());
    EXPECT_TRUE(m_sprites.getSpriteImage(2, loading)->hasTransparentPixel());
}

TEST_F(SpriteSheetTest, AMissingFileIsReportedOnceAndNeverLoading)
{
    auto sheet = std::make_shared<SpriteSheet>(1, 144, 0, "gone.lzma");
    m_sprites.addSpriteSheet(sheet);
    testsupport::LogWatch log;
    for (int i = 0; i < 3; ++i) {
        // Starts as true so that the check below proves the call itself clears the flag.
        bool loading = true;
        EXPECT_FALSE(m_sprites.getSpriteImage(5, loading));
        EXPECT_FALSE(loading);
    }
    // Missing is a final state: the second and third requests stop at it without looking for the
    // file, hence the single log line.
    EXPECT_EQ(sheet->state.load(), SpriteSheet::Missing);
    EXPECT_EQ(log.count("Sprite sheet file '/gone.lzma' does not exist"), 1);
}

TEST_F(SpriteSheetTest, ABrokenFileIsTriedAgain)
{
    const std::string good = fixtures::encodeSheet(patternPixels());
    auto sheet = addSheet("late.lzma", 1, 144, 0, good.substr(0, good.size() / 2));
    testsupport::LogWatch log;
    bool loading = false;
    EXPECT_FALSE(m_sprites.getSpriteImage(1, loading));
    EXPECT_FALSE(loading);
    // Unlike an absent file, a failed decode puts the state back to NotLoaded, so the next request
    // tries once more.
    EXPECT_EQ(sheet->state.load(), SpriteSheet::NotLoaded);
    EXPECT_EQ(log.count("Failed to load single sprite sheet 'late.lzma': LZMA decompression failed"), 1);

    testsupport::writeFile(m_dir / "late.lzma", good);
    // The same sheet object recovers; it does not have to be registered again after the file is
    // replaced.
    EXPECT_TRUE(m_sprites.getSpriteImage(1, loading));
    EXPECT_TRUE(sheet->isLoaded());
}

TEST_F(SpriteSheetTest, ASheetBeingDecodedReportsLoading)
{
    auto sheet = addSheet("busy.lzma", 1, 144, 0, fixtures::encodeSheet(patternPixels()));
    // Another thread has claimed the sheet.
    sheet->state.store(SpriteSheet::Loading);
    bool loading = false;
    // The claim belongs to another thread, so this request neither decodes nor waits; it returns
    // no image and asks the caller to come back.
    EXPECT_FALSE(m_sprites.getSpriteImage(3, loading));
    EXPECT_TRUE(loading);
    // The sheet can still be looked up while it is claimed, but it does not count as loaded.
    EXPECT_FALSE(m_sprites.getSheetBySpriteId(3, loading, false)->isLoaded());
}

TEST_F(SpriteSheetTest, UnloadDropsSheetsButKeepsTheFolder)
{
    addSheet("a.lzma", 1, 144, 0, fixtures::encodeSheet(patternPixels()));
    m_sprites.setSpritesCount(145);
    m_sprites.unload();
    EXPECT_EQ(m_sprites.getSpritesCount(), 0);
    EXPECT_TRUE(m_sprites.getSheets().empty());
    // The folder survives, so sheets can be added after an unload without calling setPath again.
    EXPECT_EQ(m_sprites.getPath(), "/");
}
