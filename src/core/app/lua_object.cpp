#include "core/app/lua_object.h"

#include <typeindex>
#include <typeinfo>
#include <utility>

#include "core/app/seams/script_context.h"
#include "core/stdext/demangle.h"

LuaObject::LuaObject() = default;

LuaObject::~LuaObject()
{
    releaseLuaFieldsTable();
}

void LuaObject::releaseLuaFieldsTable()
{
    const int ref = std::exchange(m_fieldsTableRef, -1);
    // Without an engine there is no state the table could still live in.
    if (ref >= 0 && g_scriptContext)
        g_scriptContext->releaseFieldsTable(ref, m_fieldsTableGeneration);
}

void LuaObject::setLuaHandlerCached(const std::string& field, bool cached)
{
    m_luaHandlerCache[field] = cached;
}

std::string LuaObject::getClassName() const
{
    // Asked on every script event a statistic names: each class's name is
    // demangled once per thread that asks.
    thread_local absl::flat_hash_map<std::type_index, std::string> s_names;
    const std::type_index type(typeid(*this));
    auto found = s_names.find(type);
    if (found == s_names.end()) {
        const char* name = type.name();
        if (*name == '*')
            ++name;
        found = s_names.emplace(type, stdext::demangle_name(name)).first;
    }
    return found->second;
}
