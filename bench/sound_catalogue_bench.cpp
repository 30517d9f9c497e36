// Loading a sounds file of 20,000 effects and 2,000 item ambiences into the
// sound catalogue, beside parsing the same bytes with the schema's classes
// alone: the difference is the catalogue's own tables and the file read.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <physfs.h>

#include "sound/protobuf/sounds.pb.h"
#include "sound/sound_manager.h"

namespace {

namespace sounds = corvanth::protobuf::sounds;

// Two benchmarks work on the same generated message: one loads it through SoundManager from a
// mounted folder, the other parses it from a string in memory. The message is built before either
// timed loop starts. The folder and its mount come into being at the first call of folderWithFile,
// and main calls that again after the runs to learn which path to remove. Both count effects plus
// ambiences as items, so their rates compare directly.
constexpr uint32_t kEffects = 20'000;
constexpr uint32_t kItemAmbiences = 2'000;
constexpr uint32_t kTypesPerAmbience = 4;

std::string generatedFile()
{
    sounds::Sounds file;
    for (uint32_t id = 1; id <= kEffects; ++id) {
        auto* sound = file.add_sound();
        sound->set_id(id);
        sound->set_filename("effects/effect-" + std::to_string(id) + ".ogg");
        auto* effect = file.add_numeric_sound_effect();
        effect->set_id(id);
        effect->set_numeric_sound_type(sounds::ENumericSoundType(id % 20));
        // Even ids name one sound, odd ids three in a row: effect 7 chooses among sounds 7, 8 and
        // 9.
        if (id % 2 == 0) {
            effect->mutable_simple_sound_effect()->set_sound_id(id);
        } else {
            for (uint32_t choice = 0; choice < 3; ++choice)
                effect->mutable_random_sound_effect()->add_random_sound_id(id + choice);
        }
    }
    for (uint32_t id = 1; id <= kItemAmbiences; ++id) {
        auto* items = file.add_ambience_object_stream();
        items->set_id(id);
        items->set_max_sound_distance(id % 12);
        // Neighbouring ambiences take adjacent types and wrap after 1,250 of them: id 1 counts
        // 1004 to 1007, and so does id 1251.
        for (uint32_t type = 0; type < kTypesPerAmbience; ++type)
            items->add_counted_appearance_types(1000 + (id * kTypesPerAmbience + type) % 5000);
        auto* loop = items->add_sound_effects();
        loop->set_looping_sound_id(id);
        loop->set_count(1 + id % 5);
    }
    return file.SerializeAsString();
}

// The file written once into a mounted temporary folder.
const std::string& folderWithFile()
{
    static const std::string bytes = generatedFile();
    // The lambda reads bytes without a capture because it is static, and it must stay declared
    // first so that it is filled by then.
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "sound-catalogue-bench-XXXXXX").string();
        // mkdtemp writes the real name over the X's, so pattern is the folder's path from here on.
        if (!mkdtemp(pattern.data()))
            std::abort();
        // The unnamed stream closes at the end of this statement, so the whole file is on disk
        // before anything loads it.
        std::ofstream(std::filesystem::path(pattern) / "sounds.dat", std::ios::binary) << bytes;
        PHYSFS_init(nullptr);
        PHYSFS_mount(pattern.c_str(), "/bench", 0);
        return pattern;
    }();
    return folder;
}

void BM_LoadSoundCatalogue(benchmark::State& state)
{
    // Called for its side effect, ahead of the loop, so that generating and writing the file is
    // not timed.
    folderWithFile();
    SoundManager manager;
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.loadFromProtobuf("/bench/", "sounds.dat"));
    state.SetItemsProcessed(state.iterations() * (kEffects + kItemAmbiences));
}
BENCHMARK(BM_LoadSoundCatalogue)->Unit(benchmark::kMillisecond);

void BM_ReferenceParseFromString(benchmark::State& state)
{
    const std::string bytes = generatedFile();
    for (auto _ : state) {
        // A fresh message for each pass, so its construction and destruction are timed with the
        // parse.
        sounds::Sounds file;
        benchmark::DoNotOptimize(file.ParseFromString(bytes));
    }
    state.SetItemsProcessed(state.iterations() * (kEffects + kItemAmbiences));
}
BENCHMARK(BM_ReferenceParseFromString)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code the removal does not throw on a file system error, and the program still
    // returns 0.
    std::error_code ignored;
    std::filesystem::remove_all(folderWithFile(), ignored);
    return 0;
}
