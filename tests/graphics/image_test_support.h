#pragma once

// Helpers the image, cursor and mouse tests share: PNG files written by the
// test itself, and a temporary directory mounted as the virtual file system.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <physfs.h>
#include <png.h>

#include "core/resources/resource_manager.h"
#include "core/test_support.h"

namespace imagetest {

// The PNG encoding of width x height pixels in one of libpng's simplified
// formats (PNG_FORMAT_RGBA, PNG_FORMAT_RGB, PNG_FORMAT_LINEAR_Y, ...);
// colormap formats take the palette as well.
inline std::string encodePng(int width, int height, uint32_t format, const std::vector<uint8_t>& pixels,
                             const std::vector<uint8_t>& colormap = {}, int colormapEntries = 0)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = format;
    image.colormap_entries = png_uint_32(colormapEntries);
    const void* palette = colormap.empty() ? nullptr : colormap.data();

    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, palette))
        throw std::runtime_error(std::string("png sizing failed: ") + image.message);
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, palette))
        throw std::runtime_error(std::string("png writing failed: ") + image.message);
    bytes.resize(size);
    return bytes;
}

// The same RGBA pixels written as an Adam7-interlaced PNG.
inline std::string encodeInterlacedRgba(int width, int height, const std::vector<uint8_t>& rgba)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows;
    for (int row = 0; row < height; ++row)
        rows.push_back(const_cast<png_bytep>(rgba.data()) + size_t(row) * size_t(width) * 4);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("interlaced png writing failed");
    }
    const auto write = [](png_structp writer, png_bytep data, size_t length) {
        static_cast<std::string*>(png_get_io_ptr(writer))->append(reinterpret_cast<const char*>(data), length);
    };
    png_set_write_fn(png, &bytes, write, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

inline std::string encodeRgba(int width, int height, const std::vector<uint8_t>& rgba)
{
    return encodePng(width, height, PNG_FORMAT_RGBA, rgba);
}

// Pixels of one colour.
inline std::vector<uint8_t> filled(int width, int height, std::vector<uint8_t> pixel)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    return pixels;
}

// Shell commands of the image tests run through the shared helper.
using testsupport::commandOutput;

// The tools of the list that are not installed, named; empty when all are.
inline std::string missingTools(std::initializer_list<const char*> tools)
{
    std::string missing;
    for (const char* tool : tools) {
        if (!std::filesystem::exists(tool))
            missing += (missing.empty() ? "" : ", ") + std::string(tool);
    }
    return missing;
}

// A temporary directory that is the root of the virtual file system for the
// test's duration.
class ResourceDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PHYSFS_isInit())
            g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string()));
    }

    void TearDown() override { g_resources.terminate(); }

    void writeFile(const std::string& name, const std::string& content)
    {
        testsupport::writeFileMakingParents(m_dir / name, content);
    }

    testsupport::TempDir m_dir{"corvanth-image"};
};

} // namespace imagetest
