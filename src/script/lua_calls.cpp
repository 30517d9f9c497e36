#include "script/lua_interface.h"

#include <lua.hpp>

#include "core/app/logger.h"
#include "core/resources/resource_manager.h"

// Lua errors are long jumps in this build: every native entry point below
// does its C++ work in a helper that catches everything and leaves either its
// results or an error message on the stack, and raises only from its thin
// outer frame, which holds no object with a destructor.

namespace {

constexpr std::string_view kStackTraceback = "stack traceback:";

// What a helper leaves for its entry point.
enum class Outcome {
    Done,
    RaiseError,
};

// The text of any exception, for a Lua error raised from a clean frame.
std::string describeCurrentException()
{
    try {
        throw;
    } catch (const LuaInterface::ScriptError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown C++ exception";
    }
}

// Called inside a catch block: empties the stack of the call and leaves the
// text of the exception being handled, after the prefix, alone on it.
void leaveCurrentException(lua_State* L, std::string_view prefix = {})
{
    const std::string message = std::string(prefix) + describeCurrentException();
    lua_settop(L, 0);
    g_lua.pushString(message);
}

} // namespace

// ---- loading -----------------------------------------------------------------

void LuaInterface::loadBuffer(std::string_view buffer, const std::string& source)
{
    if (luaL_loadbuffer(L, buffer.data(), buffer.size(), source.c_str()) != 0) {
        const std::string message = popString();
        throw LuaException(message, 0);
    }
}

void LuaInterface::loadScript(const std::string& fileName)
{
    std::string path = fileName;
    // Names without a leading "/" are relative to the running script.
    if (path.empty() || path.front() != '/')
        path = getCurrentSourcePath(0) + "/" + path;
    path = ResourceManager::guessFilePath(path, "lua");
    const std::string contents = g_resources.readFileContents(path);
    loadBuffer(contents, "@" + path);
}

void LuaInterface::runScript(const std::string& fileName)
{
    loadScript(fileName);
    safeCall(0, 0);
}

void LuaInterface::runBuffer(std::string_view buffer, const std::string& source)
{
    loadBuffer(buffer, source);
    safeCall(0, 0);
}

bool LuaInterface::safeRunScript(const std::string& fileName)
{
    try {
        runScript(fileName);
        return true;
    } catch (const stdext::exception& e) {
        g_logger.error("Failed to load script '{}': {}", fileName, e.what());
        return false;
    }
}

void LuaInterface::loadFunction(std::string_view buffer, const std::string& source)
{
    if (buffer.empty()) {
        pushNil();
        return;
    }
    std::string code;
    if (buffer.size() >= 8 && buffer.starts_with("function"))
        code = "__func = " + std::string(buffer);
    else
        code = "__func = function(self)\n" + std::string(buffer) + "\nend";
    loadBuffer(code, source);
    safeCall(0, 0);
    getGlobal("__func");
    pushNil();
    setGlobal("__func");
}

void LuaInterface::evaluateExpression(std::string_view expression, const std::string& source)
{
    if (expression.empty()) {
        pushNil();
        return;
    }
    loadBuffer("__exp = (" + std::string(expression) + ")", source);
    safeCall(0, 0);
    getGlobal("__exp");
    pushNil();
    setGlobal("__exp");
}

void LuaInterface::loadFiles(const std::string& directory, bool recursive, const std::string& contains)
{
    for (const std::string& name : g_resources.listDirectoryFiles(directory, false, false, false)) {
        const std::string path = directory.ends_with('/') ? directory + name : directory + "/" + name;
        if (recursive && g_resources.directoryExists(path)) {
            loadFiles(path, recursive, contains);
            continue;
        }
        if (!ResourceManager::isFileType(name, "lua") ||
            (!contains.empty() && name.find(contains) == std::string::npos))
            continue;

        loadScript(path);
        // Run under the handler: an error inside must not unwind this loop,
        // and its message keeps the traceback of where it happened.
        const int function = getTop();
        getRef(m_errorHandlerRef);
        insert(function);
        const int status = lua_pcall(L, 0, 0, function);
        remove(function);
        if (status != 0) {
            const std::string message = popString();
            throw LuaException(message, -1);
        }
    }
}

// ---- protected calls ---------------------------------------------------------

