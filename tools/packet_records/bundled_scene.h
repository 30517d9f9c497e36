#pragma once

// The scene of the bundled packet record: half a minute on a small patch of
// the fixture things' world (grass and a cobbled road, a pond, a hedge, a
// walled house with a table and a torch, a few things on the ground), the
// local player standing in the middle, a player, a trader and a rat who
// appear, walk, turn and speak, a missile and a magic effect, text messages
// and the light going down towards night. The server ends the session
// shortly before the record's last line; a watch screen answers it with the
// client's logout, which ends the replay, and without that answer the
// record's end closes the session as a server closing in order does.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/map/map_view.h"
#include "game/map/position.h"
#include "game/session/game_config.h"
#include "packet_records/scene_messages.h"

namespace scene {

// The file the build writes into data/records, and the Lua file beside it
// that names the session it was made for.
inline constexpr std::string_view kBundledRecordName = "bundled_scene.rec";
inline constexpr std::string_view kBundledProfileName = "bundled_scene.lua";
// Where the work directory holds the things the record names, as the
// client's virtual file system sees it (tools/CMakeLists.txt writes them).
inline constexpr std::string_view kBundledThingsFolder = "/things/fixtures";

// The session the bundled record is written for: 1521, the newest generation
// the game layer's version tables cover, whose things are the protobuf
// folder (every client above 1280 reads it), with the features of the
// scene's messages. The scripts set exactly these before they replay it.
Profile bundledProfile();

struct TimedMessage
{
    int64_t time = 0;
    std::string payload;
};

// Where a creature of the scene is when the record ends, and how it looks.
struct CreatureAtEnd
{
    uint32_t id = 0;
    std::string name;
    Position position;
    Crv::Direction direction = Crv::South;
    Outfit outfit;
    uint8_t health = 0;
    uint16_t speed = 0;
    uint8_t lightIntensity = 0;
    uint8_t lightColor = 0;
};

// A message of the scene that leaves something on the map for a while: its
// index among the messages, where it is and which thing it shows.
struct Shown
{
    size_t message = 0;
    Position from;
    Position to;
    uint16_t id = 0;
};

// What a replay raises on g_game, in order, for the checks: the event's name
// and, for talk and text messages, the speaker and the text.
struct SceneEvent
{
    std::string name;
    std::string speaker;
    std::string text;
};

struct Scene
{
    Profile profile;
    std::vector<TimedMessage> messages;

    uint32_t playerId = 0;
    Position centre;
    AwareRange range;
    // The map as the full description gives it.
    std::vector<TileContent> tiles;
    std::vector<CreatureAtEnd> creatures;
    std::vector<SceneEvent> events;

    // The local player's stats, its magic level and skill level (every
    // skill), and the world's light when the record ends.
    MessageWriter::Stats stats;
    uint16_t magicLevel = 0;
    uint16_t skillLevel = 0;
    uint8_t worldLightIntensity = 0;
    uint8_t worldLightColor = 0;
    // The arrow (from, to, missile id) and the magic effect right after it
    // (at `from`, effect id).
    Shown missile;
    Shown effect;
};

// Reads a setup file (the client's data/setup.cvml) into the configuration
// as the client does at start-up; throws naming the file when it cannot be
// read or parsed.
void readSetup(const std::filesystem::path& file, GameConfig& setup);

// The scene for the profile, around the aware range of the setup's view
// port, with its floors: what a client with that setup reads.
Scene bundledScene(const Profile& profile = bundledProfile(), const GameConfig& setup = g_gameConfig);

// The record's text: one received line per message, in time order.
std::string recordText(const Scene& scene);
// A Lua chunk returning the record's name, its things' folder, the versions,
// the features, the record's length and that it ends with the server's
// session end (endsWithSessionEnd).
std::string profileLua(const Scene& scene);

} // namespace scene
