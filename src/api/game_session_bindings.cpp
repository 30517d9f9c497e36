// g_game: the game session's table. Its names come in the order the game
// table fixes; the session's life and state, then the versions, features and
// identity of the session so far. The versions, the OS code, the feature
// numbers and the ping delay are checked against their range before they are
// narrowed.

#include <string>
#include <string_view>
#include <vector>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "api/game_number_arguments.h"
#include "game/protocol/protocol_game.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/session/game_value_casts.h"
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
        // A delay of 70000 throws "Ping delay 70000 is out of the range 0 to 65535" and
        // setPingDelay is not called. A fraction is cut off, so 250.9 becomes 250, and NaN fails
        // the range test and throws too.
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
    // The script name repeats the spelling of the member function; scripts look it up by this
    // exact text, so respelling it would break them.
    bindSingleton(table, "getRecivedPacketsCount", &Game::getRecivedPacketsCount, game);
    bindSingleton(table, "getRecivedPacketsSize", &Game::getRecivedPacketsSize, game);
    // The open container windows.
    bindSingleton(table, "getContainer", &Game::getContainer, game);
    bindSingleton(table, "getContainers", &Game::getContainers, game);
    // The VIP list.
    bindSingleton(table, "getVips", &Game::getVips, game);
    bindSingleton(table, "getAttackingCreature", &Game::getAttackingCreature, game);
    bindSingleton(table, "getFollowingCreature", &Game::getFollowingCreature, game);
    bindSingleton(table, "getServerBeat", &Game::getServerBeat, game);
    bindSingleton(table, "getLocalPlayer", &Game::getLocalPlayer, game);
    bindSingleton(table, "getProtocolGame", &Game::getProtocolGame, game);
}

// The VIP list's requests; ids, icons, types and groups are checked before
// they are narrowed.
void bindGameVip(const std::string& table, Game* game)
{
    bindSingleton(table, "addVip", &Game::addVip, game);
    bindStatic(table, "removeVip", [game](double id) {
        // Every whole 32-bit number fits a double exactly, so ids keep their value on the way:
        // 4294967295 is passed on and 4294967296 throws.
        game->removeVip(u32Argument(id, "VIP id {} is out of the range 0 to 4294967295"));
    });
    bindStatic(
        table, "editVip",
        [game](double id, std::string_view description, double icon, bool notify, const std::vector<double>& groups) {
            // All the numbers are converted before editVip is entered, so one bad value stops the
            // whole edit. Groups 1, 2 and 256 throw for 256 and none of them is applied; an empty
            // list stays an empty list. C++ does not fix the order in which the arguments are
            // evaluated, so with two bad values either may be the one reported.
            game->editVip(u32Argument(id, "VIP id {} is out of the range 0 to 4294967295"), description,
                          u32Argument(icon, "VIP icon {} is out of the range 0 to 4294967295"), notify,
                          u8ListArgument(groups, "VIP group {} is out of the range 0 to 255"));
        });
    bindStatic(table, "editVipGroups", [game](double type, double groupId, std::string_view name) {
        // Both the edit type and the group id must fit a byte; the test covers that range only,
        // not whether the type or the group exists.
        game->editVipGroups(u8Argument(type, "VIP group edit {} is out of the range 0 to 255"),
                            u8Argument(groupId, "VIP group {} is out of the range 0 to 255"), name);
    });
}

// The combat targets and modes.
void bindGameCombat(const std::string& table, Game* game)
{
    bindSingleton(table, "attack", &Game::attack, game);
    bindSingleton(table, "cancelAttack", &Game::cancelAttack, game);
    bindSingleton(table, "follow", &Game::follow, game);
    bindSingleton(table, "cancelFollow", &Game::cancelFollow, game);
    bindSingleton(table, "cancelAttackAndFollow", &Game::cancelAttackAndFollow, game);
    // The VIP list's requests come between the targets and the modes.
    bindGameVip(table, game);
    bindStatic(table, "setChaseMode", [game](double mode) {
        // The test covers the byte range and no more: 256 throws, while 200 goes on to
        // setChaseMode as it stands. setFightMode and setPVPMode below follow the same rule.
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

} // namespace

// Builds the whole g_game table. The session entries come first, then versions, OS, identity and
// features, and the combat entries with the VIP requests last, so moving a call here changes the
// order of the names.
void bindGame()
{
    const std::string table = "g_game";
    // The lambdas below copy this pointer, not a reference to the local variable, so they stay
    // usable after the function returns for as long as the global g_game exists.
    Game* game = &g_game;
    // Comes before the helpers, which only add entries to a table by name.
    registerSingleton(table);
    bindGameSession(table, game);
    bindSingleton(table, "getProtocolVersion", &Game::getProtocolVersion, game);
    bindStatic(table, "setProtocolVersion", [game](double version) {
        // Only the 16-bit range is tested here: 70000 throws "Protocol version 70000 not
        // supported", while a number within the range goes on to Game, whatever version it stands
        // for.
        game->setProtocolVersion(u16Argument(version, "Protocol version {} not supported"));
    });
    bindSingleton(table, "getClientVersion", &Game::getClientVersion, game);
    bindStatic(table, "setClientVersion", [game](double version) {
        // The same check with its own text, so the error tells a script which of the two version
        // calls was refused.
        game->setClientVersion(u16Argument(version, "Client version {} not supported"));
    });
    bindStatic(table, "setCustomOs", [game](double code) {
        game->setCustomOs(u16Argument(code, "OS code {} is out of the range 0 to 65535"));
    });
    bindSingleton(table, "getOs", &Game::getOs, game);
    bindSingleton(table, "getCharacterName", &Game::getCharacterName, game);
    bindSingleton(table, "getWorldName", &Game::getWorldName, game);
    bindSingleton(table, "getGMActions", &Game::getGMActions, game);
    // A number below 0, NaN, or one at or above kGameFeatureCount throws std::out_of_range rather
    // than the stdext::exception of the other checks. The text names bitset::test for this read.
    bindStatic(table, "getFeature",
               [game](double feature) { return game->getFeature(featureArgument(feature, "bitset::test")); });
    // This call and the two below report a bad number as bitset::set, even when the feature is
    // being switched off.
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
}

} // namespace api
