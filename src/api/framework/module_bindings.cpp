// Module: one module of the module manager.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "script/module.h"

namespace api {

// Binds the methods a script can call on a module object. No create function is filed here, unlike
// for the message classes, so this table gives scripts no way to make a module; g_modules is the
// table with the lookups.
void bindModule()
{
    registerClass<Module>();
    bindMethod<Module>("load", &Module::load);
    bindMethod<Module>("unload", &Module::unload);
    bindMethod<Module>("reload", &Module::reload);
    bindMethod<Module>("canReload", &Module::canReload);
    bindMethod<Module>("canUnload", &Module::canUnload);
    bindMethod<Module>("isLoaded", &Module::isLoaded);
    // The script name is one letter shorter than the native one.
    bindMethod<Module>("isReloadble", &Module::isReloadable);
    bindMethod<Module>("isSandboxed", &Module::isSandboxed);
    bindMethod<Module>("getDescription", &Module::getDescription);
    bindMethod<Module>("getName", &Module::getName);
    bindMethod<Module>("getAuthor", &Module::getAuthor);
    bindMethod<Module>("getWebsite", &Module::getWebsite);
    bindMethod<Module>("getVersion", &Module::getVersion);
    // Bound raw, unlike its neighbours: the member deals with the Lua stack itself instead of
    // having its arguments and result converted.
    bindMethodRaw<Module>("getSandbox", &Module::getSandbox);
    bindMethod<Module>("isAutoLoad", &Module::isAutoLoad);
    bindMethod<Module>("getAutoLoadPriority", &Module::getAutoLoadPriority);
}

} // namespace api
