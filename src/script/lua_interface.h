#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/app/lua_object.h"
#include "core/app/seams/script_context.h"

struct lua_State;
class LuaObject;
class LuaInterface;
namespace luaobjects {
class ClassLookupCache;
}

// Every native operation that scripts can call: it reads its arguments from
// the stack of the LuaInterface and returns how many results it pushed.
using LuaCppFunction = std::function<int(LuaInterface*)>;

// A native function as a plain function over the bytes of a trivially
// copyable callable (a bound method is a member pointer, a singleton's also
// its instance): scripts call it without the indirection and the heap copy of
// a LuaCppFunction. The bytes are copied when the function is pushed.
struct LuaPlainFunction
{
    using Body = int (*)(LuaInterface* lua, const void* callable);
    static constexpr std::size_t kMaxAlignment = alignof(void*);

    Body body;
    const void* callable;
    std::size_t size;
};

// The program's one Lua 5.1 state, and every operation on it. Nothing else
// calls the Lua library: the rest of the program works through these
// operations, on the logic thread only (g_luaThreadId).
//
// Include this header (never lua_value_casts.h, lua_binder.h or lua_object_templates.h
// alone): it brings in the value conversions, the binding templates and the
// object base in the order their templates need.
class LuaInterface : public ScriptContext
{
public:
    LuaInterface();
    ~LuaInterface() override;
    LuaInterface(const LuaInterface&) = delete;
    LuaInterface& operator=(const LuaInterface&) = delete;

    // ---- life cycle and memory -------------------------------------------
    void init();
    void terminate();
    void createLuaState();
    void closeLuaState();
    void collectGarbage();
    bool collectGarbageStep() override;

    // Grows with every state created; caches keyed by registry references
    // compare it to know that their references belong to the current state.
    uint64_t getStateGeneration() const { return m_stateGeneration; }
    // Changes whenever a class table or field-accessor table gains a key, or
    // a class is registered.
    uint64_t getClassTablesVersion() const { return m_classTablesVersion; }

    // ---- script loading and protected calls ------------------------------
    void loadBuffer(std::string_view buffer, const std::string& source);
    void loadScript(const std::string& fileName);
    void runScript(const std::string& fileName);
    void runBuffer(std::string_view buffer, const std::string& source);
    bool safeRunScript(const std::string& fileName);
    void loadFunction(std::string_view buffer, const std::string& source = "lua function buffer");
    void evaluateExpression(std::string_view expression, const std::string& source = "lua expression");
    int safeCall(int numArgs = 0, int numRets = -1);
    int signalCall(int numArgs = 0, int numRets = -1);
    // The same calls for a caller that pushed the error handler
    // (pushErrorHandler) just below the function: stack handler, function,
    // arguments. The handler goes with the call.
    void pushErrorHandler();
    int safeCallUnderHandler(int numArgs, int numRets = -1);
    int signalCallUnderHandler(int numArgs, int numRets = -1);
    void loadFiles(const std::string& directory, bool recursive = false, const std::string& contains = "");

    std::string getSource(int level = 2);
    std::string functionSourcePath();
    std::string getCurrentSourcePath(int level = 0) override;
    void releaseFieldsTable(int ref, uint64_t generation) override;

    // Raises the event in the field of a global table ("onExit" of "g_app").
    template<typename... T>
    int luaCallGlobalField(const std::string& global, const std::string& field, const T&... args);
    template<typename... T>
    void callGlobalField(const std::string& global, const std::string& field, const T&... args);
    // Arguments by forwarding reference, so callGlobalField<int>("g", "f", 1)
    // picks the result form rather than the void form.
    template<typename R, typename... T>
    R callGlobalField(const std::string& global, const std::string& field, T&&... args);

