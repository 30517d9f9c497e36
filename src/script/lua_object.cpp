#include "script/lua_interface.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include <fmt/format.h>
#include <lua.hpp>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/stdext/demangle.h"
#include "core/stdext/exception.h"

namespace {

using ObjectSlot = std::shared_ptr<LuaObject>;

// The shared pointer inside the object userdata at the index, or null when
// the value is something else (light userdata, a native function's box, a
// file handle, a proxy...): no other userdata has this size.
ObjectSlot* objectSlot(lua_State* L, int index)
{
    // Strings have a length too, but no userdata address; light userdata have
    // an address but a length of 0.
    void* data = lua_touserdata(L, index);
    if (!data || lua_objlen(L, index) != sizeof(ObjectSlot))
        return nullptr;
    return static_cast<ObjectSlot*>(data);
}

// Accessor names ("get_size") are built on every field access of every
// object, so short ones are assembled without touching the heap.
class AccessorName
{
public:
    AccessorName(const char* prefix, std::string_view key)
    {
        const size_t prefixLength = std::char_traits<char>::length(prefix);
        if (prefixLength + key.size() < sizeof(m_buffer)) {
            std::copy_n(prefix, prefixLength, m_buffer);
            std::copy_n(key.data(), key.size(), m_buffer + prefixLength);
            m_buffer[prefixLength + key.size()] = '\0';
            m_name = m_buffer;
        } else {
            m_long = std::string(prefix) + std::string(key);
            m_name = m_long.c_str();
        }
    }
    AccessorName(const AccessorName&) = delete;
    AccessorName& operator=(const AccessorName&) = delete;

    const char* c_str() const { return m_name; }

private:
    char m_buffer[64];
    std::string m_long;
    const char* m_name = nullptr;
};

} // namespace

// ---- LuaObject ---------------------------------------------------------------

bool LuaObject::hasFieldsTable() const
{
    return m_fieldsTableRef >= 0 && m_fieldsTableGeneration == g_lua.getStateGeneration();
}

void LuaObject::createFieldsTable()
{
    g_lua.newTable();
    m_fieldsTableRef = g_lua.ref();
    m_fieldsTableGeneration = g_lua.getStateGeneration();
}

void LuaObject::luaSetField(const std::string& key)
{
    if (!hasFieldsTable())
        createFieldsTable();
    // Stack: value. Then table, key, value for a raw store (the fields table
    // has no metatable).
    g_lua.getRef(m_fieldsTableRef);
    g_lua.insert(-2);
    g_lua.pushString(key);
    g_lua.insert(-2);
    g_lua.rawSet(-3);
    g_lua.pop();
}

// Both read raw, as the field event does: a script can reach the fields table
// (getFieldsTable) and give it a metatable, which must not run from here.
void LuaObject::luaGetField(const std::string& key)
{
    if (!hasFieldsTable()) {
        g_lua.pushNil();
        return;
    }
    g_lua.getRef(m_fieldsTableRef);
    g_lua.pushString(key);
    g_lua.rawGet(-2);
    g_lua.remove(-2);
}

bool LuaObject::hasLuaField(const std::string& key) const
{
    if (!hasFieldsTable())
        return false;
    g_lua.getRef(m_fieldsTableRef);
    g_lua.pushString(key);
    g_lua.rawGet(-2);
    const bool found = !g_lua.isNil();
    g_lua.pop(2);
    return found;
}

void LuaObject::clearLuaField(const std::string& key)
{
    g_lua.pushNil();
    luaSetField(key);
}

void LuaInterface::releaseFieldsTable(int ref, uint64_t generation)
{
    if (isOnLuaThread()) {
        if (generation == g_lua.getStateGeneration())
            g_lua.unref(ref);
        return;
    }
    // Events and settings objects die on dispatcher threads; Lua may only be
    // touched on its own thread, and only while the same state still exists.
    g_dispatcher.addEvent([ref, generation] {
        if (g_lua.getStateGeneration() == generation)
            g_lua.unref(ref);
    });
}

void LuaObject::luaGetFieldsTable()
{
    if (hasFieldsTable())
        g_lua.getRef(m_fieldsTableRef);
    else
        g_lua.pushNil();
}

