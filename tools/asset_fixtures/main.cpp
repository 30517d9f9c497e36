// Writes the fixture things as a protobuf asset folder: the appearances file,
// its sprite sheets and its catalogue.
//
//   asset_fixture_generator <output folder>

#include <cstdio>
#include <exception>
#include <filesystem>

#include "asset_fixtures/appearances_writer.h"
#include "asset_fixtures/fixture_things.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: asset_fixture_generator <output folder>\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        fixtures::writeAppearancesFolder(fixtures::describeThings(), folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "asset_fixture_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
