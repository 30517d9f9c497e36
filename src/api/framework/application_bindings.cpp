// g_app, first block: the operations that every application has.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "core/app/application.h"

namespace api {

void bindApplication()
{
    const std::string table = "g_app";
    Application* app = &g_app;
    // The table comes first, so its empty-name entry stands ahead of its names in boundNames(),
    // and the names below have a table to go into.
    registerSingleton(table);
    bindSingleton(table, "setName", &Application::setName, app);
    bindSingleton(table, "setCompactName", &Application::setCompactName, app);
    bindSingleton(table, "setOrganizationName", &Application::setOrganizationName, app);
    bindSingleton(table, "isRunning", &Application::isRunning, app);
    bindSingleton(table, "isStopping", &Application::isStopping, app);
    bindSingleton(table, "getName", &Application::getName, app);
    bindSingleton(table, "getCompactName", &Application::getCompactName, app);
    // These are pointers to static functions, which have no object, so bindStatic takes them
    // without app. If one became an instance method, it would have to move to bindSingleton with
    // the pointer.
    bindStatic(table, "getVersion", &Application::getVersion);
    bindStatic(table, "getBuildCompiler", &Application::getBuildCompiler);
    bindStatic(table, "getBuildDate", &Application::getBuildDate);
    bindStatic(table, "getBuildRevision", &Application::getBuildRevision);
    bindStatic(table, "getBuildCommit", &Application::getBuildCommit);
    bindStatic(table, "getBuildType", &Application::getBuildType);
    bindStatic(table, "getBuildArch", &Application::getBuildArch);
    bindStatic(table, "getOs", &Application::getOs);
    // Needs the instance again, so app is passed along with the method pointer.
    bindSingleton(table, "getStartupOptions", &Application::getStartupOptions, app);
    // Virtual: the running application's own exit and restart run.
    bindSingleton(table, "exit", &Application::exit, app);
    bindSingleton(table, "restart", &Application::restart, app);
}

} // namespace api
