#pragma once

// The protobuf generation of the fixture things: an appearances message and
// the asset catalogue that names its file.

#include <filesystem>
#include <string>
#include <vector>

#include "asset_fixtures/fixture_things.h"
#include "game/assets/protobuf/appearances.pb.h"

namespace fixtures {

// The name of the appearances file inside an asset folder.
inline constexpr const char* kAppearancesFile = "appearances-fixtures.dat";

corvanth::protobuf::appearances::Appearances buildAppearances(const std::vector<FixtureThing>& things);

// Writes the appearances file, the sprite sheets and a catalogue
// ("catalog-content.json") that lists them into the folder, which must exist. Throws std::runtime_error when
// a file cannot be written.
void writeAppearancesFolder(const std::vector<FixtureThing>& things, const std::filesystem::path& folder);

} // namespace fixtures
