// Asset catalogues: a folder whose catalogue is the input either loads, with
// every sheet inside its capacity and the sprite count past the last sheet,
// or fails and leaves the set loaded before it as it was.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <physfs.h>

#include "fuzz_check.h"
#include "game/assets/protobuf/appearances.pb.h"
#include "game/assets/sprite_appearances.h"
#include "game/assets/thing_type_manager.h"

namespace {

namespace appearances = corvanth::protobuf::appearances;

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Made before the folder below, so that it outlives the removal at exit.
std::string folderToRemove;

// A folder mounted at the root with one appearances file ("things.dat") and
// a first, good catalogue already loaded.
const std::filesystem::path& folder()
{
    static const std::filesystem::path dir = [] {
        fuzz::quietLogger();
        std::string pattern = (std::filesystem::temp_directory_path() / "asset-catalogue-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            fuzz::fail("no temporary folder");
        if (!PHYSFS_isInit())
            PHYSFS_init(nullptr);
        PHYSFS_mount(pattern.c_str(), nullptr, 0);
        appearances::Appearances file;
        auto* item = file.add_object();
        item->set_id(3);
        auto* info = item->add_frame_group()->mutable_sprite_info();
        info->set_pattern_width(1);
        info->set_pattern_height(1);
        info->set_pattern_depth(1);
        info->set_layers(1);
        info->add_sprite_id(5);
        writeFile(std::filesystem::path(pattern) / "things.dat", file.SerializeAsString());
        g_things.init();
        // Each run of the target makes its own folder: leave none behind.
        folderToRemove = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folderToRemove, ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

void loadCatalogue(const std::string& text)
{
    writeFile(folder() / "catalog-content.json", text);
    g_things.clearCatalogContent();
    (void)g_things.loadAppearances("/");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    loadCatalogue(R"([{"type": "appearances", "file": "things.dat"},
        {"type": "sprite", "file": "s", "spritetype": 0, "firstspriteid": 1, "lastspriteid": 144}])");
    fuzz::check(g_spriteAppearances.getSheets().size() == 1, "the first catalogue did not load");
    const auto before = g_spriteAppearances.getSheets();

    writeFile(folder() / "catalog-content.json", std::string(fuzz::textOf(data, size)));
    g_things.clearCatalogContent();
    const bool loaded = g_things.loadAppearances("/");
    if (!loaded) {
        fuzz::check(g_spriteAppearances.getSheets() == before, "a failed load changed the sheets");
        fuzz::check(g_spriteAppearances.getSpritesCount() == 145, "a failed load changed the sprite count");
        fuzz::check(!g_things.getThingType(3, ThingCategoryItem)->isNull(), "a failed load changed the items");
        return 0;
    }
    int64_t maxLast = 0;
    for (const auto& sheet : g_spriteAppearances.getSheets()) {
        fuzz::check(int64_t(sheet->lastId) <= int64_t(sheet->firstId) - 1 + sheet->getSpritesPerSheet(),
                    "a sheet holds more than its capacity");
        maxLast = std::max<int64_t>(maxLast, sheet->lastId);
    }
    fuzz::check(g_spriteAppearances.getSpritesCount() == int(std::min<int64_t>(maxLast + 1, INT32_MAX)),
                "the sprite count misses the last sheet");
    return 0;
}
