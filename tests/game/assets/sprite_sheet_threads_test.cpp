// Texture workers asking for sprites of one sheet at once: exactly one
// decodes it, the others are told it is loading, and everyone who gets an
// image gets the decoded pixels.

#include <gtest/gtest.h>

#include <lzma.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "core/test_support.h"
#include "game/assets/sprite_appearances.h"
#include "graphics/image.h"

namespace {

// A sheet file of one colour: a bitmap whose pixels are all B 0, G 0, R 9,
// A 255, compressed as an LZMA-alone stream behind a one-byte marker, four
// bytes and a one-byte number.
std::string flatSheet()
{
    std::string bitmap(122, '\0');
    bitmap[10] = 122;
    for (size_t i = 0; i < SpriteSheet::kPixelBytes; i += 4)
        bitmap += std::string("\0\0\x09\xff", 4);
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 1);
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_alone_encoder(&stream, &options), LZMA_OK);
    std::string out(bitmap.size(), '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(bitmap.data());
    stream.avail_in = bitmap.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    return std::string("\x01\0\0\0\0\0", 6) + out;
}

class SpriteSheetThreadsTest : public testsupport::PhysFsDirTest
{
protected:
    SpriteSheetThreadsTest() : PhysFsDirTest("sprite-sheet-threads") {}
};

} // namespace

TEST_F(SpriteSheetThreadsTest, OneThreadDecodesTheOthersSeeItLoading)
{
    testsupport::writeFile(m_dir / "shared.lzma", flatSheet());

    for (int round = 0; round < 4; ++round) {
        SpriteAppearances sprites;
        sprites.setPath("/");
        auto sheet = std::make_shared<SpriteSheet>(1, 144, 0, "shared.lzma");
        sprites.addSpriteSheet(sheet);

        constexpr int kThreads = 4;
        std::barrier start(kThreads);
        std::atomic<int> images{0};
        std::atomic<int> loadings{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                bool loading = false;
                const auto image = sprites.getSpriteImage(1 + t, loading);
                if (image) {
                    ++images;
                    if (image->getPixels()[0] != 9)
                        ++wrong;
                } else if (loading) {
                    ++loadings;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_GE(images.load(), 1);
        EXPECT_EQ(images.load() + loadings.load(), kThreads);
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_TRUE(sheet->isLoaded());
    }
}
