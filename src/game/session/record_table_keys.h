#pragma once

// The push side of the record conversions (see game_value_casts.h): a member
// set under its key in its own script form, and a record whose table is
// exactly its members, listed once as keys in table order.

#include <tuple>

#include "script/lua_interface.h"
#include "script/lua_table_fields.h"
#include "script/lua_value_casts.h"

namespace recordtable {

// Sets the value, in its own script form, under the key of the table on the
// top of the stack.
template<typename T>
void setField(const char* key, const T& value)
{
    push_luavalue(value);
    g_lua.setField(key);
}

// One key of a record's table and the member it names.
template<typename Record, typename Member>
struct Key
{
    const char* name;
    Member Record::*member;
};
template<typename Record, typename Member>
Key(const char*, Member Record::*) -> Key<Record, Member>;

template<typename Record, typename... Members>
int pushKeyed(const Record& record, const std::tuple<Key<Record, Members>...>& keys)
{
    luavalue::newFieldTable(int(sizeof...(Members)));
    std::apply([&](const auto&... key) { (setField(key.name, record.*key.member), ...); }, keys);
    return 1;
}

} // namespace recordtable
