#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <absl/container/flat_hash_map.h>

// Base of every object that scripts can see. The layers below the scripting
// engine derive from it without linking the engine: construction, destruction
// and the class name live with the core, and the members that reach into Lua
// are defined by the engine, which is all that calls them. The event templates
// are in "script/lua_object_templates.h".
// Such objects are created through
// std::make_shared and always owned through shared pointers; in Lua an object
// is a userdata holding one more shared pointer, with the metatable of its
// dynamic class. Each object has a private Lua table of the fields scripts
// set on it, and remembers per event name whether a Lua handler exists.
namespace luaobjects {
class ClassLookupCache;
}

class LuaObject : public std::enable_shared_from_this<LuaObject>
{
public:
    LuaObject();
    LuaObject(const LuaObject&) = delete;
    LuaObject& operator=(const LuaObject&) = delete;
    virtual ~LuaObject();

    // Raises the Lua event `field` on this object (self is the first
    // argument). The void form skips fields known to have no handler. The
    // form with a result takes its arguments by forwarding reference, so
    // callLuaField<int>("onAsk", 1, 2) picks it rather than the void form
    // with the arguments int, int, int.
    template<typename... T>
    void callLuaField(const std::string& field, const T&... args);
    template<typename R, typename... T>
    R callLuaField(const std::string& field, T&&... args);
    // The uncached call behind callLuaField: the number of values it left on
    // the stack, or -1 when there is no Lua field (or the object is not owned yet).
    template<typename... T>
    int luaCallLuaField(const std::string& field, const T&... args);

    void luaSetField(const std::string& key);
    void luaGetField(const std::string& key);
    bool hasLuaField(const std::string& key) const;
    void clearLuaField(const std::string& key);
    void releaseLuaFieldsTable();
    void luaGetFieldsTable();
    // Makes this object see the other's script fields: both then hold the
    // one fields table (made first while the engine runs), which lives while
    // either does. Nothing without a running engine.
    void shareLuaFieldsOf(LuaObject& other);
    void luaGetMetatable();

    // Marks the event as having a Lua handler (an "on..." key was assigned).
    void setLuaHandlerCached(const std::string& field, bool cached);

    std::string getClassName() const;
    // The number of shared owners right now; 0 when none owns it.
    long getUseCount() const { return weak_from_this().use_count(); }
    int getFieldsTableRef() const { return m_fieldsTableRef; }

    template<typename T>
    std::shared_ptr<T> static_self_cast()
    {
        return std::static_pointer_cast<T>(shared_from_this());
    }
    template<typename T>
    std::shared_ptr<T> dynamic_self_cast()
    {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }

private:
    // The object events read the fields table directly.
    friend class LuaInterface;

    // A reference taken in an earlier Lua state means nothing in the current
    // one (objects can outlive a restart of the engine): such a table counts
    // as absent and is never released into the new state.
    bool hasFieldsTable() const;
    void createFieldsTable();
    // For luaCallLuaField: pushes the engine's error handler, the handler in
    // the field, then the object, with room for the arguments. 1 when pushed;
    // -1 when the field is nil and 0 when reading it failed (logged), both
    // with nothing pushed.
    static int pushEventHandler(const std::shared_ptr<LuaObject>& self, const std::string& field, int argumentCount);
    // luaCallLuaField for an object held by `self` (null while it is being
    // constructed, which is warned about and gives -1).
    template<typename... T>
    int callLuaHandler(const std::shared_ptr<LuaObject>& self, const std::string& field, const T&... args);
    // An owner of this object, or null while no shared pointer owns it yet.
    std::shared_ptr<LuaObject> ownerOfThis();
    static void warnNotOnLuaThread(const std::string& field);
    static void warnDuringConstruction(const std::string& className);
    static std::string statName(const std::string& className, const std::string& field);

    int m_fieldsTableRef = -1;
    // What the field reads of this object's class found (kept by the engine
    // for as long as it lives; it knows the state it belongs to).
    luaobjects::ClassLookupCache* m_classLookups = nullptr;
    absl::flat_hash_map<std::string, bool> m_luaHandlerCache;
    // Set once the fields table is shared with another object: a handler
    // that either assigns is the other's too, so "no handler" is never
    // remembered (it could not be told when the other gains one).
    bool m_sharesFieldsTable = false;
    // The state generation the fields table reference belongs to.
    uint64_t m_fieldsTableGeneration = 0;
    // One bit per key stored in the fields table through this object (by the
    // address of the key's interned text): a read whose bit is clear skips
    // the table, where the key surely is not. All ones while the table can
    // be written past this object (handed to a script, shared with another).
    uint64_t m_fieldKeyBits = 0;
    // The registry reference of the class metatable every push of this object
    // carries, found once per state (generation): pushes are frequent.
    int m_metatableRef = -1;
    uint64_t m_metatableGeneration = 0;
};
