#pragma once

#include <functional>

#include "core/app/app_layers.h"

// The application's access to the scripting engine and the modules.
class AppScriptLayer final : public ScriptLayer
{
public:
    // Binds the framework's functions for the scripts; the program's entry
    // sets it, since the bindings sit above every other layer.
    void setBindings(std::function<void()> bindings) { m_bindings = std::move(bindings); }

    void init() override;
    void registerFunctions() override;
    void terminate() override;
    bool raiseAppEvent(const std::string& event) override;
    void raiseFps(uint16_t fps) override;
    void unloadModules() override;
    void collectGarbage() override;
    bool runScript(const std::string& fileName) override;

private:
    std::function<void()> m_bindings;
};

extern AppScriptLayer g_appScriptLayer;
