// g_game's one-call requests: channels, party, outfit, trade answers,
// reports, texts and quests, and the requests of the feature windows. Every
// number a narrow parameter takes is checked against its range before it is
// narrowed: a script number out of range is a script error, never a wrapped
// value; lists are checked element by element.

#include "api/game/game_request_bindings.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/binding_helpers.h"
#include "api/game/game_number_arguments.h"
#include "game/map/position.h"
#include "game/protocol/session/request_kinds.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/session/game_value_casts.h"
#include "game/world/outfit.h"

namespace api {

namespace {

// The numbers of the requests, refused with their names and ranges.
constexpr auto byteArg = namedUintArgument<uint8_t>;
constexpr auto wordArg = namedUintArgument<uint16_t>;
constexpr auto u32Arg = namedUintArgument<uint32_t>;

} // namespace

void bindGameContainerShortcuts(const std::string& table, Game* game)
{
    bindSingleton(table, "openParent", &Game::openParent, game);
    bindSingleton(table, "close", &Game::close, game);
    bindSingleton(table, "refreshContainer", &Game::refreshContainer, game);
}

void bindGameChannels(const std::string& table, Game* game)
{
    bindSingleton(table, "openPrivateChannel", &Game::openPrivateChannel, game);
    bindSingleton(table, "requestChannels", &Game::requestChannels, game);
    bindStatic(table, "joinChannel", [game](double channelId) { game->joinChannel(wordArg(channelId, "Channel id")); });
    bindStatic(table, "leaveChannel",
               [game](double channelId) { game->leaveChannel(wordArg(channelId, "Channel id")); });
    bindSingleton(table, "closeNpcChannel", &Game::closeNpcChannel, game);
    bindSingleton(table, "openOwnChannel", &Game::openOwnChannel, game);
    bindSingleton(table, "inviteToOwnChannel", &Game::inviteToOwnChannel, game);
    bindSingleton(table, "excludeFromOwnChannel", &Game::excludeFromOwnChannel, game);
}

void bindGameParty(const std::string& table, Game* game)
{
    bindStatic(table, "partyInvite", [game](double id) { game->partyInvite(u32Arg(id, "Creature id")); });
    bindStatic(table, "partyJoin", [game](double id) { game->partyJoin(u32Arg(id, "Creature id")); });
    bindStatic(table, "partyRevokeInvitation",
               [game](double id) { game->partyRevokeInvitation(u32Arg(id, "Creature id")); });
    bindStatic(table, "partyPassLeadership",
               [game](double id) { game->partyPassLeadership(u32Arg(id, "Creature id")); });
    bindSingleton(table, "partyLeave", &Game::partyLeave, game);
    bindSingleton(table, "partyShareExperience", &Game::partyShareExperience, game);
    bindSingleton(table, "sendPartyAnalyzerReset", &Game::sendPartyAnalyzerReset, game);
    bindSingleton(table, "sendPartyAnalyzerPriceType", &Game::sendPartyAnalyzerPriceType, game);
    bindSingleton(table, "sendPartyAnalyzerPriceValue", &Game::sendPartyAnalyzerPriceValue, game);
}

void bindGameOutfit(const std::string& table, Game* game)
{
    bindSingleton(table, "requestOutfit", &Game::requestOutfit, game);
    bindSingleton(table, "changeOutfit", &Game::changeOutfit, game);
}

void bindGamePlayerTradeAnswers(const std::string& table, Game* game)
{
    bindStatic(table, "inspectTrade", [game](bool counterOffer, double index) {
        game->inspectTrade(counterOffer, byteArg(index, "Trade index"));
    });
    bindSingleton(table, "acceptTrade", &Game::acceptTrade, game);
    bindSingleton(table, "rejectTrade", &Game::rejectTrade, game);
}

void bindGameReports(const std::string& table, Game* game)
{
    bindSingleton(table, "openRuleViolation", &Game::openRuleViolation, game);
    bindSingleton(table, "closeRuleViolation", &Game::closeRuleViolation, game);
    bindSingleton(table, "cancelRuleViolation", &Game::cancelRuleViolation, game);
    bindSingleton(table, "reportBug", &Game::reportBug, game);
    bindStatic(table, "reportRuleViolation",
               [game](const std::string& target, double reason, double action, const std::string& comment,
                      const std::string& statement, double statementId, bool ipBanishment) {
                   game->reportRuleViolation(target, byteArg(reason, "Reason"), byteArg(action, "Action"), comment,
                                             statement, wordArg(statementId, "Statement id"), ipBanishment);
               });
}

void bindGameTextsAndQuests(const std::string& table, Game* game)
{
    bindStatic(table, "editText", [game](double windowId, const std::string& text) {
        game->editText(u32Arg(windowId, "Window id"), text);
    });
    bindStatic(table, "editList", [game](double windowId, double listId, const std::string& text) {
        game->editList(u32Arg(windowId, "Window id"), byteArg(listId, "List id"), text);
    });
    bindSingleton(table, "requestQuestLog", &Game::requestQuestLog, game);
    bindStatic(table, "requestQuestLine",
               [game](double questId) { game->requestQuestLine(wordArg(questId, "Quest id")); });
}

void bindGameAwareRange(const std::string& table, Game* game)
{
    bindStatic(table, "changeMapAwareRange", [game](double xRange, double yRange) {
        game->changeMapAwareRange(byteArg(xRange, "Aware range"), byteArg(yRange, "Aware range"));
    });
}

void bindGameWindowRequests(const std::string& table, Game* game)
{
    // Dialogs and browsing.
    bindStatic(table, "answerModalDialog", [game](double dialogId, double button, double choice) {
        game->answerModalDialog(u32Arg(dialogId, "Dialog id"), byteArg(button, "Button id"),
                                byteArg(choice, "Choice id"));
    });
    bindSingleton(table, "browseField", &Game::browseField, game);
    bindStatic(table, "seekInContainer", [game](double containerId, double index) {
        game->seekInContainer(byteArg(containerId, "Container id"), wordArg(index, "Index"));
    });
    // The store.
    bindStatic(
        table, "buyStoreOffer",
        [game](double offerId, double productType, const std::string& name, double sex, const std::string& location) {
            game->buyStoreOffer(u32Arg(offerId, "Offer id"), byteArg(productType, "Product type"), name,
                                byteArg(sex, "Value"), location);
        });
    bindStatic(table, "sendRequestStoreSearch", [game](const std::string& text, double sortOrder, double serviceType) {
        game->sendRequestStoreSearch(text, byteArg(sortOrder, "Sort order"), byteArg(serviceType, "Service type"));
    });
    bindStatic(table, "sendRequestStoreOfferById", [game](double offerId, double sortOrder, double serviceType) {
        game->sendRequestStoreOfferById(u32Arg(offerId, "Offer id"), byteArg(sortOrder, "Sort order"),
                                        byteArg(serviceType, "Service type"));
    });
    bindSingleton(table, "sendRequestStorePremiumBoost", &Game::sendRequestStorePremiumBoost, game);
    bindStatic(table, "sendRequestUsefulThings",
               [game](double offerId) { game->sendRequestUsefulThings(byteArg(offerId, "Offer id")); });
    bindSingleton(table, "sendRequestStoreHome", &Game::sendRequestStoreHome, game);
    bindStatic(table, "requestTransactionHistory", [game](double page, double entriesPerPage) {
        game->requestTransactionHistory(u32Arg(page, "Page"), u32Arg(entriesPerPage, "Entries per page"));
    });
    bindStatic(
        table, "requestStoreOffers",
        [game](const std::string& category, const std::string& subCategory, double sortOrder, double serviceType) {
            game->requestStoreOffers(category, subCategory, byteArg(sortOrder, "Sort order"),
                                     byteArg(serviceType, "Service type"));
        });
    bindStatic(table, "openStore", [game](double serviceType, const std::string& category) {
        game->openStore(byteArg(serviceType, "Service type"), category);
    });
    bindStatic(table, "transferCoins", [game](const std::string& recipient, double amount) {
        game->transferCoins(recipient, u32Arg(amount, "Amount"));
    });
    bindStatic(table, "openTransactionHistory", [game](double entriesPerPage) {
        game->openTransactionHistory(byteArg(entriesPerPage, "Entries per page"));
    });
    // The market.
    bindSingleton(table, "leaveMarket", &Game::leaveMarket, game);
    bindStatic(table, "browseMarket", [game](double browseType, double itemId, double tier) {
        game->browseMarket(byteArg(browseType, "Browse type"), wordArg(itemId, "Item id"), byteArg(tier, "Tier"));
    });
    bindStatic(table, "createMarketOffer",
               [game](double type, double itemId, double tier, double amount, uint64_t price, double anonymous) {
                   game->createMarketOffer(byteArg(type, "Offer type"), wordArg(itemId, "Item id"),
                                           byteArg(tier, "Tier"), wordArg(amount, "Amount"), price,
                                           byteArg(anonymous, "Anonymous"));
               });
    bindStatic(table, "cancelMarketOffer", [game](double timestamp, double counter) {
        game->cancelMarketOffer(u32Arg(timestamp, "Timestamp"), wordArg(counter, "Counter"));
    });
    bindStatic(table, "acceptMarketOffer", [game](double timestamp, double counter, double amount) {
        game->acceptMarketOffer(u32Arg(timestamp, "Timestamp"), wordArg(counter, "Counter"), wordArg(amount, "Amount"));
    });
    // Hunting bonuses and tasks.
    bindStatic(table, "preyAction", [game](double slot, double action, double value) {
        game->preyAction(byteArg(slot, "Slot"), byteArg(action, "Action"), wordArg(value, "Value"));
    });
    bindSingleton(table, "preyRequest", &Game::preyRequest, game);
    bindStatic(table, "bountyTaskAction", [game](double type, double value) {
        game->bountyTaskAction(byteArg(type, "Action type"), wordArg(value, "Value"));
    });
    bindStatic(table, "weeklyTaskAction", [game](double type, double value) {
        game->weeklyTaskAction(byteArg(type, "Action type"), wordArg(value, "Value"));
    });
    bindSingleton(table, "taskHuntingShopRequest", &Game::taskHuntingShopRequest, game);
    bindStatic(table, "taskHuntingShopPurchase",
               [game](double index) { game->taskHuntingShopPurchase(byteArg(index, "Index")); });
    bindStatic(table, "bountyTalismanUpgrade",
               [game](double pathIndex) { game->bountyTalismanUpgrade(byteArg(pathIndex, "Path index")); });
    bindStatic(table, "bountyPreferredAction", [game](double type, double first, double second) {
        game->bountyPreferredAction(byteArg(type, "Action type"), wordArg(first, "Value"), wordArg(second, "Value"));
    });
    bindStatic(table, "vaelsignFightAction", [game](double id) { game->vaelsignFightAction(wordArg(id, "Id")); });
    // Forge and imbuing.
    bindSingleton(table, "openPortableForgeRequest", &Game::openPortableForgeRequest, game);
    bindStatic(table, "forgeRequest",
               [game](double action, bool convergence, double firstItemId, double tier, double secondItemId,
                      bool improveChance, bool tierLoss) {
                   game->forgeRequest(Crv::ForgeAction_t(byteArg(action, "Forge action")), convergence,
                                      wordArg(firstItemId, "Item id"), byteArg(tier, "Tier"),
                                      wordArg(secondItemId, "Item id"), improveChance, tierLoss);
               });
    bindStatic(table, "sendForgeBrowseHistoryRequest",
               [game](double page) { game->sendForgeBrowseHistoryRequest(wordArg(page, "Page")); });
    bindStatic(table, "applyImbuement", [game](double slot, double imbuementId, bool protection) {
        game->applyImbuement(byteArg(slot, "Slot"), u32Arg(imbuementId, "Imbuement id"), protection);
    });
    bindStatic(table, "clearImbuement", [game](double slot) { game->clearImbuement(byteArg(slot, "Slot")); });
    bindSingleton(table, "closeImbuingWindow", &Game::closeImbuingWindow, game);
    bindStatic(table, "selectImbuementItem", [game](double itemId, const Position& position, double stackPos) {
        game->selectImbuementItem(wordArg(itemId, "Item id"), position, byteArg(stackPos, "Stack position"));
    });
    bindSingleton(table, "selectImbuementScroll", &Game::selectImbuementScroll, game);
}

void bindGameStashAndBlessings(const std::string& table, Game* game)
{
    bindStatic(table, "stashWithdraw", [game](double itemId, double count, double extra) {
        game->stashWithdraw(wordArg(itemId, "Item id"), u32Arg(count, "Count"), byteArg(extra, "Value"));
    });
    bindStatic(table, "stashStowItem",
               [game](const Position& position, double itemId, double count, double stackPos, double action) {
                   game->stashStowItem(position, wordArg(itemId, "Item id"), u32Arg(count, "Count"),
                                       byteArg(stackPos, "Stack position"), byteArg(action, "Action"));
               });
    bindStatic(table, "requestHighscore",
               [game](double action, double category, double vocation, const std::string& world, double worldType,
                      double battlEye, double page, double entriesPerPage) {
                   game->requestHighscore(byteArg(action, "Action"), byteArg(category, "Category"),
                                          u32Arg(vocation, "Vocation"), world, byteArg(worldType, "World type"),
                                          byteArg(battlEye, "Value"), wordArg(page, "Page"),
                                          byteArg(entriesPerPage, "Entries per page"));
               });
    bindSingleton(table, "imbuementDurations", &Game::imbuementDurations, game);
    bindSingleton(table, "requestBless", &Game::requestBless, game);
}

void bindGameLootLists(const std::string& table, Game* game)
{
    bindStatic(table, "requestQuickLootBlackWhiteList",
               [game](double filter, double count, const std::vector<double>& items) {
                   game->requestQuickLootBlackWhiteList(byteArg(filter, "Filter"), wordArg(count, "Count"),
                                                        uintListArgument<uint16_t>(items, "Item id"));
               });
    bindStatic(
        table, "openContainerQuickLoot",
        [game](double action, double category, const Position& position, double itemId, double stackPos, bool flag) {
            game->openContainerQuickLoot(byteArg(action, "Action"), byteArg(category, "Category"), position,
                                         wordArg(itemId, "Item id"), byteArg(stackPos, "Stack position"), flag);
        });
}

void bindGameInspectionAndCatalogues(const std::string& table, Game* game)
{
    bindSingleton(table, "sendGmTeleport", &Game::sendGmTeleport, game);
    bindSingleton(table, "inspectionNormalObject", &Game::inspectionNormalObject, game);
    bindStatic(table, "inspectionObject", [game](double type, double itemId, double value) {
        game->inspectionObject(Crv::InspectObjectTypes(byteArg(type, "Inspection type")), wordArg(itemId, "Item id"),
                               byteArg(value, "Value"));
    });
    bindStatic(table, "inspectCharacter", [game](double creatureId, double value) {
        game->inspectCharacter(u32Arg(creatureId, "Creature id"), byteArg(value, "Value"));
    });
    bindSingleton(table, "requestBestiary", &Game::requestBestiary, game);
    bindStatic(table, "requestBestiaryOverview",
               [game](const std::string& category, bool byList, const std::vector<double>& raceIds) {
                   game->requestBestiaryOverview(category, byList, uintListArgument<uint16_t>(raceIds, "Race id"));
               });
    bindStatic(table, "requestBestiarySearch",
               [game](double raceId) { game->requestBestiarySearch(wordArg(raceId, "Race id")); });
    bindStatic(table, "BuyCharmRune", [game](double runeId, double action, double raceId) {
        game->requestSendBuyCharmRune(byteArg(runeId, "Rune id"), byteArg(action, "Action"),
                                      wordArg(raceId, "Race id"));
    });
    bindStatic(table, "requestCharacterInfo", [game](double playerId, double type, double entries, double page) {
        game->requestSendCharacterInfo(u32Arg(playerId, "Player id"),
                                       Crv::EncyclopediaCharacterInfoType_t(byteArg(type, "Information type")),
                                       wordArg(entries, "Entries per page"), wordArg(page, "Page"));
    });
    bindSingleton(table, "requestWarlordexInfo", &Game::requestWarlordexInfo, game);
    bindSingleton(table, "requestBossSlootInfo", &Game::requestBossSlootInfo, game);
    bindStatic(table, "requestBossSlotAction", [game](double slot, double bossId) {
        game->requestBossSlotAction(byteArg(slot, "Slot"), u32Arg(bossId, "Boss id"));
    });
    bindStatic(table, "sendStatusTrackerBestiary",
               [game](double raceId, bool on) { game->sendStatusTrackerBestiary(wordArg(raceId, "Race id"), on); });
    bindStatic(table, "sendEncyclopediaHouseAuction",
               [game](double type, double houseId, double second, uint64_t amount, const std::string& text) {
                   game->requestSendEncyclopediaHouseAuction(
                       Crv::EncyclopediaHouseAuctionType_t(byteArg(type, "Auction type")), u32Arg(houseId, "House id"),
                       u32Arg(second, "Value"), amount, text);
               });
}

void bindGameRewardsWheelAndTraining(const std::string& table, Game* game)
{
    bindSingleton(table, "sendOpenRewardWall", &Game::sendOpenRewardWall, game);
    bindSingleton(table, "requestOpenRewardHistory", &Game::requestOpenRewardHistory, game);
    bindStatic(table, "requestGetRewardDaily", [game](double bonusShrine, const std::map<double, double>& items) {
        std::map<uint16_t, uint8_t> counts;
        for (const auto& [itemId, count] : items)
            counts[wordArg(itemId, "Item id")] = byteArg(count, "Count");
        game->requestGetRewardDaily(byteArg(bonusShrine, "Value"), counts);
    });
    bindStatic(table, "sendRequestTrackerQuestLog",
               [game](const std::vector<double>& missionIds, bool first, bool second, double third) {
                   game->sendRequestTrackerQuestLog(uintListArgument<uint16_t>(missionIds, "Mission id"), first, second,
                                                    byteArg(third, "Value"));
               });
    bindStatic(table, "openWheel", [game](double playerId) { game->openWheel(u32Arg(playerId, "Player id")); });
    bindStatic(table, "sendApplyWheelPoints",
               [game](const std::vector<double>& points, double green, double red, double aqua, double purple) {
                   game->sendApplyWheelPoints(uintListArgument<uint16_t>(points, "Points"), wordArg(green, "Gem"),
                                              wordArg(red, "Gem"), wordArg(aqua, "Gem"), wordArg(purple, "Gem"));
               });
    bindStatic(table, "gemAction", [game](double action, double param, double position) {
        game->gemAction(byteArg(action, "Action"), wordArg(param, "Value"), byteArg(position, "Position"));
    });
    bindStatic(table, "sendWeaponProficiencyAction", [game](double action, double value) {
        game->sendWeaponProficiencyAction(byteArg(action, "Action"), wordArg(value, "Value"));
    });
    bindStatic(table, "sendWeaponProficiencyApply",
               [game](double itemId, const std::vector<double>& first, const std::vector<double>& second) {
                   game->sendWeaponProficiencyApply(wordArg(itemId, "Item id"),
                                                    uintListArgument<uint8_t>(first, "Value"),
                                                    uintListArgument<uint8_t>(second, "Value"));
               });
    bindStatic(table, "sendStartOfflineTraining",
               [game](double choice) { game->sendStartOfflineTraining(byteArg(choice, "Choice")); });
    bindStatic(table, "sendTutorialChangeVocation",
               [game](double vocation) { game->sendTutorialChangeVocation(byteArg(vocation, "Vocation")); });
}

} // namespace api
