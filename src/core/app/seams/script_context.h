#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the layers below the scripting engine ask of it: the logger adds the
// script call stack to messages written from inside a script call, the file
// layer resolves names relative to the running script, and the garbage
// collection frees the state's garbage step by step. The engine
// registers itself here while its state exists; until then no script runs.
class ScriptContext
{
public:
    virtual ~ScriptContext() = default;

    // How many native functions called from scripts are running right now.
    virtual int getNativeCallDepth() const = 0;
    // The script call stack as debug.traceback gives it, empty when it gives no text.
    virtual std::string traceback(std::string_view message, int level) = 0;
    // The virtual directory of the source file of the script function running
    // at that level of the call stack ("/modules/client"), empty when none.
    virtual std::string getCurrentSourcePath(int level) = 0;
    // Releases the fields table of a script object that is being destroyed,
    // on whatever thread that happens. The reference belongs to the state of
    // that generation; a later state never sees it.
    virtual void releaseFieldsTable(int ref, uint64_t generation) = 0;
    // One small incremental step of the state's garbage collector; true when
    // that step completed a cycle (logic thread).
    virtual bool collectGarbageStep() = 0;
};

extern ScriptContext* g_scriptContext;
