#include "core/app/lua_object.h"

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
    const char* name = typeid(*this).name();
    if (*name == '*')
        ++name;
    return stdext::demangle_name(name);
}
