// Sprite sheets decoded per megabyte of bitmap beside liblzma alone on the
// same stream, and an appearances folder of 40,000 things loaded.

#include <lzma.h>
#include <physfs.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/assets/protobuf/appearances.pb.h"
#include "game/assets/sprite_appearances.h"
#include "game/assets/thing_type_manager.h"

namespace {

namespace appearances = corvanth::protobuf::appearances;

// Length of the lead-in before the LZMA stream. sheetFile writes it and BM_SheetLzmaOnly skips it,
// so both must use the same value or liblzma starts reading at the wrong byte.
constexpr size_t kPrefix = 6;

// A sheet with varied pixels (a gradient with noise), as a file's bytes.
const std::string& sheetFile()
{
    // Built on the first call and then shared, so both decode benchmarks read identical bytes and
    // the encoding stays outside their timed loops.
    static const std::string file = [] {
        std::string bitmap(122, '\0');
        // Offset 10 of a bitmap file holds where its pixels start: here 122, right after the
        // zeroed header.
        bitmap[10] = 122;
        uint32_t seed = 12345;
        for (int y = 0; y < SpriteSheet::kSide; ++y) {
            for (int x = 0; x < SpriteSheet::kSide; ++x) {
                // The fixed seed and wrapping unsigned arithmetic give the same noise on every
                // run. Bits 16 to 19 are used, a value from 0 to 15, because the low bits of such
                // a generator repeat quickly.
                seed = seed * 1103515245u + 12345u;
                const char noise = char((seed >> 16) & 0x0f);
                bitmap += char(x + noise);
                bitmap += char(y);
                bitmap += char((x ^ y) + noise);
                bitmap += char(0xff);
            }
        }
        lzma_options_lzma options{};
        lzma_lzma_preset(&options, 6);
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
            return std::string();
        // Twice the input leaves room for the whole stream, as lzma_code is called only once.
        std::string out(bitmap.size() * 2, '\0');
        stream.next_in = reinterpret_cast<const uint8_t*>(bitmap.data());
        stream.avail_in = bitmap.size();
        stream.next_out = reinterpret_cast<uint8_t*>(out.data());
        stream.avail_out = out.size();
        const lzma_ret done = lzma_code(&stream, LZMA_FINISH);
        // avail_out is the space left over: 1000 bytes with 300 left keeps 700. Any result but
        // LZMA_STREAM_END leaves this part empty.
        out.resize(done == LZMA_STREAM_END ? out.size() - stream.avail_out : 0);
        lzma_end(&stream);
        // The explicit length keeps the zero bytes; without it the string would end after the
        // first byte.
        return std::string("\x01\0\0\0\0\0", kPrefix) + out;
    }();
    return file;
}

void BM_SheetDecode(benchmark::State& state)
{
    const std::string& file = sheetFile();
    std::vector<uint8_t> out(SpriteSheet::kPixelBytes);
    for (auto _ : state) {
        SpriteAppearances::decodeSheet(file, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the same bytes per iteration as BM_SheetLzmaOnly, so the two rates compare directly
    // although the output buffers are sized differently.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SpriteSheet::kMaxDecodedBytes));
}
BENCHMARK(BM_SheetDecode);

// The same stream through liblzma's own LZMA-alone decoder, nothing else.
void BM_SheetLzmaOnly(benchmark::State& state)
{
    const std::string& file = sheetFile();
    std::vector<uint8_t> out(SpriteSheet::kMaxDecodedBytes);
    for (auto _ : state) {
        lzma_stream stream = LZMA_STREAM_INIT;
        // UINT64_MAX lifts the decoder's memory limit. Set-up and lzma_end are inside the loop, so
        // their cost is part of the reference.
        if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
            state.SkipWithError("no lzma decoder");
        stream.next_in = reinterpret_cast<const uint8_t*>(file.data()) + kPrefix;
        stream.avail_in = file.size() - kPrefix;
        stream.next_out = out.data();
        stream.avail_out = out.size();
        if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END)
            state.SkipWithError("the stream did not decode");
        lzma_end(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SpriteSheet::kMaxDecodedBytes));
}
BENCHMARK(BM_SheetLzmaOnly);

// 40,000 items of one frame group each, with a few flags, loaded from a
// folder mounted at the root.
void BM_LoadAppearances40k(benchmark::State& state)
{
    // mkdtemp overwrites the six X characters in place, so the path must be a writable string
    // ending in them.
    std::string dir = (std::filesystem::temp_directory_path() / "appearances-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    appearances::Appearances file;
    for (uint32_t id = 1; id <= 40000; ++id) {
        auto* item = file.add_object();
        item->set_id(id);
        item->set_name("thing " + std::to_string(id));
        auto* info = item->add_frame_group()->mutable_sprite_info();
        info->set_pattern_width(2);
        info->set_pattern_height(1);
        info->set_pattern_depth(1);
        info->set_layers(1);
        // Two ids match the 2 x 1 x 1 pattern with one layer, and no items share any: item 1 gets
        // 2 and 3, item 2 gets 4 and 5.
        info->add_sprite_id(id * 2);
        info->add_sprite_id(id * 2 + 1);
        item->mutable_flags()->set_take(id % 2 == 0);
        item->mutable_flags()->mutable_market()->set_trade_as_object_id(id);
    }
    // The temporary stream closes at the end of the statement, so the data is on disk before the
    // load.
    std::ofstream(dir + "/things.dat", std::ios::binary) << file.SerializeAsString();
    std::ofstream(dir + "/catalog-content.json") << R"([{"type": "appearances", "file": "things.dat"},
              {"type": "sprite", "file": "s", "spritetype": 0, "firstspriteid": 1, "lastspriteid": 144}])";
    PHYSFS_init(nullptr);
    // A null mount point means the root, which is why loadAppearances gets "/".
    PHYSFS_mount(dir.c_str(), nullptr, 0);
    g_things.init();
    for (auto _ : state) {
        if (!g_things.loadAppearances("/"))
            state.SkipWithError("the folder did not load");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 40000);
    g_things.terminate();
    PHYSFS_unmount(dir.c_str());
    PHYSFS_deinit();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadAppearances40k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
