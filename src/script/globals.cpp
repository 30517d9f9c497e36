// The scripting layer's process-wide objects, in the order they must be
// built: the engine first, so that the modules, which hold references into
// its state, go before it.

#include "script/lua_interface.h"
#include "script/module_manager.h"

LuaInterface g_lua;
ModuleManager g_modules;
