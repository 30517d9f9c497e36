#pragma once

namespace api {

// Publishes the game layer's services and classes to the scripts. Runs once at
// start-up, after the framework's tables exist (the game classes derive from
// them), as the first step of the game layer's start; it only adds tables and
// names. The game classes that exist so far are registered in the order the
// full table will keep: the map widgets before them are still to come.
void registerGameFunctions();

} // namespace api