int LuaInterface::safeCall(int numArgs, int numRets)
{
    checkStack(1, "the error handler");
    const int function = getTop() - numArgs;
    getRef(m_errorHandlerRef);
    insert(function);
    return safeCallUnderHandler(numArgs, numRets);
}

void LuaInterface::pushErrorHandler()
{
    getRef(m_errorHandlerRef);
}

int LuaInterface::safeCallUnderHandler(int numArgs, int numRets)
{
    // The results take the handler's place.
    const int function = getTop() - numArgs - 1;
    const int status = lua_pcall(L, numArgs, LUA_MULTRET, function);
    remove(function);

    if (status != 0) {
        const std::string message = popString();
        g_logger.error("Lua exception: {}", message);
        throw LuaException(message, -1);
    }

    const int results = getTop() - function + 1;
    if (numRets == -1)
        return results;
    if (results < numRets) {
        checkStack(numRets - results, "the missing results");
        for (int i = results; i < numRets; ++i)
            pushNil();
    } else {
        pop(results - numRets);
    }
    return numRets;
}

int LuaInterface::signalCall(int numArgs, int numRets)
{
    return signalCallOn(numArgs, numRets, false);
}

int LuaInterface::signalCallUnderHandler(int numArgs, int numRets)
{
    return signalCallOn(numArgs, numRets, true);
}

int LuaInterface::signalCallOn(int numArgs, int numRets, bool handlerBelow)
{
    int callee = getTop() - numArgs;
    int rets = 0;
    try {
        // Only a function is called under the handler.
        if (handlerBelow && !isFunction(callee)) {
            remove(callee - 1);
            --callee;
            handlerBelow = false;
        }
        // A callee missing below the arguments is no function either.
        if (callee < 1)
            throw LuaException("attempt to call a non function value", 0);
        if (isFunction(callee)) {
            rets = handlerBelow ? safeCallUnderHandler(numArgs, -1) : safeCall(numArgs, -1);
            if (numRets != -1 && rets != numRets)
                throw LuaException("function call didn't return the expected number of results", 0);
        } else if (isTable(callee)) {
            // The handlers are taken first: a handler that connects another
            // one changes the table, which would break a running traversal.
            checkStack(numArgs + 4, "the event handlers");
            newTable();
            const int handlers = getTop();
            int count = 0;
            pushNil();
            while (next(callee))
                rawSeti(++count, handlers);

            bool stopped = false;
            for (int i = 1; i <= count && !stopped; ++i) {
                rawGeti(i, handlers);
                if (!isFunction())
                    throw LuaException("attempt to call a non function", 0);
                for (int arg = 1; arg <= numArgs; ++arg)
                    pushValue(callee + arg);
                const int results = safeCall(numArgs, -1);
                if (results == 1)
                    stopped = popBoolean();
                else if (results > 1)
                    throw LuaException("function call didn't return the expected number of results", 0);
            }
            lua_settop(L, callee - 1);
            if (numRets == -1 || numRets == 1) {
                pushBoolean(stopped);
                rets = 1;
            }
        } else if (isNil(callee)) {
            lua_settop(L, callee - 1);
        } else {
            throw LuaException("attempt to call a non function value", 0);
        }
    } catch (const stdext::exception& e) {
        g_logger.error("Protected lua call failed: {}", e.what());
        // A function called under the handler left its results in its place.
        const int bottom = handlerBelow ? callee - 1 : callee;
        if (getTop() >= bottom)
            lua_settop(L, bottom - 1);
        rets = 0;
    }

    if (numRets != -1 && rets < numRets) {
        if (!lua_checkstack(L, numRets - rets)) {
            g_logger.error("Protected lua call failed: the Lua stack cannot grow by {} values", numRets - rets);
            return rets;
        }
        for (; rets < numRets; ++rets)
            pushNil();
    }
    return rets;
}

bool LuaInterface::canRaiseGlobalEvent(const std::string& global, const std::string& field)
{
    if (!isOnLuaThread()) {
        g_logger.warning("CallGlobalField(" + global + ", " + field +
                         ") is being called outside the context of the lua call.");
        return false;
    }
    return L != nullptr;
}

bool LuaInterface::pushGlobalEventHandler(const std::string& global, const std::string& field, int argumentCount)
{
    try {
        checkStack(argumentCount + 1, "the event arguments");
        getGlobalField(global, field);
    } catch (const stdext::exception& e) {
        g_logger.error("Protected lua call failed: {}", e.what());
        return false;
    }
    if (isNil()) {
        pop();
        return false;
    }
    return true;
}

