// g_modules: the module manager.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "script/module_manager.h"

namespace api {

// Files discovery, loading, unloading, reloading and lookup under one table, all on the single
// g_modules object. The entries for several modules sit beside those for one, and their names
// differ by little: discoverModules and discoverModule, getModules and getModule. A slip between
// two of them still compiles, so check both the script name and the member when editing a line.
void bindModuleManager()
{
    const std::string table = "g_modules";
    ModuleManager* modules = &g_modules;
    registerSingleton(table);
    bindSingleton(table, "discoverModules", &ModuleManager::discoverModules, modules);
    bindSingleton(table, "autoLoadModules", &ModuleManager::autoLoadModules, modules);
    bindSingleton(table, "discoverModule", &ModuleManager::discoverModule, modules);
    bindSingleton(table, "ensureModuleLoaded", &ModuleManager::ensureModuleLoaded, modules);
    bindSingleton(table, "unloadModules", &ModuleManager::unloadModules, modules);
    bindSingleton(table, "reloadModules", &ModuleManager::reloadModules, modules);
    bindSingleton(table, "getModule", &ModuleManager::getModule, modules);
    bindSingleton(table, "getModules", &ModuleManager::getModules, modules);
    bindSingleton(table, "getCurrentModule", &ModuleManager::getCurrentModule, modules);
    bindSingleton(table, "enableAutoReload", &ModuleManager::enableAutoReload, modules);
    bindSingleton(table, "isAutoReloadEnabled", &ModuleManager::isAutoReloadEnabled, modules);
}

} // namespace api
