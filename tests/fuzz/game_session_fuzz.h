#pragma once

// What the game protocol's fuzz targets share: the script classes of the
// world objects their messages hand to events, and a fresh session before
// each input.

#include <cstdint>

#include "game/map/tile.h"
#include "game/session/game.h"
#include "game/world/attached_effect.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "game/world/monster.h"
#include "game/world/npc.h"
#include "game/world/paperdoll.h"
#include "game/world/player.h"
#include "script/lua_interface.h"

namespace fuzz {

// Every world object a message can create reaches the scripts as its class.
inline void registerWorldClasses()
{
    g_lua.registerClass<AttachableObject>();
    g_lua.registerClass<Thing, AttachableObject>();
    g_lua.registerClass<Item, Thing>();
    g_lua.registerClass<Creature, Thing>();
    g_lua.registerClass<Player, Creature>();
    g_lua.registerClass<Monster, Creature>();
    g_lua.registerClass<Npc, Creature>();
    g_lua.registerClass<LocalPlayer, Player>();
    g_lua.registerClass<Tile, AttachableObject>();
    g_lua.registerClass<AttachedEffect>();
    g_lua.registerClass<Paperdoll>();
}

// The last session ended and reset, then the version set on a new one with
// every feature clear.
inline void restartGameSession(uint16_t version)
{
    g_game.processDisconnect();
    g_game.resetGameStates();
    g_game.setClientVersion(version);
    g_game.setProtocolVersion(version);
    for (size_t i = 0; i < Crv::kGameFeatureCount; ++i)
        g_game.disableFeature(Crv::GameFeature(i));
}

} // namespace fuzz
