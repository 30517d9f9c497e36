// Animated PNGs assembled by apngasm, which picks its own frame regions,
// blend and dispose operations and colour types, decoded by Image and
// compared with ffmpeg's decoding of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/test_support.h"
#include "graphics/image.h"
#include "graphics/image_test_support.h"

namespace {

using imagetest::commandOutput;

constexpr const char* kApngasm = "/usr/bin/apngasm";
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// One animation to build and compare. The name is also the stem of the frame files and of the
// assembled file in the shared temporary directory, so it must be unique and must not contain a
// single quote, which would end the shell quoting.
struct Animation
{
    std::string name;
    // ImageMagick's drawings of the frames, one canvas each.
    std::vector<std::string> frames;
    // Goes to apngasm after the frame files: the frame delay as numerator and denominator in
    // seconds, then switches. "1 20" is 1/20 s, hence a delayMs of 50; "3 100" is 3/100 s, hence
    // 30.
    std::string options;
    int width;
    int height;
    uint16_t delayMs;
};

TEST(ApngAssemblerTest, FramesAgreeWithFfmpegAndKeepTheirDelays)
{
    if (const auto missing = imagetest::missingTools({kApngasm, kConvert, kFfmpeg}); !missing.empty())
        GTEST_SKIP() << missing << " missing; scripts/setup installs them";
    const testsupport::TempDir dir("corvanth-apngasm");

    // Opaque frames that change in small regions (apngasm stores only the
    // changed rectangle), and frames of fully clear and opaque pixels (it
    // then picks dispose and blend operations to rebuild them).
    const std::vector<Animation> animations = {
        {"moving",
         {"-size 24x16 xc:navy -fill yellow -draw 'rectangle 2,2 7,7'",
          "-size 24x16 xc:navy -fill yellow -draw 'rectangle 8,4 13,9'",
          "-size 24x16 xc:navy -fill yellow -draw 'rectangle 14,6 19,11'"},
         "1 20",
         24,
         16,
         50},
        {"clear",
         {"-size 16x16 xc:none -fill red -draw 'circle 8,8 8,3'",
          "-size 16x16 xc:none -fill red -draw 'rectangle 1,1 6,6'",
          "-size 16x16 xc:none -fill blue -draw 'rectangle 5,5 14,14'", "-size 16x16 xc:none"},
         "3 100 -l2",
         16,
         16,
         30},
    };

    for (const Animation& animation : animations) {
        SCOPED_TRACE(animation.name);
        std::string list;
        for (size_t j = 0; j < animation.frames.size(); ++j) {
            const auto frame = dir.path() / fmt::format("{}{}.png", animation.name, j);
            // The PNG32: prefix makes ImageMagick write 8-bit RGBA whatever the drawing holds, so
            // a smaller colour type in the assembled file is apngasm's choice.
            ASSERT_TRUE(commandOutput(fmt::format("{} {} PNG32:'{}'", kConvert, animation.frames[j], frame.string())));
            // The files are listed in index order, which sets the playing order that the
            // comparison by index relies on.
            list += " '" + frame.string() + "'";
        }
        const auto path = dir.path() / (animation.name + ".png");
        ASSERT_TRUE(
            commandOutput(fmt::format("{} '{}' {} {} >/dev/null", kApngasm, path.string(), list, animation.options)));
        // Passthrough keeps ffmpeg from repeating or dropping frames to suit a frame rate, so the
        // output is the composed RGBA canvases back to back, one per animation frame.
        const auto raw = commandOutput(
            fmt::format("{} -v error -f apng -i '{}' -fps_mode passthrough -f rawvideo -pix_fmt rgba - 2>/dev/null",
                        kFfmpeg, path.string()));
        ASSERT_TRUE(raw.has_value()) << "ffmpeg refused the file";

        const std::string bytes = testsupport::readFile(path);
        const ImagePtr image = Image::loadPNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getSize(), Size(animation.width, animation.height));
        const auto& frames = image->getFrames();
        ASSERT_EQ(frames.size(), animation.frames.size());
        const size_t frameBytes = size_t(animation.width) * size_t(animation.height) * 4;
        // The slices below rely on this exact size: "moving" has 24 * 16 * 4 = 1536 bytes a frame
        // and 4608 in total, so its frame 1 is bytes 1536 to 3071.
        ASSERT_EQ(raw->size(), frameBytes * frames.size());
        for (size_t j = 0; j < frames.size(); ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(frames[j].duration, animation.delayMs);
            const std::vector<uint8_t> theirs(raw->begin() + long(j * frameBytes),
                                              raw->begin() + long((j + 1) * frameBytes));
            const auto& ours = frames[j].image->getPixels();
            const auto differ = std::mismatch(theirs.begin(), theirs.end(), ours.begin());
            // The streamed message is evaluated only when the expectation fails, so the iterators
            // are not dereferenced when the frames agree and both stand at the end.
            EXPECT_TRUE(differ.first == theirs.end())
                << "first difference at byte " << (differ.first - theirs.begin()) << ": ffmpeg " << int(*differ.first)
                << ", ours " << int(*differ.second);
        }
    }
}

} // namespace
