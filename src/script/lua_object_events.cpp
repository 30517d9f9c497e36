#include "script/lua_interface.h"

#include <string>
#include <utility>

#include <lua.hpp>

#include "core/stdext/exception.h"
#include "script/lua_class_lookup.h"
#include "script/lua_object_slot.h"

// The events of an object userdata run on every field access of every object
// (obj:method() is a field read, then a call), so they are plain C functions
// that work on the calling state's stack directly: no per-access string
// building, allocation or protected call. Lua errors of the lookups (a class
// table a script gave a raising "__index") unwind them as they unwind Lua
// itself: the frames here hold no object with a destructor. Whatever needs
// C++ (accessor calls, which log their failures, and error texts) runs
// through runNativeFunction, as a native function would.

using luaobjects::ChainEnd;
using luaobjects::ClassLookupCache;
using luaobjects::findInTableChain;
using luaobjects::isLastInTableChain;
using luaobjects::ObjectSlot;
using luaobjects::objectSlot;

namespace {

// A script reading ever new field names ("item" .. i) must not grow the name
// caches without end: past this many names a cache starts again.
constexpr int kMaxCachedAccessorNames = 2048;
// Where a name cache counts its names: all its keys are strings.
constexpr int kCachedNamesCountSlot = 1;
// The upvalues of the field events: the key texts they read from the class
// metatable, and the accessor name cache (the getters' for reads, the
// setters' for assignments), each shared by every class of the state.
constexpr int kFieldMethodsKey = lua_upvalueindex(1);
constexpr int kMethodsKey = lua_upvalueindex(2);
constexpr int kAccessorNames = lua_upvalueindex(3);
// The class's lookup cache (light userdata).
constexpr int kClassLookups = lua_upvalueindex(4);
// The class's own methods table: where the methods read most are found.
constexpr int kClassMethods = lua_upvalueindex(5);
// For the lookups' records: only the accessors were looked up.
constexpr int kAccessorsOnly = -1;
// Keys of two characters or more that begin with this name event handlers.
constexpr char kHandlerPrefix[] = "on";

// Turns the key at the index into the text that names fields: a string stays
// the value it is, a number becomes its text, anything else the empty text.
void normalizeKey(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING)
        return;
    if (type == LUA_TNUMBER) {
        // Converted on a copy, as a number key is converted everywhere else.
        lua_pushvalue(L, index);
        lua_tolstring(L, -1, nullptr);
    } else {
        lua_pushliteral(L, "");
    }
    lua_replace(L, index);
}

bool isHandlerName(lua_State* L, int key)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, key, &length);
    return length >= 2 && text[0] == kHandlerPrefix[0] && text[1] == kHandlerPrefix[1];
}

// The native parts of the events, each run by runNativeFunction.
const LuaCppFunction kRejectRead = [](LuaInterface* lua) -> int {
    throw stdext::exception("attempt to read the field of a {} value as an object", lua->typeName(1));
};
const LuaCppFunction kRejectAssignment = [](LuaInterface* lua) -> int {
    throw stdext::exception("attempt to set the field of a {} value as an object", lua->typeName(1));
};
// Stack: ..., getter, object.
const LuaCppFunction kCallGetter = [](LuaInterface* lua) { return lua->signalCall(1, 1); };
// Stack: ..., setter, object, value.
const LuaCppFunction kCallSetter = [](LuaInterface* lua) { return lua->signalCall(2, 0); };
// Stack: object, key. The object was checked by the caller.
const LuaCppFunction kMarkHandler = [](LuaInterface* lua) {
    if (LuaObject* object = objectSlot(lua->getLuaState(), 1)->get())
        object->setLuaHandlerCached(std::string(lua->toVString(2)), true);
    return 0;
};

// Runs the native part; its results, or a Lua error with its message.
int runOrRaise(lua_State* L, const LuaCppFunction& function)
{
    const int results = LuaInterface::runNativeFunction(L, &function);
    if (results < 0)
        return lua_error(L);
    return results;
}

// Pushes `holder`[the value at `key`], as Lua indexes.
void pushFieldOf(lua_State* L, int holder, int key)
{
    lua_pushvalue(L, key);
    lua_gettable(L, holder);
}

// Pushes "get_" or "set_" + the field name at `key` (a string), from the
// name cache at `cache` (an upvalue of the event): each name is built once.
void pushAccessorName(lua_State* L, int cache, const char* prefix, int key)
{
    lua_pushvalue(L, key);
    lua_rawget(L, cache);
    if (!lua_isnil(L, -1))
        return;
    lua_pop(L, 1);
    lua_rawgeti(L, cache, kCachedNamesCountSlot);
    lua_Integer count = lua_tointeger(L, -1);
    lua_pop(L, 1);
    if (count >= kMaxCachedAccessorNames) {
        // Clearing the fields of a table under traversal is allowed.
        lua_pushnil(L);
        while (lua_next(L, cache)) {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, cache);
        }
        count = 0;
    }
    lua_pushstring(L, prefix);
    lua_pushvalue(L, key);
    lua_concat(L, 2);
    lua_pushvalue(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, cache);
    lua_pushinteger(L, count + 1);
    lua_rawseti(L, cache, kCachedNamesCountSlot);
}

} // namespace

