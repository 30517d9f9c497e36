// Every picture of the public PNG test suite through Image::loadPNG, compared
// with ImageMagick's reading of the same file; the suite's corrupt files
// (names starting with "x") must be refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/test_support.h"
#include "graphics/image.h"
#include "graphics/image_test_support.h"

namespace {

constexpr const char* kSuite = "/work/shared/testdata/pngsuite";
constexpr const char* kConvert = "/usr/bin/convert";

using Pixels = std::vector<uint8_t>;

std::vector<std::filesystem::path> suiteFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(kSuite)) {
        const auto name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() == ".png" && name != "PngSuite.png")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// ImageMagick's samples as 8-bit RGBA, taking the high byte of each 16-bit
// sample as the loader does (ImageMagick's own 8-bit output rounds). The
// colourspace is set to sRGB so that ImageMagick writes the stored samples:
// it would otherwise turn a file marked gamma 1.0 into sRGB on output, and
// the loader applies no gamma.
Pixels magickRgba(const std::filesystem::path& file)
{
    const auto raw = imagetest::commandOutput(
        fmt::format("{} '{}' -set colorspace sRGB -depth 16 -endian MSB rgba:- 2>/dev/null", kConvert, file.string()));
    Pixels pixels;
    if (!raw)
        return pixels;
    for (size_t i = 0; i + 1 < raw->size(); i += 2)
        pixels.push_back(uint8_t((*raw)[i]));
    return pixels;
}

ImagePtr load(const std::filesystem::path& file)
{
    const std::string bytes = testsupport::readFile(file);
    return Image::loadPNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

TEST(PngSuiteTest, ValidFilesDecodeAsImageMagickReadsThemAndCorruptOnesAreRefused)
{
    if (!std::filesystem::is_directory(kSuite))
        GTEST_SKIP() << "no PNG test suite at " << kSuite;
    if (const auto missing = imagetest::missingTools({kConvert}); !missing.empty())
        GTEST_SKIP() << missing << " missing; scripts/setup installs it";

    int valid = 0;
    int corrupt = 0;
    for (const auto& file : suiteFiles()) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        const ImagePtr image = load(file);
        if (name.starts_with("x")) {
            EXPECT_EQ(image, nullptr);
            ++corrupt;
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getBpp(), 4);
        const Pixels theirs = magickRgba(file);
        ASSERT_EQ(theirs.size(), image->getPixels().size()) << image->getWidth() << "x" << image->getHeight();
        EXPECT_TRUE(theirs == image->getPixels());
        ++valid;
    }
    EXPECT_GT(valid, 150);
    EXPECT_GT(corrupt, 10);
}