void LuaObject::luaGetMetatable()
{
    // Registry references of one state: a new state (a restart, or the next
    // test) starts the cache again.
    struct MetatableCache
    {
        uint64_t generation = 0;
        absl::flat_hash_map<std::type_index, int> refs;
    };
    static MetatableCache metatableMap;

    const uint64_t generation = g_lua.getStateGeneration();
    if (metatableMap.generation != generation) {
        metatableMap.refs.clear();
        metatableMap.generation = generation;
    }

    const std::type_index type(typeid(*this));
    auto it = metatableMap.refs.find(type);
    if (it == metatableMap.refs.end()) {
        // A read that fails (globals guarded by a raising "__index") finds
        // nothing and is not remembered.
        if (!g_lua.safeGetField(getClassName() + "_mt", LUA_GLOBALSINDEX)) {
            g_lua.pop();
            g_lua.pushNil();
            return;
        }
        // A missing global gives the reference that stands for nil.
        it = metatableMap.refs.emplace(type, g_lua.ref()).first;
    }
    g_lua.getRef(it->second);
}

void LuaObject::warnNotOnLuaThread(const std::string& field)
{
    g_logger.warning("LuaCallLuaField(" + field + ") is being called outside the context of the lua call.");
}

void LuaObject::warnDuringConstruction(const std::string& className)
{
    g_logger.warning(
        fmt::format("({}):luaCallLuaField: Calling lua during object construction is not allowed.", className));
}

std::string LuaObject::statName(const std::string& className, const std::string& field)
{
    std::string name;
    name.reserve(className.size() + 1 + field.size());
    name += className;
    name += ':';
    name += field;
    return name;
}

int LuaObject::pushEventHandler(const std::shared_ptr<LuaObject>& self, const std::string& field, int argumentCount)
{
    // Raised from native code with no protected call around it: reading the
    // field runs the class's "__index", which a script may have replaced, so
    // it runs protected and its failure is logged like a failing handler.
    try {
        g_lua.checkStack(argumentCount + 3, "the event arguments");
        g_lua.pushObject(self);
        if (!g_lua.safeGetField(field, -1))
            throw LuaException(g_lua.popString(), 0);
    } catch (const stdext::exception& e) {
        g_logger.error("Protected lua call failed: {}", e.what());
        return 0;
    }
    if (g_lua.isNil()) {
        g_lua.pop(2);
        return -1;
    }
    // The handler, then self.
    g_lua.insert(-2);
    return 1;
}

const std::shared_ptr<LuaObject>* luabinder::objectAt(int index)
{
    return objectSlot(g_lua.getLuaState(), index);
}

// ---- LuaInterface: objects and their events ---------------------------------

void LuaInterface::pushObject(const std::shared_ptr<LuaObject>& object)
{
    if (!object) {
        pushNil();
        return;
    }
    new (newUserdata(sizeof(ObjectSlot))) ObjectSlot(object);
    m_totalObjRefs++;

    object->luaGetMetatable();
    if (isNil())
        g_logger.fatal(
            fmt::format("Metatable for class '{}' not found, did you bind the C++ class?", object->getClassName()));
    setMetatable();
}

std::shared_ptr<LuaObject> LuaInterface::toObject(int index)
{
    if (ObjectSlot* slot = objectSlot(L, index))
        return *slot;
    return nullptr;
}

std::shared_ptr<LuaObject> LuaInterface::popObject()
{
    std::shared_ptr<LuaObject> object = toObject(-1);
    pop();
    return object;
}

// The lookups of the field events run under lua_pcall in these two: the
// class tables may carry an "__index" function a script gave them, whose
// error must not unwind the native frames of the event. They hold nothing
// with a destructor, so Lua may raise from them.

