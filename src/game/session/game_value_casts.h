#pragma once

// The script forms of the game's record values.

#include "game/assets/thing_type.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/position.h"
#include "game/world/outfit.h"

// A table of the integer fields x, y and z; nil for the invalid position.
int push_luavalue(const Position& position);
// From such a table; any other value fails.
bool luavalue_cast(int index, Position& out);
// A table of the fields color and intensity.
int push_luavalue(const Light& light);
bool luavalue_cast(int index, Light& out);
// The market description of an item type, keyed as the market reads it.
int push_luavalue(const MarketData& data);
// One NPC that trades an item type.
int push_luavalue(const NPCData& data);
// A race of the static data, with its look as an outfit table.
int push_luavalue(const RaceType& race);
// A table keyed type, auxType, head, body, legs, feet, addons, mount,
// familiar, wings, effects, auras and shaders.
int push_luavalue(const Outfit& outfit);
// From such a table; the colour indexes resolve their colours. Missing keys
// read 0 (an empty shader name).
bool luavalue_cast(int index, Outfit& out);
