// One 512 x 512 satellite chunk decoded (the LZMA-alone stream unpacked and
// the bitmap read into an RGBA picture), beside liblzma's LZMA-alone decoder
// alone on the same stream, and beside the unpacking step alone.

#include <lzma.h>

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "asset_fixtures/satellite_writer.h"
#include "game/map/satellite_map.h"
#include "graphics/image.h"

namespace {

constexpr int kSide = SatelliteMap::kChunkPixels;
constexpr size_t kBitmapBytes = size_t(kSide) * kSide * 4 + 54;

// Terrain-like pixels: broad gradients with a little noise, so the stream
// has real matches and literals to decode.
const std::vector<uint8_t>& chunkFile()
{
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> rgba;
        rgba.reserve(size_t(kSide) * kSide * 4);
        uint32_t seed = 12345;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                seed = seed * 1103515245u + 12345u;
                const uint8_t noise = uint8_t((seed >> 16) & 0x0f);
                rgba.insert(rgba.end(), {uint8_t(x / 4 + noise), uint8_t(y / 4 + noise), uint8_t(96 + noise), 255});
            }
        }
        const std::string bytes = fixtures::encodeSatelliteChunk(fixtures::encodeChunkBitmap({}, rgba));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }();
    return file;
}

void BM_SatelliteChunkDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& file = chunkFile();
    for (auto _ : state) {
        const ImagePtr image = SatelliteMap::parseBmp(SatelliteMap::decompressLzma(file));
        if (!image)
            state.SkipWithError("the chunk did not decode");
        benchmark::DoNotOptimize(image);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBitmapBytes));
}
BENCHMARK(BM_SatelliteChunkDecode);

void BM_SatelliteChunkUnpack(benchmark::State& state)
{
    const std::vector<uint8_t>& file = chunkFile();
    for (auto _ : state) {
        const std::vector<uint8_t> bitmap = SatelliteMap::decompressLzma(file);
        benchmark::DoNotOptimize(bitmap.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBitmapBytes));
}
BENCHMARK(BM_SatelliteChunkUnpack);

// The same stream through liblzma's own decoder into one buffer, nothing else.
void BM_SatelliteChunkLzmaOnly(benchmark::State& state)
{
    const std::vector<uint8_t>& file = chunkFile();
    std::vector<uint8_t> out(kBitmapBytes + 1024);
    for (auto _ : state) {
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
            state.SkipWithError("no lzma decoder");
        stream.next_in = file.data() + SatelliteMap::kChunkPrefixBytes;
        stream.avail_in = file.size() - SatelliteMap::kChunkPrefixBytes;
        stream.next_out = out.data();
        stream.avail_out = out.size();
        if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END)
            state.SkipWithError("the stream did not end");
        lzma_end(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBitmapBytes));
}
BENCHMARK(BM_SatelliteChunkLzmaOnly);

} // namespace

BENCHMARK_MAIN();