    // ---- class registry and native functions -----------------------------
    void registerClass(const std::string& className, const std::string& baseClass = "LuaObject");
    void registerSingletonClass(const std::string& className);
    void registerClassStaticFunction(const std::string& className, const std::string& functionName,
                                     const LuaCppFunction& function);
    void registerClassStaticFunction(const std::string& className, const std::string& functionName,
                                     const LuaPlainFunction& function);
    void registerClassMemberFunction(const std::string& className, const std::string& functionName,
                                     const LuaCppFunction& function);
    void registerClassMemberFunction(const std::string& className, const std::string& functionName,
                                     const LuaPlainFunction& function);
    void registerClassMemberField(const std::string& className, const std::string& field,
                                  const LuaCppFunction& getFunction, const LuaCppFunction& setFunction);
    void registerGlobalFunction(const std::string& functionName, const LuaCppFunction& function);
    void registerGlobalFunction(const std::string& functionName, const LuaPlainFunction& function);
    void pushCppFunction(const LuaCppFunction& function);
    void pushPlainFunction(const LuaPlainFunction& function);

    template<class C, class B = LuaObject>
    void registerClass();
    template<class C>
    void registerClassMemberFunction(const std::string& functionName, const LuaCppFunction& function);
    template<class C>
    void registerClassMemberFunction(const std::string& functionName, const LuaPlainFunction& function);

    // ---- binding templates (lua_binder.h) ---------------------------------
    // C is the class whose table receives the method; the declaring class FC
    // (C or a base of it) and the function type are deduced.
    template<class C, typename F, class FC>
    void bindClassMemberFunction(const std::string& functionName, F FC::*function);
    template<class C, typename F>
    void bindSingletonFunction(const std::string& className, const std::string& functionName, F C::*function,
                               C* instance);
    template<typename F>
    void bindGlobalFunction(const std::string& functionName, const F& function);

    template<typename T>
    T castValue(int index = -1);
    template<typename T>
    T polymorphicPop();

    // ---- script objects (lua_object.cpp) ---------------------------------
    void pushObject(const std::shared_ptr<LuaObject>& object);
    std::shared_ptr<LuaObject> toObject(int index = -1);
    std::shared_ptr<LuaObject> popObject();

    // ---- references ---------------------------------------------------------
    int ref();
    void unref(int ref);
    void getRef(int ref);
    // The references taken and not yet released (natives holding script
    // values: handlers, fields tables, callbacks); 0 without a state.
    int getReferenceCount() const;
    // Weak ids are never reused: the counter is 64 bits wide, and a value that
    // already has an id keeps it.
    int64_t weakRef();
    void getWeakRef(int64_t weakRef);

    // ---- globals, environments and tables ---------------------------------
    void getGlobal(const std::string& key);
    void setGlobal(const std::string& key);
    // A global that cannot hold fields gives nil; a lookup that raises a Lua
    // error throws LuaException instead.
    void getGlobalField(const std::string& globalKey, const std::string& fieldKey);
    void getField(const char* key, int index = -1);
    void getField(const std::string& key, int index = -1) { getField(key.c_str(), index); }
    // As lua_setfield: the table at `index`, counted with the value pushed.
    void setField(const char* key, int index = -2);
    void setField(const std::string& key, int index = -2) { setField(key.c_str(), index); }
    void getTable(int index = -2);
    void setTable(int index = -3);
    // Lookups that never raise a Lua error into native frames: a chain of
    // "__index" tables is followed directly, and an "__index" function (or a
    // value that cannot be indexed) runs inside a protected call. False on
    // failure, with the error message in place of the value. safeGetTable
    // replaces the key on top by the value; safeGetField pushes the value.
    bool safeGetTable(int index = -2);
    bool safeGetField(std::string_view key, int index = -1);
    // safeGetField for a caller that made room for kLookupRoom more values.
    static constexpr int kLookupRoom = 5;
    bool safeGetFieldInRoom(std::string_view key, int index = -1);
    // safeGetFieldInRoom for the few names native code raises events by:
    // each name's Lua string is made once per state and kept.
    bool safeGetEventFieldInRoom(const std::string& name, int index = -1);
    void rawGet(int index = -2);
    void rawSet(int index = -3);
    void rawGeti(int n, int index = -1);
    void rawSeti(int n, int index = -2);
    void newTable();
    void createTable(int arraySize, int hashSize);
    void* newUserdata(int size);
    void clearTable(int index = -1);
    int getMetatable(int index = -1);
    int setMetatable(int index = -2);
    void getEnv(int index = -1);
    int setEnv(int index = -2);
    void setGlobalEnvironment(int envRef);
    int newSandboxEnv();

