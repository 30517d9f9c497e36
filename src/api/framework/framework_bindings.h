#pragma once

namespace api {

// Publishes the framework's services to the scripts: the global functions,
// then every singleton and class table in a fixed order (a base class before
// the classes that derive from it). Runs once, right after the Lua state is
// made and before any script runs; the application reaches it as
// Application::registerLuaFunctions, through the script layer, which the
// program's entry gives this routine.
void registerFrameworkFunctions();

} // namespace api
