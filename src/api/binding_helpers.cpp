/*
 * Forwards registrations to the script engine and appends each one to a single shared list, only
 * after the engine call has returned.
 */
#include "api/binding_helpers.h"

namespace api {

namespace {

std::vector<BoundName>& names()
{
    // Built on the first call, so no caller can reach the list before it exists.
    static std::vector<BoundName> s_names;
    return s_names;
}

} // namespace

const std::vector<BoundName>& boundNames()
{
    return names();
}

void clearBoundNames()
{
    names().clear();
}

void recordName(std::string_view table, std::string_view name)
{
    names().push_back({std::string(table), std::string(name)});
}

void registerSingleton(const std::string& table)
{
    g_lua.registerSingletonClass(table);
    recordName(table, "");
}

void bindGlobalRaw(const std::string& name, const LuaCppFunction& function)
{
    g_lua.registerGlobalFunction(name, function);
    recordName(kGlobalTable, name);
}

} // namespace api
