// Writes the bundled packet record and the Lua file that names the session
// it was made for into a records folder, for a client that reads the given
// setup file (its map view port and floors shape the map description):
//
//   packet_record_generator <records folder> <setup file>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "packet_records/bundled_scene.h"

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    // Written beside the target and renamed over it, so that a client reading
    // the folder never sees half a record.
    const std::filesystem::path partial = path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]).rfind("--", 0) == 0) {
        std::fprintf(stderr, "usage: packet_record_generator <records folder> <setup file>\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        GameConfig setup;
        scene::readSetup(argv[2], setup);
        const scene::Scene bundled = scene::bundledScene(scene::bundledProfile(), setup);
        writeFile(folder / scene::kBundledRecordName, scene::recordText(bundled));
        writeFile(folder / scene::kBundledProfileName, scene::profileLua(bundled));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "packet_record_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
