// g_game: the game session's table. Its names come in the order the game
// table fixes; the versions, features and identity of the session so far.
// The versions, the OS code and the feature numbers are checked against their
// range before they are narrowed.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "api/game_number_arguments.h"
#include "game/session/game.h"

namespace api {

void bindGame()
{
    const std::string table = "g_game";
    Game* game = &g_game;
    registerSingleton(table);
    bindSingleton(table, "getProtocolVersion", &Game::getProtocolVersion, game);
    bindStatic(table, "setProtocolVersion", [game](double version) {
        game->setProtocolVersion(u16Argument(version, "Protocol version {} not supported"));
    });
    bindSingleton(table, "getClientVersion", &Game::getClientVersion, game);
    bindStatic(table, "setClientVersion", [game](double version) {
        game->setClientVersion(u16Argument(version, "Client version {} not supported"));
    });
    bindStatic(table, "setCustomOs", [game](double code) {
        game->setCustomOs(u16Argument(code, "OS code {} is out of the range 0 to 65535"));
    });
    bindSingleton(table, "getOs", &Game::getOs, game);
    bindSingleton(table, "getCharacterName", &Game::getCharacterName, game);
    bindSingleton(table, "getWorldName", &Game::getWorldName, game);
    bindSingleton(table, "getGMActions", &Game::getGMActions, game);
    bindStatic(table, "getFeature",
               [game](double feature) { return game->getFeature(featureArgument(feature, "bitset::test")); });
    bindStatic(table, "setFeature", [game](double feature, bool enabled) {
        game->setFeature(featureArgument(feature, "bitset::set"), enabled);
    });
    bindStatic(table, "enableFeature",
               [game](double feature) { game->enableFeature(featureArgument(feature, "bitset::set")); });
    bindStatic(table, "disableFeature",
               [game](double feature) { game->disableFeature(featureArgument(feature, "bitset::set")); });
    bindSingleton(table, "isGM", &Game::isGM, game);
    bindSingleton(table, "isUsingProtobuf", &Game::isUsingProtobuf, game);
}

} // namespace api
