#pragma once

// The script forms of the game's record values.

#include "game/assets/thing_type.h"
#include "game/map/position.h"

// A table of the integer fields x, y and z; nil for the invalid position.
int push_luavalue(const Position& position);
// From such a table; nil gives the invalid position, any other value fails.
bool luavalue_cast(int index, Position& out);
// A table of the fields color and intensity.
int push_luavalue(const Light& light);
bool luavalue_cast(int index, Light& out);
