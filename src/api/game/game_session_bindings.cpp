// g_game: the game session's table. Its names come in the order the game
// table fixes: the session's life, the player's actions, the combat modes,
// trade, reports, equipment and upkeep, then the session's state, versions,
// features and identity and the later requests. Every number a narrow
// parameter takes (versions, the OS code, feature numbers, the ping delay,
// directions, modes, item ids, amounts, channel ids and other bytes) is
// checked against its range before it is narrowed.

#include <string>
#include <string_view>
#include <vector>

#include "api/binding_helpers.h"
#include "api/bindings.h"
#include "api/game/game_number_arguments.h"
#include "api/game/game_request_bindings.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/session/game_requests.h"
#include "game/session/game_value_casts.h"
#include "game/world/item.h"
#include "game/world/local_player.h"

namespace api {

namespace {

// A direction or direction-like byte: 0 to 8 name directions, and other
// bytes pass on as the actions take them (forceWalk tells them on).
Crv::Direction directionArgument(double direction)
{
    // The range is checked on the double, before the conversion to Crv::Direction. Without that,
    // 256 would wrap to 0 and walk in a real direction instead of being refused.
    return Crv::Direction(uintArgument<uint8_t>(direction, "Direction {} is out of the range 0 to 255"));
}

// talkChannel and talkPrivate share this check. It bounds the mode to one byte only, so a number
// in the range that matches no named MessageMode still goes on to the speech object.
Crv::MessageMode modeArgument(double mode)
{
    return Crv::MessageMode(uintArgument<uint8_t>(mode, "Message mode {} is out of the range 0 to 255"));
}

// The inventory calls and equipItemId share this, so they refuse the same ids with the same text.
// The result is already 16 bits wide and the callers pass it on as it is.
uint16_t itemIdArgument(double itemId)
{
    return uintArgument<uint16_t>(itemId, "Item id {} is out of the range 0 to 65535");
}

// Buying and selling share this limit. Zero passes, and 65536 is refused, where plain narrowing
// would have made it an amount of 0.
uint16_t amountArgument(double amount)
{
    return uintArgument<uint16_t>(amount, "Amount {} is out of the range 0 to 65535");
}

// Logging in, recorded sessions and leaving.
void bindGameSessionLife(const std::string& table, Game* game)
{
    // These are member functions of Game, so each member pointer is bound together with the object
    // to call it on. No lambda stands between, so no range check from this file applies to their
    // arguments.
    bindSingleton(table, "loginWorld", &Game::loginWorld, game);
    bindSingleton(table, "playRecord", &Game::playRecord, game);
    bindSingleton(table, "setReplaySpeed", &Game::setReplaySpeed, game);
    bindSingleton(table, "getReplayTime", &Game::getReplayTime, game);
    bindSingleton(table, "appendReplay", &Game::appendReplay, game);
    bindSingleton(table, "setReplayStreaming", &Game::setReplayStreaming, game);
    bindSingleton(table, "cancelLogin", &Game::cancelLogin, game);
    bindSingleton(table, "forceLogout", &Game::forceLogout, game);
    bindSingleton(table, "safeLogout", &Game::safeLogout, game);
}

void bindGameWalking(const std::string& table, Game* game)
{
    // The result of Game::walk goes back to the script. The lambdas for forceWalk and turn return
    // nothing, so a script cannot learn from them whether the step was taken.
    bindStatic(table, "walk", [game](double direction) { return game->walk(directionArgument(direction)); });
    bindStatic(table, "autoWalk", [game](const std::vector<double>& path, const Position& start) {
        // The whole path is converted before the game is called, so one bad step refuses all of
        // it: a path of 0, 1 and 300 starts no walk at all, not a walk of two steps.
        std::vector<Crv::Direction> directions;
        directions.reserve(path.size());
        for (const double direction : path)
            directions.push_back(directionArgument(direction));
        // The local vector is not used again, so it is moved and its buffer can be taken over
        // without a copy. An empty path is not filtered out and arrives as an empty vector.
        game->autoWalk(std::move(directions), start);
    });
    bindStatic(table, "forceWalk", [game](double direction) { game->forceWalk(directionArgument(direction)); });
    bindStatic(table, "turn", [game](double direction) { game->turn(directionArgument(direction)); });
    bindSingleton(table, "stop", &Game::stop, game);
}

void bindGameThings(const std::string& table, Game* game)
{
    // The address is taken once, while binding, and kept by the entries below. itemActions() must
    // therefore go on giving the same object for as long as scripts can call the table.
    GameItemActions* const actions = &game->itemActions();
    bindSingleton(table, "look", &GameItemActions::look, actions);
    bindSingleton(table, "move", &GameItemActions::move, actions);
    bindSingleton(table, "moveToParentContainer", &GameItemActions::moveToParentContainer, actions);
    bindSingleton(table, "rotate", &GameItemActions::rotate, actions);
    bindSingleton(table, "wrap", &GameItemActions::wrap, actions);
    bindSingleton(table, "use", &GameItemActions::use, actions);
    bindSingleton(table, "useWith", &GameItemActions::useWith, actions);
    bindStatic(table, "useInventoryItem",
               [actions](double itemId) { actions->useInventoryItem(itemIdArgument(itemId)); });
    // Only the item id is narrowed here. The target goes on as the script gave it, without a look
    // at whether it points to anything.
    bindStatic(table, "useInventoryItemWith", [actions](double itemId, const ThingPtr& target) {
        actions->useInventoryItemWith(itemIdArgument(itemId), target);
    });
    // The item id and the sub type are taken at full width, so only the tier, which becomes a
    // byte, is checked. The containers are fetched from the game at each call, unlike the actions
    // pointer kept by the neighbouring entries.
    bindStatic(table, "findItemInContainers", [game](uint32_t itemId, int subType, double tier) {
        return game->containers().findItemInContainers(
            itemId, subType, uintArgument<uint8_t>(tier, "Tier {} is out of the range 0 to 255"));
    });
    bindSingleton(table, "open", &GameItemActions::open, actions);
}

// This takes the combat part and not the Game, because the member pointers belong to GameCombat.
// bindGame passes the same &game->combat() to bindGameModes, so targets and modes work on one
// object.
void bindGameCombatTargets(const std::string& table, GameCombat* combat)
{
    bindSingleton(table, "attack", &GameCombat::attack, combat);
    bindSingleton(table, "cancelAttack", &GameCombat::cancelAttack, combat);
    bindSingleton(table, "follow", &GameCombat::follow, combat);
    bindSingleton(table, "cancelFollow", &GameCombat::cancelFollow, combat);
    bindSingleton(table, "cancelAttackAndFollow", &GameCombat::cancelAttackAndFollow, combat);
}

void bindGameTalking(const std::string& table, Game* game)
{
    GameSpeech* const speech = &game->speech();
    bindSingleton(table, "talk", &GameSpeech::talk, speech);
    // The channel id has the same range as in joinChannel and leaveChannel, so every id a script
    // can join with can also be used for talking.
    bindStatic(table, "talkChannel", [speech](double mode, double channelId, const std::string& text) {
        speech->talkChannel(modeArgument(mode),
                            uintArgument<uint16_t>(channelId, "Channel id {} is out of the range 0 to 65535"), text);
    });
    bindStatic(table, "talkPrivate", [speech](double mode, const std::string& receiver, const std::string& text) {
        speech->talkPrivate(modeArgument(mode), receiver, text);
    });
}

// The VIP list's requests; ids, icons, types and groups are checked before
// they are narrowed.
void bindGameVip(const std::string& table, GameVipList* vips)
{
    bindSingleton(table, "addVip", &GameVipList::addVip, vips);
    bindStatic(table, "removeVip", [vips](double id) {
        vips->removeVip(uintArgument<uint32_t>(id, "VIP id {} is out of the range 0 to 4294967295"));
    });
    // The description is a string_view, which points at text it does not own. Code that wants to
    // keep it past the call has to copy it. The groups are narrowed to bytes one by one, the same
    // width editVipGroups uses for its group id.
    bindStatic(
        table, "editVip",
        [vips](double id, std::string_view description, double icon, bool notify, const std::vector<double>& groups) {
            vips->editVip(uintArgument<uint32_t>(id, "VIP id {} is out of the range 0 to 4294967295"), description,
                          uintArgument<uint32_t>(icon, "VIP icon {} is out of the range 0 to 4294967295"), notify,
                          uintListArgument<uint8_t>(groups, "VIP group"));
        });
    bindStatic(table, "editVipGroups", [vips](double type, double groupId, std::string_view name) {
        vips->editVipGroups(uintArgument<uint8_t>(type, "VIP group edit {} is out of the range 0 to 255"),
                            uintArgument<uint8_t>(groupId, "VIP group {} is out of the range 0 to 255"), name);
    });
}

void bindGameModes(const std::string& table, GameCombat* combat)
{
    // The three mode setters only make sure that the number fits a byte; which bytes are real
    // modes is not decided here. A 256 is refused, since narrowing would have turned it into mode
    // 0.
    bindStatic(table, "setChaseMode", [combat](double mode) {
        combat->setChaseMode(uintArgument<uint8_t>(mode, "Chase mode {} is out of the range 0 to 255"));
    });
    bindStatic(table, "setFightMode", [combat](double mode) {
        combat->setFightMode(uintArgument<uint8_t>(mode, "Fight mode {} is out of the range 0 to 255"));
    });
    bindStatic(table, "setPVPMode", [combat](double mode) {
        combat->setPVPMode(uintArgument<uint8_t>(mode, "PvP mode {} is out of the range 0 to 255"));
    });
    bindSingleton(table, "setSafeFight", &GameCombat::setSafeFight, combat);
    bindSingleton(table, "getChaseMode", &GameCombat::getChaseMode, combat);
    bindSingleton(table, "getFightMode", &GameCombat::getFightMode, combat);
    bindSingleton(table, "getPVPMode", &GameCombat::getPVPMode, combat);
    bindSingleton(table, "getUnjustifiedPoints", &GameCombat::getUnjustifiedPoints, combat);
    bindSingleton(table, "getOpenPvpSituations", &GameCombat::getOpenPvpSituations, combat);
    bindSingleton(table, "isSafeFight", &GameCombat::isSafeFight, combat);
}

// NPC trade, then the offer of a trade to a player.
void bindGameTrade(const std::string& table, Game* game)
{
    // This run mixes two receivers: most entries work on the item actions, while closeNpcTrade is
    // a free function that needs the game. Each entry must be bound with the object its function
    // belongs to, and their sequence follows the table.
    GameItemActions* const actions = &game->itemActions();
    bindSingleton(table, "inspectNpcTrade", &GameItemActions::inspectNpcTrade, actions);
    bindStatic(table, "buyItem", [actions](const ItemPtr& item, double amount, bool first, bool second) {
        actions->buyItem(item, amountArgument(amount), first, second);
    });
    bindStatic(table, "sellItem", [actions](const ItemPtr& item, double amount, bool flag) {
        actions->sellItem(item, amountArgument(amount), flag);
    });
    bindSingleton(table, "closeNpcTrade", &gamerequests::closeNpcTrade, game);
    bindSingleton(table, "requestTrade", &GameItemActions::requestTrade, actions);
    // This stays at the end so that the answers to a player trade follow requestTrade, which opens
    // that group of names.
    bindGamePlayerTradeAnswers(table, game);
}

void bindGameEquipment(const std::string& table, Game* game)
{
    GameItemActions* const actions = &game->itemActions();
    bindSingleton(table, "equipItem", &GameItemActions::equipItem, actions);
    // One byte serves as either a count or a tier, as the error text says, so the limit is 255
    // even when a count is meant. An amount of 300 is fine for buyItem and refused here.
    bindStatic(table, "equipItemId", [actions](double itemId, double value) {
        actions->equipItemId(itemIdArgument(itemId),
                             uintArgument<uint8_t>(value, "Count or tier {} is out of the range 0 to 255"));
    });
    bindSingleton(table, "mount", &gamerequests::mount, game);
    bindStatic(table, "requestItemInfo", [actions](const ItemPtr& item, double index) {
        actions->requestItemInfo(item, uintArgument<uint8_t>(index, "Index {} is out of the range 0 to 255"));
    });
}

// The session's state queries.
void bindGameState(const std::string& table, Game* game)
{
    bindSingleton(table, "canReportBugs", &Game::canReportBugs, game);
    bindSingleton(table, "canSondralOptions", &Game::canSondralOptions, game);
    bindSingleton(table, "sendSondralOptions", &gamerequests::sendSondralOptions, game);
    bindSingleton(table, "isOnline", &Game::isOnline, game);
    bindSingleton(table, "isLogging", &Game::isLogging, game);
    bindSingleton(table, "isDead", &Game::isDead, game);
    // The attack and follow queries belong to GameCombat, so they are bound to the combat part in
    // the middle of a run of Game members. The containers and the VIP list further down are
    // handled in the same way.
    bindSingleton(table, "isAttacking", &GameCombat::isAttacking, &game->combat());
    bindSingleton(table, "isFollowing", &GameCombat::isFollowing, &game->combat());
    bindSingleton(table, "isConnectionOk", &Game::isConnectionOk, game);
    bindSingleton(table, "getPing", &Game::getPing, game);
    bindSingleton(table, "getRecivedPacketsCount", &Game::getRecivedPacketsCount, game);
    bindSingleton(table, "getRecivedPacketsSize", &Game::getRecivedPacketsSize, game);
    // The open container windows.
    bindSingleton(table, "getContainer", &GameContainers::getContainer, &game->containers());
    bindSingleton(table, "getContainers", &GameContainers::getContainers, &game->containers());
    bindSingleton(table, "getVips", &GameVipList::getVips, &game->vipList());
    bindSingleton(table, "getAttackingCreature", &GameCombat::getAttackingCreature, &game->combat());
    bindSingleton(table, "getFollowingCreature", &GameCombat::getFollowingCreature, &game->combat());
    bindSingleton(table, "getServerBeat", &Game::getServerBeat, game);
    bindSingleton(table, "getLocalPlayer", &Game::getLocalPlayer, game);
    bindSingleton(table, "getProtocolGame", &Game::getProtocolGame, game);
}

void bindGameVersions(const std::string& table, Game* game)
{
    bindSingleton(table, "getProtocolVersion", &Game::getProtocolVersion, game);
    // The text of the error says not supported, but the check tests only the 16-bit range. A
    // number such as 1 gets past it, and what becomes of it is up to Game::setProtocolVersion. The
    // client version works the same way.
    bindStatic(table, "setProtocolVersion", [game](double version) {
        game->setProtocolVersion(uintArgument<uint16_t>(version, "Protocol version {} not supported"));
    });
    bindSingleton(table, "getClientVersion", &Game::getClientVersion, game);
    bindStatic(table, "setClientVersion", [game](double version) {
        game->setClientVersion(uintArgument<uint16_t>(version, "Client version {} not supported"));
    });
    bindStatic(table, "setCustomOs", [game](double code) {
        game->setCustomOs(uintArgument<uint16_t>(code, "OS code {} is out of the range 0 to 65535"));
    });
    bindSingleton(table, "getOs", &Game::getOs, game);
    bindSingleton(table, "getCharacterName", &Game::getCharacterName, game);
    bindSingleton(table, "getWorldName", &Game::getWorldName, game);
    bindSingleton(table, "getGMActions", &Game::getGMActions, game);
    // Besides the number, featureArgument gets the name of a bitset operation: test for this
    // reading call, set for the three that change a feature. In the standard library these two
    // members refuse a position past the end, which operator[] does not.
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
}

} // namespace

// This builds the whole table in one pass, and the order of the calls is the order of the names in
// it. The runs get either the game or one of its parts, so everything bound here works on the same
// session.
void bindGame()
{
    const std::string table = "g_game";
    Game* game = &g_game;
    // The table is registered before anything is bound, since each call below adds names to it.
    registerSingleton(table);
    bindGameSessionLife(table, game);
    bindGameWalking(table, game);
    bindGameThings(table, game);
    bindGameContainerShortcuts(table, game);
    bindGameCombatTargets(table, &game->combat());
    bindGameTalking(table, game);
    bindGameChannels(table, game);
    bindGameParty(table, game);
    bindGameOutfit(table, game);
    bindGameVip(table, &game->vipList());
    bindGameModes(table, &game->combat());
    bindGameTrade(table, game);
    bindGameReports(table, game);
    // Single names such as this one, ping and setPingDelay are bound here between the runs because
    // their places fall between them. Moving a run across such a line changes the table's order.
    bindSingleton(table, "debugReport", &Game::debugReport, game);
    bindGameTextsAndQuests(table, game);
    bindGameEquipment(table, game);
    bindSingleton(table, "ping", &Game::ping, game);
    bindStatic(table, "setPingDelay", [game](double delay) {
        game->setPingDelay(uintArgument<uint16_t>(delay, "Ping delay {} is out of the range 0 to 65535"));
    });
    bindGameAwareRange(table, game);
    bindGameState(table, game);
    bindGameVersions(table, game);
    bindGameWindowRequests(table, game);
    bindSingleton(table, "isUsingProtobuf", &Game::isUsingProtobuf, game);
    bindSingleton(table, "enableTileThingLuaCallback", &Game::enableTileThingLuaCallback, game);
    bindSingleton(table, "isTileThingLuaCallbackEnabled", &Game::isTileThingLuaCallbackEnabled, game);
    bindGameStashAndBlessings(table, game);
    // The item actions are fetched anew at each call here, while bindGameThings keeps their
    // address. The item itself is passed on without a check; only the variant is narrowed.
    bindStatic(table, "sendQuickLoot", [game](double variant, const ItemPtr& item) {
        game->itemActions().sendQuickLoot(
            uintArgument<uint8_t>(variant, "Quick loot variant {} is out of the range 0 to 255"), item);
    });
    bindGameLootLists(table, game);
    bindGameInspectionAndCatalogues(table, game);
    bindSingleton(table, "getWalkMaxSteps", &Game::getWalkMaxSteps, game);
    // The limit on steps must fit a byte, so 255 is the largest a script can set. Zero passes this
    // check and goes on to the game.
    bindStatic(table, "setWalkMaxSteps", [game](double steps) {
        game->setWalkMaxSteps(uintArgument<uint8_t>(steps, "Walk max steps {} is out of the range 0 to 255"));
    });
    bindGameRewardsWheelAndTraining(table, game);
}

} // namespace api
