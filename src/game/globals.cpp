// The game layer's process-wide objects.

#include "game/assets/thing_type_manager.h"
#include "game/session/game.h"
#include "game/session/game_config.h"

GameConfig g_gameConfig;
Game g_game;
ThingTypeManager g_things;
