#pragma once

#include <string>
#include <string_view>

// What the layers below the scripting engine ask of it. The engine registers
// itself in g_lua when it starts; until then no script runs and nothing asks.
class LuaInterface
{
public:
    virtual ~LuaInterface() = default;

    // How many native functions called from scripts are running right now.
    virtual int getNativeCallDepth() const = 0;
    // The script call stack as debug.traceback gives it, empty when it gives no text.
    virtual std::string traceback(std::string_view message, int level) = 0;
    // The virtual directory of the source file of the script function running
    // at that level of the call stack ("/modules/client"), empty when none.
    virtual std::string getCurrentSourcePath(int level) = 0;
};

inline LuaInterface* g_lua = nullptr;
