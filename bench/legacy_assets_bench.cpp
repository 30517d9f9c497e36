// The legacy asset set: a data file of 40,000 types loaded, and 100,000
// sprite records decoded, each beside a plain read of the same bytes.

#include <physfs.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "asset_fixtures/legacy_writer.h"
#include "game/assets/sprite_manager.h"
#include "game/assets/thing_type_manager.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "graphics/image.h"

namespace {

// Times the loading of an item type file and the decoding of sprite records, each next to a
// baseline that only reads or copies the same bytes. The inputs are built in memory before the
// timed loops, so generating them is not measured. For the type file they are also written to a
// temporary folder and mounted through PhysicsFS, whose state is global to the process. Items
// processed are counted per type or per sprite, so a benchmark and its baseline compare directly.
constexpr int kTypes = 40000;
constexpr int kSprites = 100000;
// The writer's format and attribute codes and the game's client version both come from this value,
// so the file and its reader stay in step.
constexpr uint16_t kVersion = 1098;

// 40,000 items of one 1x1 frame with two x-patterns and a few attributes.
std::string datOf40k()
{
    const auto format = fixtures::LegacyFormat::forVersion(kVersion);
    fixtures::ByteWriter file;
    // The count passed is 99 + 40,000 = 40,099, which fits in 16 bits; a kTypes above 65,436 would
    // wrap in the cast.
    file.raw(fixtures::encodeDatHeader(1, uint16_t(99 + kTypes), 0, 0, 0));
    for (uint32_t i = 0; i < uint32_t(kTypes); ++i) {
        fixtures::LegacyGroup group;
        group.patternX = 2;
        // One sprite for each of the two x-patterns, with no id shared between types: type 0 takes
        // 1 and 2, the last type 79,999 and 80,000.
        group.sprites = {i * 2 + 1, i * 2 + 2};
        if (i % 2 == 0)
            file.u8(*fixtures::legacyAttrCode(ThingAttrPickupable, kVersion));
        file.u8(*fixtures::legacyAttrCode(ThingAttrGround, kVersion)).u16(100);
        // The 255 ends the attribute list, so it has to follow the last attribute and precede the
        // group.
        file.u8(255).raw(fixtures::encodeLegacyGroup(group, format));
    }
    return file.bytes();
}

// Sprite records of a typical item: a clear border around an opaque middle.
std::vector<std::string> spriteRecords()
{
    std::vector<std::string> records;
    for (int variant = 0; variant < 16; ++variant) {
        std::vector<uint8_t> pixels(32 * 32 * 4, 0);
        // The variant trims the top and right edges so that the records differ. Variant 5 fills
        // rows 5 to 27 and columns 6 to 23, 414 opaque pixels against 480 for variant 0.
        for (int y = 4 + variant % 4; y < 28; ++y) {
            for (int x = 6; x < 26 - variant % 3; ++x) {
                uint8_t* p = &pixels[size_t(y * 32 + x) * 4];
                p[0] = uint8_t(x * 8), p[1] = uint8_t(y * 8), p[2] = uint8_t(variant * 16), p[3] = 255;
            }
        }
        records.push_back(fixtures::encodeRleSprite(pixels, 32, false));
    }
    return records;
}

// Keeps one file mounted for the object's lifetime. Its destructor shuts PhysicsFS down entirely,
// so two of these must not overlap.
class MountedFile
{
public:
    MountedFile(const std::string& name, const std::string& bytes) :
        m_dir((std::filesystem::temp_directory_path() / "legacy-bench-XXXXXX").string())
    {
        // mkdtemp replaces the X's in place, so from here m_dir holds the real folder name.
        if (!mkdtemp(m_dir.data()))
            return;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the folder is mounted.
        std::ofstream(m_dir + "/" + name, std::ios::binary) << bytes;
        PHYSFS_init(nullptr);
        // A null mount point means the root, which is why the file opens as "/things.dat".
        PHYSFS_mount(m_dir.c_str(), nullptr, 0);
    }
    ~MountedFile()
    {
        PHYSFS_unmount(m_dir.c_str());
        PHYSFS_deinit();
        std::filesystem::remove_all(m_dir);
    }

private:
    std::string m_dir;
};

void BM_LoadDat40k(benchmark::State& state)
{
    g_gameConfig.setLastSupportedVersion(kVersion);
    g_game.setClientVersion(kVersion);
    g_game.enableFeature(18);
    g_game.enableFeature(59);
    g_game.enableFeature(71);
    const MountedFile file("things.dat", datOf40k());
    g_things.init();
    for (auto _ : state) {
        // The manager is not reset between iterations, so every load after the first starts from
        // one already loaded.
        if (!g_things.loadDat("/things.dat"))
            state.SkipWithError("the data file did not load");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTypes);
    g_things.terminate();
}
BENCHMARK(BM_LoadDat40k)->Unit(benchmark::kMillisecond);

// The same file read whole from the same folder, then walked record by
// record: the least work that touches every byte.
void BM_ReferenceReadDat40k(benchmark::State& state)
{
    const std::string bytes = datOf40k();
    const MountedFile file("things.dat", bytes);
    for (auto _ : state) {
        PHYSFS_File* handle = PHYSFS_openRead("/things.dat");
        std::string read(size_t(PHYSFS_fileLength(handle)), '\0');
        PHYSFS_readBytes(handle, read.data(), read.size());
        PHYSFS_close(handle);
        uint64_t sum = 0;
        // The unsigned type keeps bytes above 127 from being added as negative numbers.
        for (unsigned char c : read)
            sum += c;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTypes);
}
BENCHMARK(BM_ReferenceReadDat40k)->Unit(benchmark::kMillisecond);

void BM_DecodeSprites100k(benchmark::State& state)
{
    const auto records = spriteRecords();
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) {
            // The 16 records are taken in turn, so each is decoded 6,250 times per iteration.
            const std::string& record = records[size_t(i) % records.size()];
            auto image =
                SpriteManager::decodeRecord(reinterpret_cast<const uint8_t*>(record.data()), record.size(), 32, false);
            benchmark::DoNotOptimize(image);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_DecodeSprites100k)->Unit(benchmark::kMillisecond);

// The same records copied into a tile-sized buffer each: a plain read of
// the bytes and the allocation every decoded tile needs.
void BM_ReferenceCopySprites100k(benchmark::State& state)
{
    const auto records = spriteRecords();
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) {
            const std::string& record = records[size_t(i) % records.size()];
            std::vector<uint8_t> tile(32 * 32 * 4);
            // The copy is bounded only by the record's own length, so no record may exceed the
            // tile's 4,096 bytes.
            std::copy(record.begin(), record.end(), tile.begin());
            benchmark::DoNotOptimize(tile.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_ReferenceCopySprites100k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
