// g_game: the game session's table. Its names come in the order the game
// table fixes; the versions, features and identity of the session so far.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "game/session/game.h"

namespace api {

void bindGame()
{
    const std::string table = "g_game";
    Game* game = &g_game;
    registerSingleton(table);
    bindSingleton(table, "getProtocolVersion", &Game::getProtocolVersion, game);
    bindSingleton(table, "setProtocolVersion", &Game::setProtocolVersion, game);
    bindSingleton(table, "getClientVersion", &Game::getClientVersion, game);
    bindSingleton(table, "setClientVersion", &Game::setClientVersion, game);
    bindSingleton(table, "setCustomOs", &Game::setCustomOs, game);
    bindSingleton(table, "getOs", &Game::getOs, game);
    bindSingleton(table, "getCharacterName", &Game::getCharacterName, game);
    bindSingleton(table, "getWorldName", &Game::getWorldName, game);
    bindSingleton(table, "getGMActions", &Game::getGMActions, game);
    bindSingleton(table, "getFeature", &Game::getFeature, game);
    bindSingleton(table, "setFeature", &Game::setFeature, game);
    bindSingleton(table, "enableFeature", &Game::enableFeature, game);
    bindSingleton(table, "disableFeature", &Game::disableFeature, game);
    bindSingleton(table, "isGM", &Game::isGM, game);
    bindSingleton(table, "isUsingProtobuf", &Game::isUsingProtobuf, game);
}

} // namespace api