int LuaInterface::lookUpRemembered(lua_State* L, int objectIndex, int keyIndex, const ClassLookupCache* classLookups,
                                   int classMethods)
{
    const ObjectSlot* slot = objectSlot(L, objectIndex);
    const LuaObject* object = slot ? slot->get() : nullptr;
    if (!object)
        return -1;
    const ClassLookupCache* lookups = object->m_classLookups;
    if (!lookups || !lookups->isCurrent(g_lua.m_stateGeneration, g_lua.m_classTablesVersion))
        return -1;
    // A number key becomes its text here, as on the full way.
    const char* name = lua_tolstring(L, keyIndex, nullptr);
    const ClassLookupCache::Entry entry = name ? lookups->find(name) : ClassLookupCache::Entry{};
    if (entry.tableRef == ClassLookupCache::kUnknown)
        return -1;

    // No accessor: the object's own fields come first.
    if (object->hasFieldsTable() && (object->m_fieldKeyBits & luaobjects::fieldKeyBit(name))) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, object->m_fieldsTableRef);
        lua_pushvalue(L, keyIndex);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 2);
    }
    if (entry.tableRef == ClassLookupCache::kNoTable) {
        lua_pushnil(L);
        return 1;
    }
    if (entry.tableRef == ClassLookupCache::kMethodsUnknown)
        return -1;
    // Read now: the method may have been replaced, or taken out, since. The
    // event's own upvalue is read in place.
    const bool inUpvalue = entry.inClassMethods && lookups == classLookups;
    if (!inUpvalue)
        lua_rawgeti(L, LUA_REGISTRYINDEX, entry.tableRef);
    lua_pushvalue(L, keyIndex);
    lua_rawget(L, inUpvalue ? classMethods : -2);
    if (entry.lastInChain || !lua_isnil(L, -1))
        return 1;
    // Taken out of a table that hid a method of a base class.
    lua_pop(L, inUpvalue ? 1 : 2);
    return -1;
}

bool LuaInterface::lookUpObjectField(int holder, int key)
{
    // Only where the object's own field event would answer: a script may
    // have given the class another "__index".
    if (!lua_getmetatable(L, holder))
        return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_indexKeyRef);
    lua_rawget(L, -2);
    const bool ours = lua_tocfunction(L, -1) == &LuaInterface::luaObjectGetEvent;
    lua_pop(L, 2);
    if (!ours || lookUpRemembered(L, holder, key) < 0)
        return false;
    // Stack: key, [what the lookup left], the value.
    lua_replace(L, key);
    lua_settop(L, key);
    return true;
}

