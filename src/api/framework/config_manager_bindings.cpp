// g_configs: the settings document and the documents scripts load by name.
// The names are files of the virtual file system, saved into the write
// directory under its name rules.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/settings/config_manager.h"

namespace api {

void bindConfigManager()
{
    const std::string table = "g_configs";
    ConfigManager* configs = &g_configs;
    registerSingleton(table);
    bindSingleton(table, "getSettings", &ConfigManager::getSettings, configs);
    bindSingleton(table, "get", &ConfigManager::get, configs);
    bindSingleton(table, "loadSettings", &ConfigManager::loadSettings, configs);
    bindSingleton(table, "load", &ConfigManager::load, configs);
    bindSingleton(table, "unload", &ConfigManager::unload, configs);
    bindSingleton(table, "create", &ConfigManager::create, configs);
    bindSingleton(table, "saveSettings", &ConfigManager::saveSettings, configs);
}

} // namespace api
