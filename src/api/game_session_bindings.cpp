// g_game: the game session's table. Its names come in the order the game
// table fixes; the session's life and state, then the versions, features and
// identity of the session so far. The versions, the OS code, the feature
// numbers and the ping delay are checked against their range before they are
// narrowed.

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "api/game_number_arguments.h"
#include "game/protocol/protocol_game.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/session/game_value_casts.h"
#include "game/world/item.h"
#include "game/world/local_player.h"

namespace api {

namespace {

// The session's life, its upkeep and its state queries.
void bindGameSession(const std::string& table, Game* game)
{
    bindSingleton(table, "loginWorld", &Game::loginWorld, game);
    bindSingleton(table, "playRecord", &Game::playRecord, game);
    bindSingleton(table, "setReplaySpeed", &Game::setReplaySpeed, game);
    bindSingleton(table, "getReplayTime", &Game::getReplayTime, game);
    bindSingleton(table, "appendReplay", &Game::appendReplay, game);
    bindSingleton(table, "setReplayStreaming", &Game::setReplayStreaming, game);
    bindSingleton(table, "cancelLogin", &Game::cancelLogin, game);
    bindSingleton(table, "forceLogout", &Game::forceLogout, game);
    bindSingleton(table, "safeLogout", &Game::safeLogout, game);
    bindSingleton(table, "debugReport", &Game::debugReport, game);
    bindSingleton(table, "ping", &Game::ping, game);
    bindStatic(table, "setPingDelay", [game](double delay) {
        game->setPingDelay(u16Argument(delay, "Ping delay {} is out of the range 0 to 65535"));
    });
    bindSingleton(table, "canReportBugs", &Game::canReportBugs, game);
    bindSingleton(table, "canSondralOptions", &Game::canSondralOptions, game);
    bindSingleton(table, "isOnline", &Game::isOnline, game);
    bindSingleton(table, "isLogging", &Game::isLogging, game);
    bindSingleton(table, "isDead", &Game::isDead, game);
    bindSingleton(table, "isAttacking", &Game::isAttacking, game);
    bindSingleton(table, "isFollowing", &Game::isFollowing, game);
    bindSingleton(table, "isConnectionOk", &Game::isConnectionOk, game);
    bindSingleton(table, "getPing", &Game::getPing, game);
    bindSingleton(table, "getRecivedPacketsCount", &Game::getRecivedPacketsCount, game);
    bindSingleton(table, "getRecivedPacketsSize", &Game::getRecivedPacketsSize, game);
    bindSingleton(table, "getAttackingCreature", &Game::getAttackingCreature, game);
    bindSingleton(table, "getFollowingCreature", &Game::getFollowingCreature, game);
    bindSingleton(table, "getServerBeat", &Game::getServerBeat, game);
    bindSingleton(table, "getLocalPlayer", &Game::getLocalPlayer, game);
    bindSingleton(table, "getProtocolGame", &Game::getProtocolGame, game);
}

// The combat targets and modes.
void bindGameCombat(const std::string& table, Game* game)
{
    bindSingleton(table, "attack", &Game::attack, game);
    bindSingleton(table, "cancelAttack", &Game::cancelAttack, game);
    bindSingleton(table, "follow", &Game::follow, game);
    bindSingleton(table, "cancelFollow", &Game::cancelFollow, game);
    bindSingleton(table, "cancelAttackAndFollow", &Game::cancelAttackAndFollow, game);
    bindStatic(table, "setChaseMode", [game](double mode) {
        game->setChaseMode(u8Argument(mode, "Chase mode {} is out of the range 0 to 255"));
    });
    bindStatic(table, "setFightMode", [game](double mode) {
        game->setFightMode(u8Argument(mode, "Fight mode {} is out of the range 0 to 255"));
    });
    bindStatic(table, "setPVPMode",
               [game](double mode) { game->setPVPMode(u8Argument(mode, "PvP mode {} is out of the range 0 to 255")); });
    bindSingleton(table, "setSafeFight", &Game::setSafeFight, game);
    bindSingleton(table, "getChaseMode", &Game::getChaseMode, game);
    bindSingleton(table, "getFightMode", &Game::getFightMode, game);
    bindSingleton(table, "getPVPMode", &Game::getPVPMode, game);
    bindSingleton(table, "isSafeFight", &Game::isSafeFight, game);
    bindSingleton(table, "getUnjustifiedPoints", &Game::getUnjustifiedPoints, game);
    bindSingleton(table, "getOpenPvpSituations", &Game::getOpenPvpSituations, game);
}

// Player actions: walking, things, speech, trade and quick loot.
void bindGamePlayerActions(const std::string& table, Game* game)
{
    bindSingleton(table, "walk", &Game::walk, game);
    bindSingleton(table, "autoWalk", &Game::autoWalk, game);
    bindSingleton(table, "forceWalk", &Game::forceWalk, game);
    bindSingleton(table, "turn", &Game::turn, game);
    bindSingleton(table, "stop", &Game::stop, game);
    bindSingleton(table, "look", &Game::look, game);
    bindSingleton(table, "move", &Game::move, game);
    bindSingleton(table, "moveToParentContainer", &Game::moveToParentContainer, game);
    bindSingleton(table, "rotate", &Game::rotate, game);
    bindSingleton(table, "wrap", &Game::wrap, game);
    bindSingleton(table, "use", &Game::use, game);
    bindSingleton(table, "useWith", &Game::useWith, game);
    bindSingleton(table, "useInventoryItem", &Game::useInventoryItem, game);
    bindSingleton(table, "useInventoryItemWith", &Game::useInventoryItemWith, game);
    bindSingleton(table, "findItemInContainers", &Game::findItemInContainers, game);
    bindSingleton(table, "open", &Game::open, game);
    bindSingleton(table, "talk", &Game::talk, game);
    bindSingleton(table, "talkChannel", &Game::talkChannel, game);
    bindSingleton(table, "talkPrivate", &Game::talkPrivate, game);
    bindSingleton(table, "inspectNpcTrade", &Game::inspectNpcTrade, game);
    bindSingleton(table, "buyItem", &Game::buyItem, game);
    bindSingleton(table, "sellItem", &Game::sellItem, game);
    bindSingleton(table, "requestTrade", &Game::requestTrade, game);
    bindSingleton(table, "equipItem", &Game::equipItem, game);
    bindSingleton(table, "equipItemId", &Game::equipItemId, game);
    bindSingleton(table, "requestItemInfo", &Game::requestItemInfo, game);
    bindSingleton(table, "enableTileThingLuaCallback", &Game::enableTileThingLuaCallback, game);
    bindSingleton(table, "isTileThingLuaCallbackEnabled", &Game::isTileThingLuaCallbackEnabled, game);
    bindSingleton(table, "sendQuickLoot", &Game::sendQuickLoot, game);
    bindSingleton(table, "getWalkMaxSteps", &Game::getWalkMaxSteps, game);
    bindSingleton(table, "setWalkMaxSteps", &Game::setWalkMaxSteps, game);
}

} // namespace

void bindGame()
{
    const std::string table = "g_game";
    Game* game = &g_game;
    registerSingleton(table);
    bindGameSession(table, game);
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
    bindGameCombat(table, game);
    bindGamePlayerActions(table, game);
}

} // namespace api
