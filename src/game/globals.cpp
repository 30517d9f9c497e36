// The game layer's process-wide objects.

#include "game/assets/sprite_appearances.h"
#include "game/assets/sprite_manager.h"
#include "game/assets/thing_type_manager.h"
#include "game/client.h"
#include "game/map/map.h"
#include "game/map/minimap.h"
#include "game/map/satellite_map.h"
#include "game/session/game.h"
#include "game/session/game_config.h"
#include "game/world/paperdoll_manager.h"
#include "net/session_versions.h"

GameConfig g_gameConfig;
Game g_game;
ThingTypeManager g_things;
SpriteAppearances g_spriteAppearances;
SpriteManager g_sprites;
Client g_client;
Map g_map;
Minimap g_minimap;
PaperdollManager g_paperdolls;
SatelliteMap g_satelliteMap;

namespace {

// The network layer reads the client version of g_game from the start of
// the program to its end.
struct SessionVersionsRegistration
{
    SessionVersionsRegistration() { setSessionVersions(&g_game); }
    ~SessionVersionsRegistration() { setSessionVersions(nullptr); }
} s_sessionVersionsRegistration;

} // namespace
