// Decoding PNG files through Image::loadPNG beside libpng's simplified API
// reading the same bytes to RGBA: a few pictures of the public PNG test suite
// (read in place when present) and a larger RGBA picture written at start.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>

#include "graphics/image.h"

namespace {

constexpr const char* kSuite = "/work/shared/testdata/pngsuite";
// RGBA, RGB, palette, 16-bit grey and an interlaced RGBA picture.
constexpr const char* kSuiteFiles[] = {"basn6a08.png", "basn2c08.png", "basn3p08.png", "basn0g16.png", "basi6a08.png"};
constexpr int kGeneratedSide = 1024;

// A picture with smooth areas and edges, as sprites and screenshots have.
std::string generatedPng()
{
    std::vector<uint8_t> rgba;
    rgba.reserve(size_t(kGeneratedSide) * kGeneratedSide * 4);
    for (int y = 0; y < kGeneratedSide; ++y) {
        for (int x = 0; x < kGeneratedSide; ++x) {
            const bool edge = ((x / 37) + (y / 53)) % 5 == 0;
            rgba.insert(rgba.end(),
                        {uint8_t(x), uint8_t(y), uint8_t(edge ? 255 : (x ^ y)), uint8_t(edge ? 0 : 255 - (x + y) / 8)});
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kGeneratedSide;
    image.height = kGeneratedSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    bytes.resize(size);
    return bytes;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const uint8_t* bytesOf(const std::string& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.data());
}

void decodeWithImage(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        ImagePtr image = Image::loadPNG(bytesOf(bytes), bytes.size());
        if (!image) {
            state.SkipWithError("the loader refused the picture");
            return;
        }
        benchmark::DoNotOptimize(image->getPixelData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Reference: libpng's simplified API reading the same bytes to 8-bit RGBA,
// into a new buffer each time as a loader hands out a new picture.
void decodeWithLibpng(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        std::vector<uint8_t> pixels;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
            state.SkipWithError("libpng refused the picture");
            return;
        }
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
            state.SkipWithError("libpng failed to read the picture");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void registerPair(const std::string& name, const std::string& bytes)
{
    benchmark::RegisterBenchmark(("BM_ImageLoadPng/" + name).c_str(), decodeWithImage, bytes);
    benchmark::RegisterBenchmark(("BM_ImageLoadPng_LibpngSimplified/" + name).c_str(), decodeWithLibpng, bytes);
}

} // namespace

int main(int argc, char** argv)
{
    for (const char* name : kSuiteFiles) {
        const auto path = std::filesystem::path(kSuite) / name;
        if (std::filesystem::exists(path))
            registerPair(name, readFile(path));
    }
    registerPair("generated_1024x1024_rgba", generatedPng());

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