// (object, key, getter name, fields table or nil) -> getter or nil, value:
// the getter of the object's class, else the stored field, else the method.
int LuaInterface::lookUpObjectField(lua_State* L)
{
    const bool hasMetatable = lua_getmetatable(L, 1) != 0; // 5
    if (hasMetatable) {
        lua_getfield(L, 5, "fieldmethods");
        if (!lua_isnil(L, -1)) {
            lua_pushvalue(L, 3);
            lua_gettable(L, -2);
            if (!lua_isnil(L, -1)) {
                lua_pushnil(L);
                return 2;
            }
        }
    }
    lua_settop(L, 4);
    lua_pushnil(L); // no getter
    if (lua_istable(L, 4)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, 4);
        if (!lua_isnil(L, -1))
            return 2;
        lua_pop(L, 1);
    }
    if (hasMetatable) {
        lua_getmetatable(L, 1);
        lua_getfield(L, 6, "methods");
        if (!lua_isnil(L, 7)) {
            lua_pushvalue(L, 2);
            lua_gettable(L, 7);
            lua_replace(L, 6);
            lua_settop(L, 6);
            return 2;
        }
        lua_settop(L, 5);
    }
    lua_pushnil(L);
    return 2;
}

// (object, setter name) -> the setter of the object's class, or nil.
int LuaInterface::lookUpObjectSetter(lua_State* L)
{
    if (!lua_getmetatable(L, 1))
        return 0;
    lua_getfield(L, -1, "fieldmethods");
    if (lua_isnil(L, -1))
        return 1;
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    return 1;
}

// Stack: object, key. Finds an accessor, then a field stored on the object,
// then a method of its class (each through the base classes).
int LuaInterface::luaObjectGetEvent()
{
    // Lua passes exactly these two; a script calling the event itself may not.
    lua_settop(L, 2);
    // The userdata stays on the stack, so the slot outlives the event.
    const ObjectSlot* slot = objectSlot(L, 1);
    if (!slot)
        throw stdext::exception("attempt to read the field of a {} value as an object", typeName(1));

    // Keys are names: a number becomes its text, anything else the empty
    // text. A string key is used as the value it is, without copying it.
    if (lua_type(L, 2) != LUA_TSTRING) {
        const std::string text = toString(2);
        pushString(text);
        lua_replace(L, 2);
    }
    const AccessorName getter("get_", toVString(2));

    // Stack: object, key, then the getter (or nil) and the value.
    checkStack(7, "the field of an object");
    getRef(m_objectFieldLookupRef);
    pushValue(1);
    pushValue(2);
    pushString(getter.c_str());
    if (const LuaObject* object = slot->get(); object && object->hasFieldsTable())
        getRef(object->m_fieldsTableRef);
    else
        pushNil();
    if (lua_pcall(L, 4, 2, 0) != 0)
        throwError(popString());
    if (isNil(3))
        return 1;
    lua_settop(L, 3);
    pushValue(1);
    signalCall(1, 1);
    return 1;
}

// Stack: object, key, value. An accessor takes the value; otherwise it is
// stored on the object.
int LuaInterface::luaObjectSetEvent()
{
    lua_settop(L, 3);
    const ObjectSlot* slot = objectSlot(L, 1);
    if (!slot)
        throw stdext::exception("attempt to set the field of a {} value as an object", typeName(1));
    const AccessorName setter("set_", toVString(2));
    const std::string key = toString(2);
    remove(2);

    if (LuaObject* const object = slot->get(); object && key.size() >= 2 && key.starts_with("on"))
        object->setLuaHandlerCached(key, true);

    // Stack: object, value, then the setter (or nil).
    checkStack(4, "the field of an object");
    getRef(m_objectSetterLookupRef);
    pushValue(1);
    pushString(setter.c_str());
    if (lua_pcall(L, 2, 1, 0) != 0)
        throwError(popString());
    if (!isNil()) {
        // Stack: setter, object, value.
        insert(1);
        signalCall(2, 0);
        return 0;
    }
    pop();

    // Read after the lookup, which may run script code that releases it.
    if (LuaObject* const object = slot->get())
        object->luaSetField(key);
    else
        pop();
    return 0;
}

int LuaInterface::luaObjectEqualEvent()
{
    lua_settop(L, 2);
    const ObjectSlot* first = objectSlot(L, -2);
    const ObjectSlot* second = objectSlot(L, -1);
    const bool equal = first && second && first->get() == second->get();
    pop(2);
    pushBoolean(equal);
    return 1;
}

int LuaInterface::luaObjectCollectEvent()
{
    ObjectSlot* slot = objectSlot(L, 1);
    if (!slot || !*slot)
        return 0;
    // Moved out first: the object's destructor may reach Lua again.
    const ObjectSlot released = std::move(*slot);
    m_totalObjRefs--;
    return 0;
}
