/*
 * Builds and reads Lua tables of named fields for value conversions; TableFields remembers a
 * failed lookup so its caller can reject the whole value at the end.
 */
#include "script/lua_table_fields.h"

#include "script/lua_interface.h"

namespace luavalue {

void newFieldTable(int fields)
{
    g_lua.checkStack(3, "a Lua table");
    g_lua.createTable(0, fields);
}

void setIntegerField(std::string_view key, long value)
{
    g_lua.pushString(key);
    g_lua.pushInteger(value);
    g_lua.rawSet(-3);
}

long TableFields::operator()(const char* key)
{
    if (!g_lua.safeGetField(key, m_table))
        m_failed = true;
    // After one failure every later read gives 0; the pop drops the value or the error message.
    const long value = m_failed ? 0 : g_lua.toInteger(-1);
    g_lua.pop();
    return value;
}

std::string TableFields::text(const char* key)
{
    if (!g_lua.safeGetField(key, m_table))
        m_failed = true;
    std::string value = m_failed ? std::string() : g_lua.toString(-1);
    g_lua.pop();
    return value;
}

} // namespace luavalue