    // ---- stack --------------------------------------------------------------
    int getTop();
    void insert(int index);
    void remove(int index);
    void pushValue(int index = -1);
    void pop(int n = 1);
    bool next(int index = -2);
    const char* typeName(int index = -1);
    void getStackFunction(int level = 0);

    void pushNil();
    void pushInteger(long v);
    void pushNumber(double v);
    void pushBoolean(bool v);
    void pushString(std::string_view v);
    void pushLightUserdata(void* p);
    void pushThread();
    void pushCFunction(int (*function)(lua_State*), int n = 0);

    bool isNil(int index = -1);
    bool isBoolean(int index = -1);
    bool isNumber(int index = -1);
    bool isString(int index = -1);
    bool isTable(int index = -1);
    bool isFunction(int index = -1);
    bool isCFunction(int index = -1);
    bool isUserdata(int index = -1);
    bool isLuaFunction(int index = -1) { return isFunction(index) && !isCFunction(index); }

    bool toBoolean(int index = -1);
    // The integral part of the number, reduced modulo 2^64 (NaN and the
    // infinities read 0); a value that is no number reads 0.
    long toInteger(int index = -1);
    double toNumber(int index = -1);
    void* toUserdata(int index = -1);
    // The text of a string or number ("" for other types); a number on the
    // stack stays a number.
    std::string toString(int index = -1);
    // The same text inside Lua's memory, valid while the value stays on the
    // stack; a number there is turned into its text in place to hold it.
    std::string_view toVString(int index = -1);

    long popInteger();
    double popNumber();
    bool popBoolean();
    std::string popString();
    void* popUserdata();
    void* popUpvalueUserdata();

    // Makes room for `extra` more values, or throws naming `what` needed them.
    void checkStack(int extra, std::string_view what);

    int pcall(int numArgs = 0, int numRets = 0, int errorFuncIndex = 0);
    void call(int numArgs = 0, int numRets = 0);
    int error();
    // The message and the Lua call stack from that level, as debug.traceback
    // gives them; the message alone when there is no state, the caller is not
    // the Lua thread, or debug.traceback fails.
    std::string traceback(std::string_view message = "", int level = 0) override;
    void throwError(std::string_view message);

    // Makes the global `name` a new table unless it already is one: 1 when
    // it made one, 0 when it kept the existing table. Leaves the stack as is.
    static int registerTable(lua_State* L, const std::string& name);
    // Stores the C function in the existing global table; throws when the
    // global is not a table.
    static void registerMethod(lua_State* L, const std::string& tableName, const std::string& methodName,
                               int (*function)(lua_State*));

    // ---- bookkeeping --------------------------------------------------------
    // Other threads (the logger asks from any thread) see no call in progress:
    // the depth belongs to the Lua thread.
    int getNativeCallDepth() const override { return isOnLuaThread() ? m_cppCallbackDepth : 0; }
    int getLiveObjectHandles() const { return m_totalObjRefs; }
    int getLiveNativeFunctions() const { return m_totalFuncRefs; }
    int getGlobalEnvironment() const { return m_globalEnv; }
    lua_State* getLuaState() const { return L; }
    // Whether the calling thread may enter Lua: no logic thread recorded yet,
    // or the caller is that thread.
    static bool isOnLuaThread();

