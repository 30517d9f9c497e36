#include "script/lua_interface.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <typeinfo>
#include <utility>

#include <fmt/format.h>
#include <lua.hpp>

#include "core/app/event_dispatcher.h"
#include "core/app/logger.h"
#include "core/stdext/demangle.h"
#include "core/stdext/exception.h"
#include "script/lua_object_slot.h"

using luaobjects::ObjectSlot;
using luaobjects::objectSlot;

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
    m_fieldKeyBits = 0;
}

void LuaObject::shareLuaFieldsOf(LuaObject& other)
{
    if (!g_lua.getLuaState() || &other == this)
        return;
    if (!other.hasFieldsTable())
        other.createFieldsTable();
    releaseLuaFieldsTable();
    // A reference of this object's own to the same table: each object
    // releases its own, and the table goes with the last.
    g_lua.getRef(other.m_fieldsTableRef);
    m_fieldsTableRef = g_lua.ref();
    m_fieldsTableGeneration = other.m_fieldsTableGeneration;
    // Either object now stores keys the other never sees.
    m_fieldKeyBits = luaobjects::kAnyFieldKey;
    other.m_fieldKeyBits = luaobjects::kAnyFieldKey;
    // Only what is known to exist stays remembered, on both sides.
    absl::erase_if(other.m_luaHandlerCache, [](const auto& entry) { return !entry.second; });
    m_luaHandlerCache = other.m_luaHandlerCache;
    m_sharesFieldsTable = true;
    other.m_sharesFieldsTable = true;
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
    m_fieldKeyBits |= luaobjects::fieldKeyBit(lua_tostring(g_lua.getLuaState(), -1));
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
    if (hasFieldsTable()) {
        g_lua.getRef(m_fieldsTableRef);
        // Whoever holds it may store any key.
        m_fieldKeyBits = luaobjects::kAnyFieldKey;
    } else {
        g_lua.pushNil();
    }
}

void LuaObject::luaGetMetatable()
{
    // Registry references of one state: a new state (a restart, or the next
    // test) starts the cache again.
    // Keyed by the address of the type record: comparing type names costs a
    // string hash on every push. A type with two records (one per shared
    // library) merely gets two entries for the same metatable.
    struct MetatableCache
    {
        uint64_t generation = 0;
        absl::flat_hash_map<const std::type_info*, int> refs;
    };
    static MetatableCache metatableMap;

    const uint64_t generation = g_lua.getStateGeneration();
    if (m_metatableGeneration == generation) {
        g_lua.getRef(m_metatableRef);
        return;
    }
    if (metatableMap.generation != generation) {
        metatableMap.refs.clear();
        metatableMap.generation = generation;
    }

    const std::type_info* const type = &typeid(*this);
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
    m_metatableRef = it->second;
    m_metatableGeneration = generation;
    g_lua.getRef(m_metatableRef);
}

void LuaObject::warnNotOnLuaThread(const std::string& field)
{
    g_logger.warning("LuaCallLuaField(" + field + ") is being called outside the context of the lua call.");
}

std::shared_ptr<LuaObject> LuaObject::ownerOfThis()
{
    // shared_from_this takes one reference; weak_from_this().lock() also
    // copies and drops a weak reference, on every event raised.
    try {
        return shared_from_this();
    } catch (const std::bad_weak_ptr&) {
        return nullptr;
    }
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
        // Room for the error handler, the object and its lookup, then for
        // the error handler, the handler, the object and the arguments: one
        // check. The error handler goes first, where the call wants it.
        g_lua.checkStack(std::max(argumentCount + 4, 2 + LuaInterface::kLookupRoom), "the event arguments");
        g_lua.pushErrorHandler();
        g_lua.pushObject(self);
        if (!g_lua.safeGetEventFieldInRoom(field, -1))
            throw LuaException(g_lua.popString(), 0);
    } catch (const stdext::exception& e) {
        g_logger.error("Protected lua call failed: {}", e.what());
        return 0;
    }
    if (g_lua.isNil()) {
        g_lua.pop(3);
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