// Stack: object, key. Finds an accessor, then a field stored on the object,
// then a method of its class (each through the base classes). The common
// case is answered from what an earlier lookup of the name found.
int LuaInterface::luaObjectGetEvent(lua_State* L)
{
    auto* lookups = static_cast<ClassLookupCache*>(lua_touserdata(L, kClassLookups));
    if (const int results = lookUpRemembered(L, 1, 2, lookups, kClassMethods); results >= 0)
        return results;

    // Lua passes exactly these two; a script calling the event itself may not.
    lua_settop(L, 2);
    const ObjectSlot* slot = objectSlot(L, 1);
    if (!slot)
        return runOrRaise(L, kRejectRead);
    normalizeKey(L, 2);

    // What this lookup finds is remembered for the class when it ran no
    // script code (so the class tables are as they were read) and the
    // userdata carries the metatable the cache belongs to.
    const uint64_t version = g_lua.m_classTablesVersion;
    // `holder` is the index of the table that holds the method, 0 when none
    // does, or kAccessorsOnly when only the accessors were looked up.
    const auto remember = [&](int holder) {
        LuaObject* object = slot->get();
        if (!object || version != g_lua.m_classTablesVersion)
            return;
        lookups->prepare(L, version);
        if (holder == kAccessorsOnly) {
            lookups->rememberNoAccessor(L, 2);
            object->m_classLookups = lookups;
            return;
        }
        lookups->remember(L, 2, holder,
                          holder == 0 || isLastInTableChain(L, holder, 2, &LuaInterface::luaClassTableAssignEvent),
                          kClassMethods);
        object->m_classLookups = lookups;
    };

    // Stack: object, key, metatable, accessor table, accessor name, getter.
    const bool hasMetatable = lua_getmetatable(L, 1) != 0;
    bool rememberable = hasMetatable && lookups && *slot && lua_topointer(L, 3) == lookups->metatable();
    if (hasMetatable) {
        pushFieldOf(L, 3, kFieldMethodsKey);
        if (!lua_isnil(L, 4)) {
            pushAccessorName(L, kAccessorNames, "get_", 2);
            ChainEnd end = ChainEnd::Opaque;
            if (rememberable)
                end = findInTableChain(L, 4, 5, &LuaInterface::luaClassTableAssignEvent);
            if (end == ChainEnd::Found) {
                lua_remove(L, -2);
            } else if (end == ChainEnd::Absent) {
                lua_pushnil(L);
            } else {
                rememberable = false;
                lua_pushvalue(L, 5);
                lua_gettable(L, 4);
            }
            if (!lua_isnil(L, 6)) {
                lua_pushvalue(L, 1);
                return runOrRaise(L, kCallGetter);
            }
        }
    }

    // Read after the lookup, which may run script code that releases it.
    if (const LuaObject* object = slot->get(); object && object->hasFieldsTable()) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, object->m_fieldsTableRef);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) {
            // An event handler stored on the object: the next read of the
            // name may skip the accessors.
            if (rememberable)
                remember(kAccessorsOnly);
            return 1;
        }
    }
    if (!hasMetatable) {
        lua_pushnil(L);
        return 1;
    }
    pushFieldOf(L, 3, kMethodsKey);
    if (lua_isnil(L, -1)) {
        if (rememberable)
            remember(0);
        return 1;
    }
    if (!rememberable) {
        pushFieldOf(L, lua_gettop(L), 2);
        return 1;
    }
    const int methods = lua_gettop(L);
    switch (findInTableChain(L, methods, 2, &LuaInterface::luaClassTableAssignEvent)) {
        case ChainEnd::Found:
            // Stack: ..., methods, holder, method.
            remember(lua_gettop(L) - 1);
            return 1;
        case ChainEnd::Absent:
            remember(0);
            lua_pushnil(L);
            return 1;
        case ChainEnd::Opaque:
            break;
    }
    pushFieldOf(L, methods, 2);
    return 1;
}

// Stack: object, key, value. An accessor takes the value; otherwise it is
// stored on the object.
int LuaInterface::luaObjectSetEvent(lua_State* L)
{
    lua_settop(L, 3);
    const ObjectSlot* slot = objectSlot(L, 1);
    if (!slot)
        return runOrRaise(L, kRejectAssignment);
    normalizeKey(L, 2);
    if (*slot && isHandlerName(L, 2))
        runOrRaise(L, kMarkHandler);

    // Stack: object, key, value, metatable, accessor table, setter.
    if (lua_getmetatable(L, 1)) {
        pushFieldOf(L, 4, kFieldMethodsKey);
        if (!lua_isnil(L, 5)) {
            pushAccessorName(L, kAccessorNames, "set_", 2);
            lua_gettable(L, 5);
            if (!lua_isnil(L, 6)) {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 3);
                return runOrRaise(L, kCallSetter);
            }
        }
    }
    lua_settop(L, 3);

    // Read after the lookup, which may run script code that releases it.
    if (LuaObject* const object = slot->get())
        storeObjectField(L, *object);
    return 0;
}

void LuaInterface::storeObjectField(lua_State* L, LuaObject& object)
{
    if (!object.hasFieldsTable()) {
        // The fields table has no metatable: stores into it are raw.
        lua_newtable(L);
        object.m_fieldsTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
        object.m_fieldsTableGeneration = g_lua.getStateGeneration();
        object.m_fieldKeyBits = 0;
    }
    object.m_fieldKeyBits |= luaobjects::fieldKeyBit(lua_tostring(L, 2));
    lua_rawgeti(L, LUA_REGISTRYINDEX, object.m_fieldsTableRef);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, -3);
}

int LuaInterface::luaObjectEqualEvent(lua_State* L)
{
    lua_settop(L, 2);
    const ObjectSlot* first = objectSlot(L, 1);
    const ObjectSlot* second = objectSlot(L, 2);
    lua_pushboolean(L, first && second && first->get() == second->get());
    return 1;
}

int LuaInterface::luaObjectCollectEvent(lua_State* L)
{
    // Every object pushed is collected once, so this runs as often as objects
    // are pushed: a plain C function, not the native-function trampoline.
    // Releasing the owner cannot throw (destructors do not), but the object's
    // destructor is native code that may reach Lua again: it runs with this
    // state served and counted as a native call, as a native function would.
    ObjectSlot* slot = objectSlot(L, 1);
    if (!slot || !*slot)
        return 0;
    const ServedState served(g_lua, L);
    const NativeCallScope call(g_lua);
    // Moved out first: the destructor may reach this userdata again.
    const ObjectSlot released = std::move(*slot);
    g_lua.m_totalObjRefs--;
    return 0;
}