    // What throwError throws inside a native call: the trampoline raises its
    // text as the Lua error value, unchanged. It is no std::exception, so
    // native code between the two cannot mistake it for a failure of its own.
    class ScriptError
    {
    public:
        explicit ScriptError(std::string_view message) : m_message(message) {}
        const std::string& message() const { return m_message; }

    private:
        std::string m_message;
    };

    // ---- native entry points: Lua calls these directly ----------------------
    static int luaScriptLoader(lua_State* L);
    static int lua_dofile(lua_State* L);
    static int lua_dofiles(lua_State* L);
    static int lua_loadfile(lua_State* L);
    static int luaErrorHandler(lua_State* L);
    static int luaCppFunctionCallback(lua_State* L);
    static int luaPlainFunctionCallback(lua_State* L);
    static int luaCollectCppFunction(lua_State* L);
    // Runs a native function for Lua with the given state served and the
    // call counted: its number of results, or -1 with the error message
    // (exceptions turned into text) alone on the stack, for the caller to
    // raise from a frame that holds no object with a destructor.
    static int runNativeFunction(lua_State* L, const LuaCppFunction* function);
    // The events of every class metatable (lua_object_events.cpp): field
    // read, field assignment, equality and collection of an object userdata.
    static int luaObjectGetEvent(lua_State* L);
    static int luaObjectSetEvent(lua_State* L);
    static int luaObjectEqualEvent(lua_State* L);
    static int luaObjectCollectEvent(lua_State* L);
    // "__newindex" of the class tables and the field-accessor tables: a key
    // the table lacks is stored, and the class lookups start again.
    static int luaClassTableAssignEvent(lua_State* L);
    // "__newindex" of the instance metatables' own metatables: any assignment
    // of a key the metatable lacks starts the class lookups again.
    static int luaClassMetatableAssignEvent(lua_State* L);

    // Serves the given state for the life of the guard: operations reached
    // from a coroutine act on that coroutine's stack. Every native entry point
    // holds one; the saved state comes back on every way out.
    class ServedState
    {
    public:
        ServedState(LuaInterface& lua, lua_State* state) : m_lua(lua), m_saved(lua.L) { m_lua.L = state; }
        ~ServedState() { m_lua.L = m_saved; }
        ServedState(const ServedState&) = delete;
        ServedState& operator=(const ServedState&) = delete;

    private:
        LuaInterface& m_lua;
        lua_State* m_saved;
    };

private:
    // Counts a native call in progress for the life of the guard (what
    // throwError and getNativeCallDepth see), restored on every way out.
    class NativeCallScope
    {
    public:
        explicit NativeCallScope(LuaInterface& lua) : m_lua(lua), m_saved(lua.m_cppCallbackDepth)
        {
            ++m_lua.m_cppCallbackDepth;
        }
        ~NativeCallScope() { m_lua.m_cppCallbackDepth = m_saved; }
        NativeCallScope(const NativeCallScope&) = delete;
        NativeCallScope& operator=(const NativeCallScope&) = delete;

    private:
        LuaInterface& m_lua;
        int m_saved;
    };

