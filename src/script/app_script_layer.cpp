#include "script/app_script_layer.h"

#include "core/app/logger.h"
#include "script/lua_interface.h"
#include "script/module_manager.h"

AppScriptLayer g_appScriptLayer;

void AppScriptLayer::init()
{
    g_lua.init();
}

void AppScriptLayer::registerFunctions()
{
    if (m_bindings)
        m_bindings();
}

void AppScriptLayer::terminate()
{
    // A log callback of the scripts holds a function of the state that ends here.
    g_logger.setOnLog(nullptr);
    g_lua.terminate();
}

bool AppScriptLayer::raiseAppEvent(const std::string& event)
{
    // A handler that fails or answers something else than a boolean vetoes
    // nothing.
    try {
        return g_lua.callGlobalField<bool>("g_app", event);
    } catch (const std::exception& error) {
        g_logger.error("g_app.{} answered no boolean: {}", event, error.what());
        return false;
    }
}

void AppScriptLayer::raiseFps(uint16_t fps)
{
    g_lua.callGlobalField("g_app", "onFps", fps);
}

void AppScriptLayer::unloadModules()
{
    g_modules.unloadModules();
    g_modules.clear();
}

void AppScriptLayer::collectGarbage()
{
    g_lua.collectGarbage();
}

bool AppScriptLayer::runScript(const std::string& fileName)
{
    return g_lua.safeRunScript(fileName);
}