// ---- source information ------------------------------------------------------

std::string LuaInterface::getSource(int level)
{
    lua_Debug ar{};
    if (lua_getstack(L, level, &ar) != 1)
        return ":0";
    lua_getinfo(L, "Sl", &ar);
    return std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
}

std::string LuaInterface::functionSourcePath()
{
    if (!isFunction()) {
        pop();
        return {};
    }
    lua_Debug ar{};
    lua_getinfo(L, ">Sn", &ar);
    const std::string_view source = ar.source ? ar.source : "";
    if (!source.starts_with('@'))
        return {};
    std::string path(source.substr(1));
    if (const size_t slash = path.rfind('/'); slash != std::string::npos)
        path.resize(slash);
    if (const size_t colon = path.rfind(':'); colon != std::string::npos)
        path.resize(colon);
    return path;
}

std::string LuaInterface::getCurrentSourcePath(int level)
{
    if (!L)
        return {};
    if (!isOnLuaThread()) {
        g_logger.warning("GetCurrentSourcePath is being called outside the context of the lua call.");
        return {};
    }
    if (!lua_checkstack(L, 1))
        return {};
    for (int current = level;; ++current) {
        getStackFunction(current);
        if (isNil()) {
            pop();
            return {};
        }
        if (!isCFunction())
            return functionSourcePath();
        pop();
    }
}

// ---- native entry points -----------------------------------------------------

int LuaInterface::luaErrorHandler(lua_State* L)
{
    ServedState served(g_lua, L);
    std::string message = g_lua.toString(-1);
    g_lua.pop();
    // A message that already went through a handler keeps its one traceback.
    if (message.find(kStackTraceback) == std::string::npos)
        message = g_lua.traceback(message, 1);
    g_lua.pushString(message);
    return 1;
}

int LuaInterface::luaScriptLoader(lua_State* L)
{
    ServedState served(g_lua, L);
    const std::string name = g_lua.toString(1);
    lua_settop(L, 0);
    try {
        g_lua.loadScript(name);
    } catch (...) {
        leaveCurrentException(L, "\n\t");
    }
    return 1;
}

namespace {

// Loads the script named by the first argument: the chunk is left alone on
// the stack, or the error message.
Outcome loadScriptArgument(lua_State* L)
{
    LuaInterface::ServedState served(g_lua, L);
    try {
        const std::string name = g_lua.toString(1);
        lua_settop(L, 0);
        g_lua.loadScript(name);
        return Outcome::Done;
    } catch (...) {
        leaveCurrentException(L);
        return Outcome::RaiseError;
    }
}

// dofiles(directory [, recursive [, contains]]): runs the scripts; on failure
// leaves the error message.
Outcome runDirectoryArguments(lua_State* L)
{
    LuaInterface::ServedState served(g_lua, L);
    try {
        // Surplus arguments are dropped, so the directory is always the first.
        if (g_lua.getTop() > 3)
            lua_settop(L, 3);
        std::string contains;
        bool recursive = false;
        if (g_lua.getTop() >= 3)
            contains = g_lua.popString();
        if (g_lua.getTop() >= 2)
            recursive = g_lua.popBoolean();
        const std::string directory = g_lua.popString();
        lua_settop(L, 0);
        g_lua.loadFiles(directory, recursive, contains);
        lua_settop(L, 0);
        return Outcome::Done;
    } catch (...) {
        leaveCurrentException(L);
        return Outcome::RaiseError;
    }
}

} // namespace

int LuaInterface::lua_dofile(lua_State* L)
{
    if (loadScriptArgument(L) == Outcome::RaiseError)
        return lua_error(L);
    // Called from this clean frame: an error of the chunk propagates as it
    // is, with the traceback of where it happened.
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L);
}

int LuaInterface::lua_loadfile(lua_State* L)
{
    // A file that cannot be loaded is an error for the script, not a nil.
    if (loadScriptArgument(L) == Outcome::RaiseError)
        return lua_error(L);
    return 1;
}

int LuaInterface::lua_dofiles(lua_State* L)
{
    if (runDirectoryArguments(L) == Outcome::RaiseError)
        return lua_error(L);
    return 0;
}
