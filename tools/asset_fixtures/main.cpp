// Writes the fixture things as a protobuf asset folder (the appearances file,
// its sprite sheets and its catalogue), or as the legacy data and sprite
// files of one client version, or a small folder of satellite chunks.
//
//   asset_fixture_generator <output folder>
//   asset_fixture_generator --legacy <client version> <output folder>
//   asset_fixture_generator --satellite <output folder>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "asset_fixtures/appearances_writer.h"
#include "asset_fixtures/fixture_things.h"
#include "asset_fixtures/legacy_writer.h"
#include "asset_fixtures/satellite_writer.h"

namespace {

constexpr const char* kLegacyName = "Aldmoor";

int usage()
{
    std::fprintf(stderr, "usage: asset_fixture_generator <output folder>\n"
                         "       asset_fixture_generator --legacy <client version> <output folder>\n"
                         "       asset_fixture_generator --satellite <output folder>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const bool legacy = argc == 4 && std::string(argv[1]) == "--legacy";
    const bool satellite = argc == 3 && std::string(argv[1]) == "--satellite";
    // A lone option is no output folder.
    const bool plain = argc == 2 && std::string(argv[1]).rfind("--", 0) != 0;
    if (!plain && !legacy && !satellite)
        return usage();
    try {
        const std::filesystem::path folder = argv[argc - 1];
        std::filesystem::create_directories(folder);
        if (satellite) {
            fixtures::writeSatelliteFolder(folder);
        } else if (legacy) {
            const int version = std::stoi(argv[2]);
            if (version < 740 || version > 65535)
                return usage();
            const auto format = fixtures::LegacyFormat::forVersion(uint16_t(version));
            fixtures::writeLegacyFiles(fixtures::describeThings(), format, folder, kLegacyName);
        } else {
            fixtures::writeAppearancesFolder(fixtures::describeThings(), folder);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "asset_fixture_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
