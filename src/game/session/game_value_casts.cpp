#include "game/session/game_value_casts.h"

#include "script/lua_interface.h"
#include "script/lua_table_fields.h"
#include "script/lua_value_casts.h"

namespace {

// Reads a record from the table at index, or takes nilValue for nil; the
// result is stored only when the conversion succeeds.
template<typename T, typename FromTable>
bool castRecord(int index, T& out, FromTable fromTable, const T& nilValue)
{
    if (g_lua.isNil(index)) {
        out = nilValue;
        return true;
    }
    if (!g_lua.isTable(index))
        return false;
    luavalue::TableFields fields(luavalue::absoluteIndex(index));
    const T value = fromTable(fields);
    if (fields.failed())
        return false;
    out = value;
    return true;
}

} // namespace

int push_luavalue(const Position& position)
{
    if (!position.isValid()) {
        g_lua.pushNil();
        return 1;
    }
    luavalue::newFieldTable(3);
    luavalue::setIntegerField("x", position.x);
    luavalue::setIntegerField("y", position.y);
    luavalue::setIntegerField("z", position.z);
    return 1;
}

bool luavalue_cast(int index, Position& out)
{
    return castRecord(
        index, out,
        [](luavalue::TableFields& field) {
            return Position(int32_t(field("x")), int32_t(field("y")), uint8_t(field("z")));
        },
        Position());
}

int push_luavalue(const Light& light)
{
    luavalue::newFieldTable(2);
    luavalue::setIntegerField("color", light.color);
    luavalue::setIntegerField("intensity", light.intensity);
    return 1;
}

bool luavalue_cast(int index, Light& out)
{
    return castRecord(
        index, out,
        [](luavalue::TableFields& field) {
            return Light{uint8_t(field("intensity")), uint8_t(field("color"))};
        },
        Light());
}
