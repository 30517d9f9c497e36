#pragma once

// The script classes of every world object a server message can create (and
// of the container windows it opens), for
// the protocol tests and the game protocol's fuzz targets alike.

#include "game/map/tile.h"
#include "game/session/container.h"
#include "game/world/attached_effect.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "game/world/monster.h"
#include "game/world/npc.h"
#include "game/world/paperdoll.h"
#include "game/world/player.h"
#include "script/lua_interface.h"

namespace testsupport {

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
    // The container windows the container messages open.
    g_lua.registerClass<Container>();
}

} // namespace testsupport