    // Runs `invoke` (which returns its number of results) as runNativeFunction
    // runs a native function.
    template<typename Invoke>
    static int runGuarded(lua_State* L, const Invoke& invoke);
    // Stores the function under the name in the global table of that name.
    template<typename Function>
    void fileFunction(const std::string& tableName, const std::string& functionName, const Function& function);
    void pushFunction(const LuaCppFunction& function);
    void pushFunction(const LuaPlainFunction& function);
    // The lookup behind the safe ones: the key on top, the holder at an
    // absolute index, room for four more values made by the caller.
    bool lookUpTop(int holder);
    bool lookUpProtected(int holder, int key);
    // Pushes a field event of the class metatables with the upvalues it
    // reads: the two key texts, the accessor name cache, the class's lookup
    // cache and the class's methods table (at `methods`).
    void pushFieldEvent(int (*event)(lua_State*), int accessorNamesRef, luaobjects::ClassLookupCache* lookups,
                        int methods);
    // The read of the field at `keyIndex` of the object at `objectIndex`
    // answered from the class's lookup cache: its number of results (pushed),
    // or -1 (with the stack as it was, but for a number key turned into its
    // text) when it takes the full way. `classLookups` and `classMethods`
    // are the read event's cache and methods table (its upvalues), or null
    // and 0 outside the event: a method remembered in that very table is
    // then read from the stack slot instead of through the registry.
    static int lookUpRemembered(lua_State* L, int objectIndex, int keyIndex,
                                const luaobjects::ClassLookupCache* classLookups = nullptr, int classMethods = 0);
    // lookUpTop for an object whose field event would answer from what its
    // class remembered: false, with the stack as it was, when it would not.
    bool lookUpObjectField(int holder, int key);
    int signalCallOn(int numArgs, int numRets, bool handlerBelow);
    // Gives a class table (on top) a metatable that reports new keys, and
    // the "__index" of the base's table when there is one.
    void setClassTableMetatable(const std::string& baseTable);
    // Stack: object, key, value. Stores the value in the object's fields table.
    static void storeObjectField(lua_State* L, LuaObject& object);
    // Whether an event of a global table may run now: a state exists and the
    // caller is the Lua thread (refused with a warning otherwise).
    bool canRaiseGlobalEvent(const std::string& global, const std::string& field);
    // Pushes the handler in the field of the global table, with room for the
    // arguments: false with nothing pushed when there is none, or when
    // reading it failed (logged as a failed event call).
    bool pushGlobalEventHandler(const std::string& global, const std::string& field, int argumentCount);

    // Fields in this order: the served state, the weak table, and the counters.
    lua_State* L = nullptr;
    int m_weakTableRef = -1;
    int m_cppCallbackDepth = 0;
    int m_totalObjRefs = 0;
    int m_totalFuncRefs = 0;
    int m_globalEnv = -1;
    // The table that gives a value its weak id back (weak keys), so one
    // function handed to native code many times keeps one id.
    int m_weakIdTableRef = -1;
    // The function that runs the safe lookups under lua_pcall, and the
    // message handler of protected calls, kept so that protected paths
    // allocate nothing.
    int m_protectedGetRef = -1;
    int m_errorHandlerRef = -1;
    // What the object events look up on every access, made once per state:
    // the key texts "fieldmethods" and "methods", and the caches of accessor
    // names (field name -> "get_" or "set_" + field name).
    int m_fieldMethodsKeyRef = -1;
    int m_methodsKeyRef = -1;
    // The key text "__index", read from a metatable on every event raised.
    int m_indexKeyRef = -1;
    int m_getterNamesRef = -1;
    int m_setterNamesRef = -1;
    uint64_t m_stateGeneration = 0;
    // The strings of the event names raised from native code in this state,
    // by registry reference, in slots chosen by a hash of the text: events
    // come from a fixed set of names, and a name whose slot another took
    // merely makes its string again.
    struct EventNameSlot
    {
        std::string name;
        int ref = -1;
    };
    static constexpr size_t kEventNameSlots = 256;
    // Apart from the members every field read touches.
    std::vector<EventNameSlot> m_eventNames = std::vector<EventNameSlot>(kEventNameSlots);
    // What each class's object lookups found, valid while the version of the
    // class tables (changed by every key they gain) stays the same.
    std::vector<std::unique_ptr<luaobjects::ClassLookupCache>> m_classLookupCaches;
    uint64_t m_classTablesVersion = 1;
};

extern LuaInterface g_lua;

// Pulled in after the class, in the order their templates need.
#include "script/lua_binder.h"
#include "script/lua_exception.h"
#include "script/lua_interface_templates.h"
#include "script/lua_object_templates.h"
#include "script/lua_value_casts.h"
