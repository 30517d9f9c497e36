// The session's one-call requests: the chat channels, the party, trade and
// container shortcuts, dialogs, the outfit, quests, reports, and the
// requests of the feature windows (store, market, prey, forge, imbuing,
// rewards, catalogues, character information, task board, skill wheel and
// weapon proficiency). Each acts only while the session can act and hands
// its values to one client message; the task board, the party analyser,
// the imbuing window and a few more add a rule of their own.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/app/logger.h"
#include "game/map/position.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/request_kinds.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/session/game_requests.h"
#include "game/session/widened_values.h"
#include "script/lua_interface.h"

namespace {

// The task board's action bytes that do not depend on a call's type; the
// typed calls pick theirs in their switches, in the board's numbering.
namespace taskboard {
constexpr uint8_t kTalismanUpgrade = 7;
constexpr uint8_t kShopRequest = 10;
constexpr uint8_t kShopPurchase = 11;
// The talisman's upgrade paths are 0 to 3.
constexpr uint8_t kTalismanPaths = 4;
} // namespace taskboard

// The party analyser's actions that carry no entries.
constexpr uint8_t kPartyAnalyzerReset = 0;
constexpr uint8_t kPartyAnalyzerPriceType = 1;
constexpr uint8_t kPartyAnalyzerPriceValue = 2;

// The imbuing window's picks.
constexpr uint8_t kImbuementPickItem = 1;
constexpr uint8_t kImbuementPickScroll = 2;
constexpr Position kNoPosition(0xFFFF, 0xFFFF, 0xFF);

// A window's difficulty (1 to 3, 4 and above the hardest) as the server
// counts it (0 to 3). 0 names no difficulty: it is logged and taken as 1.
uint16_t toServerDifficulty(uint16_t difficulty)
{
    if (difficulty == 0) {
        g_logger.warning("ToServerDifficulty received invalid UI difficulty 0");
        return 1;
    }
    return difficulty >= 4 ? 3 : uint16_t(difficulty - 1);
}

} // namespace

// --- chat channels ---------------------------------------------------------------

void gamerequests::requestChannels(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestChannels();
}

void gamerequests::joinChannel(Game& game, uint16_t channelId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendJoinChannel(channelId);
}

void gamerequests::leaveChannel(Game& game, uint16_t channelId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendLeaveChannel(channelId);
}

void gamerequests::openPrivateChannel(Game& game, std::string_view name)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendOpenPrivateChannel(name);
}

void gamerequests::openOwnChannel(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendOpenOwnChannel();
}

void gamerequests::inviteToOwnChannel(Game& game, std::string_view name)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendInviteToOwnChannel(name);
}

void gamerequests::excludeFromOwnChannel(Game& game, std::string_view name)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendExcludeFromOwnChannel(name);
}

void gamerequests::closeNpcChannel(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendCloseNpcChannel();
}

// --- party -----------------------------------------------------------------------

void gamerequests::partyInvite(Game& game, uint32_t creatureId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendInviteToParty(creatureId);
}

void gamerequests::partyJoin(Game& game, uint32_t creatureId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendJoinParty(creatureId);
}

void gamerequests::partyRevokeInvitation(Game& game, uint32_t creatureId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRevokeInvitation(creatureId);
}

void gamerequests::partyPassLeadership(Game& game, uint32_t creatureId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendPassLeadership(creatureId);
}

void gamerequests::partyLeave(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendLeaveParty();
}

void gamerequests::partyShareExperience(Game& game, bool active)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendShareExperience(active);
}

void gamerequests::sendPartyAnalyzerAction(Game& game, uint8_t action,
                                           const std::vector<std::tuple<uint16_t, uint64_t>>& entries)
{
    if (!game.canPerformGameAction())
        return;
    game.getProtocolGame()->sendPartyAnalyzerAction(action, widened<std::tuple<int64_t, uint64_t>>(entries));
}

void gamerequests::sendPartyAnalyzerReset(Game& game)
{
    sendPartyAnalyzerAction(game, kPartyAnalyzerReset, {});
}

void gamerequests::sendPartyAnalyzerPriceType(Game& game)
{
    sendPartyAnalyzerAction(game, kPartyAnalyzerPriceType, {});
}

void gamerequests::sendPartyAnalyzerPriceValue(Game& game)
{
    sendPartyAnalyzerAction(game, kPartyAnalyzerPriceValue, {});
}

// --- trade -----------------------------------------------------------------------

void gamerequests::closeNpcTrade(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendCloseNpcTrade();
}

void gamerequests::inspectTrade(Game& game, bool counterOffer, uint8_t index)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendInspectTrade(counterOffer, index);
}

void gamerequests::acceptTrade(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendAcceptTrade();
}

void gamerequests::rejectTrade(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRejectTrade();
}

// --- containers, browsing, quick loot and the stash ------------------------------

void gamerequests::seekInContainer(Game& game, uint8_t containerId, uint16_t index)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendSeekInContainer(containerId, index);
}

void gamerequests::browseField(Game& game, const Position& position)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendBrowseField(position);
}

void gamerequests::openContainerQuickLoot(Game& game, uint8_t action, uint8_t category, const Position& position,
                                          uint16_t itemId, uint8_t stackPos, bool flag)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->openContainerQuickLoot(action, category, position, itemId, stackPos, flag);
}

void gamerequests::requestQuickLootBlackWhiteList(Game& game, uint8_t filter, uint16_t count,
                                                  const std::vector<uint16_t>& items)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->requestQuickLootBlackWhiteList(filter, count, widened(items));
}

void gamerequests::stashWithdraw(Game& game, uint16_t itemId, uint32_t count, uint8_t extra)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendStashWithdraw(itemId, count, extra);
}

void gamerequests::stashStowItem(Game& game, const Position& position, uint16_t itemId, uint32_t count,
                                 uint8_t stackPos, uint8_t action)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendStashStow(position, itemId, count, stackPos, action);
}

void gamerequests::refreshContainer(Game& game, const ContainerPtr& container)
{
    if (game.canPerformGameAction() && container)
        game.getProtocolGame()->sendRefreshContainer(container->getId());
}

void gamerequests::openParent(Game& game, const ContainerPtr& container)
{
    if (game.canPerformGameAction() && container)
        game.getProtocolGame()->sendUpContainer(container->getId());
}

void gamerequests::close(Game& game, const ContainerPtr& container)
{
    if (game.canPerformGameAction() && container)
        game.getProtocolGame()->sendCloseContainer(container->getId());
}

// --- writable texts, dialogs, outfit and quests ----------------------------------

void gamerequests::editText(Game& game, uint32_t windowId, std::string_view text)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendEditText(windowId, text);
}

void gamerequests::editList(Game& game, uint32_t windowId, uint8_t listId, std::string_view text)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendEditList(windowId, listId, text);
}

void gamerequests::answerModalDialog(Game& game, uint32_t dialogId, uint8_t buttonId, uint8_t choiceId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendAnswerModalDialog(dialogId, buttonId, choiceId);
}

void gamerequests::requestOutfit(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestOutfit();
}

void gamerequests::changeOutfit(Game& game, const Outfit& outfit)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendChangeOutfit(outfit);
}

void gamerequests::mount(Game& game, bool mounted)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendMountStatus(mounted);
}

void gamerequests::requestQuestLog(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestQuestLog();
}

void gamerequests::requestQuestLine(Game& game, uint16_t questId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestQuestLine(questId);
}

void gamerequests::sendRequestTrackerQuestLog(Game& game, const std::vector<uint16_t>& missionIds, bool first,
                                              bool second, uint8_t third)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestTrackerQuestLog(widened(missionIds), first, second, third);
}

// --- rule violations and reports -------------------------------------------------

void gamerequests::openRuleViolation(Game& game, std::string_view name)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendOpenRuleViolation(name);
}

void gamerequests::closeRuleViolation(Game& game, std::string_view name)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendCloseRuleViolation(name);
}

void gamerequests::cancelRuleViolation(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendCancelRuleViolation();
}

void gamerequests::reportRuleViolation(Game& game, std::string_view target, uint8_t reason, uint8_t action,
                                       std::string_view comment, std::string_view statement, uint16_t statementId,
                                       bool ipBanishment)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRuleViolation(target, reason, action, comment, statement, statementId,
                                                  ipBanishment);
}

void gamerequests::reportBug(Game& game, std::string_view text)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendBugReport(text);
}

// --- store -----------------------------------------------------------------------

void gamerequests::openStore(Game& game, uint8_t serviceType, std::string_view category)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendOpenStore(serviceType, category);
}

void gamerequests::sendRequestStoreHome(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestStoreHome();
}

void gamerequests::sendRequestStorePremiumBoost(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestStorePremiumBoost();
}

void gamerequests::sendRequestUsefulThings(Game& game, uint8_t offerId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestUsefulThings(offerId);
}

void gamerequests::sendRequestStoreOfferById(Game& game, uint32_t offerId, uint8_t sortOrder, uint8_t serviceType)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestStoreOfferById(offerId, sortOrder, serviceType);
}

void gamerequests::sendRequestStoreSearch(Game& game, std::string_view text, uint8_t sortOrder, uint8_t serviceType)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestStoreSearch(text, sortOrder, serviceType);
}

void gamerequests::requestStoreOffers(Game& game, std::string_view category, std::string_view subCategory,
                                      uint8_t sortOrder, uint8_t serviceType)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestStoreOffers(category, subCategory, sortOrder, serviceType);
}

void gamerequests::buyStoreOffer(Game& game, uint32_t offerId, uint8_t productType, std::string_view name, uint8_t sex,
                                 std::string_view location)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendBuyStoreOffer(offerId, productType, name, sex, location);
}

void gamerequests::openTransactionHistory(Game& game, uint8_t entriesPerPage)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendOpenTransactionHistory(entriesPerPage);
}

void gamerequests::requestTransactionHistory(Game& game, uint32_t page, uint32_t entriesPerPage)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestTransactionHistory(page, entriesPerPage);
}

void gamerequests::transferCoins(Game& game, std::string_view recipient, uint32_t amount)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendTransferCoins(recipient, amount);
}

// --- market ----------------------------------------------------------------------

void gamerequests::browseMarket(Game& game, uint8_t browseType, uint16_t itemId, uint8_t tier)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendMarketBrowse(browseType, itemId, tier);
}

void gamerequests::createMarketOffer(Game& game, uint8_t type, uint16_t itemId, uint8_t tier, uint16_t amount,
                                     uint64_t price, uint8_t anonymous)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendMarketCreateOffer(type, itemId, tier, amount, price, anonymous);
}

void gamerequests::cancelMarketOffer(Game& game, uint32_t timestamp, uint16_t counter)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendMarketCancelOffer(timestamp, counter);
}

void gamerequests::acceptMarketOffer(Game& game, uint32_t timestamp, uint16_t counter, uint16_t amount)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendMarketAcceptOffer(timestamp, counter, amount);
}

void gamerequests::leaveMarket(Game& game)
{
    if (!game.canPerformGameAction())
        return;
    game.getProtocolGame()->sendMarketLeave();
    g_lua.callGlobalField("g_game", "onMarketLeave");
}

// --- prey, forge, imbuing, blessings and rewards ---------------------------------

void gamerequests::preyRequest(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendPreyRequest();
}

void gamerequests::preyAction(Game& game, uint8_t slot, uint8_t action, uint16_t value)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendPreyAction(slot, action, value);
}

void gamerequests::openPortableForgeRequest(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendOpenPortableForge();
}

void gamerequests::forgeRequest(Game& game, Crv::ForgeAction_t action, bool convergence, uint16_t firstItemId,
                                uint8_t tier, uint16_t secondItemId, bool improveChance, bool tierLoss)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendForgeRequest(action, convergence, firstItemId, tier, secondItemId, improveChance,
                                                 tierLoss);
}

void gamerequests::sendForgeBrowseHistoryRequest(Game& game, uint16_t page)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendForgeBrowseHistoryRequest(page);
}

void gamerequests::applyImbuement(Game& game, uint8_t slot, uint32_t imbuementId, bool protection)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendApplyImbuement(slot, imbuementId, protection);
}

void gamerequests::clearImbuement(Game& game, uint8_t slot)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendClearImbuement(slot);
}

void gamerequests::closeImbuingWindow(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendCloseImbuingWindow();
}

void gamerequests::imbuementDurations(Game& game, bool on)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendImbuementDurations(on);
}

void gamerequests::selectImbuementItem(Game& game, uint16_t itemId, const Position& position, uint8_t stackPos)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendImbuementWindowAction(kImbuementPickItem, itemId, position, stackPos);
}

void gamerequests::selectImbuementScroll(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendImbuementWindowAction(kImbuementPickScroll, 0, kNoPosition, 0);
}

void gamerequests::requestBless(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestBless();
}

void gamerequests::sendOpenRewardWall(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendOpenRewardWall();
}

void gamerequests::requestOpenRewardHistory(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendOpenRewardHistory();
}

void gamerequests::requestGetRewardDaily(Game& game, uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items)
{
    if (!game.canPerformGameAction())
        return;
    game.getProtocolGame()->sendGetRewardDaily(bonusShrine, std::map<int64_t, int64_t>(items.begin(), items.end()));
}

// --- catalogues, character information and inspection ----------------------------

void gamerequests::requestBestiary(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestBestiary();
}

void gamerequests::requestBestiaryOverview(Game& game, std::string_view category, bool byList,
                                           const std::vector<uint16_t>& raceIds)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestBestiaryOverview(category, byList, widened(raceIds));
}

void gamerequests::requestBestiarySearch(Game& game, uint16_t raceId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestBestiarySearch(raceId);
}

void gamerequests::requestSendBuyCharmRune(Game& game, uint8_t runeId, uint8_t action, uint16_t raceId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendBuyCharmRune(runeId, action, raceId);
}

void gamerequests::sendStatusTrackerBestiary(Game& game, uint16_t raceId, bool on)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendStatusTrackerBestiary(raceId, on);
}

void gamerequests::requestWarlordexInfo(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestWarlordexInfo();
}

void gamerequests::requestBossSlootInfo(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestBossSlootInfo();
}

void gamerequests::requestBossSlotAction(Game& game, uint8_t slot, uint32_t bossId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendRequestBossSlotAction(slot, bossId);
}

void gamerequests::requestSendCharacterInfo(Game& game, uint32_t playerId, Crv::EncyclopediaCharacterInfoType_t type,
                                            uint16_t entriesPerPage, uint16_t page)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendEncyclopediaRequestCharacterInfo(playerId, type, entriesPerPage, page);
}

void gamerequests::inspectionNormalObject(Game& game, const Position& position)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendInspectionNormalObject(position);
}

void gamerequests::inspectionObject(Game& game, Crv::InspectObjectTypes type, uint16_t itemId, uint8_t value)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendInspectionObject(type, itemId, value);
}

void gamerequests::requestSendEncyclopediaHouseAuction(Game& game, Crv::EncyclopediaHouseAuctionType_t type,
                                                       uint32_t houseId, uint32_t second, uint64_t amount,
                                                       std::string_view text)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendEncyclopediaHouseAuction(type, houseId, second, amount, text);
}

void gamerequests::requestHighscore(Game& game, uint8_t action, uint8_t category, uint32_t vocation,
                                    std::string_view world, uint8_t worldType, uint8_t battlEye, uint16_t page,
                                    uint8_t entriesPerPage)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendHighscoreInfo(action, category, vocation, world, worldType, battlEye, page,
                                                  entriesPerPage);
}

void gamerequests::inspectCharacter(Game& game, uint32_t creatureId, uint8_t value)
{
    if (game.canPerformGameAction() && creatureId != 0)
        game.getProtocolGame()->sendInspectCharacter(creatureId, value);
}

// --- skill wheel and weapon proficiency ------------------------------------------

void gamerequests::openWheel(Game& game, uint32_t playerId)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendOpenWheel(playerId);
}

void gamerequests::sendApplyWheelPoints(Game& game, const std::vector<uint16_t>& points, uint16_t greenGem,
                                        uint16_t redGem, uint16_t aquaGem, uint16_t purpleGem)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendApplyWheelPoints(widened(points), greenGem, redGem, aquaGem, purpleGem);
}

void gamerequests::gemAction(Game& game, uint8_t action, uint16_t param, uint8_t position)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendWheelGemAction(action, param, position);
}

void gamerequests::sendWeaponProficiencyAction(Game& game, uint8_t action, uint16_t value)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendWeaponProficiencyAction(action, value);
}

void gamerequests::sendWeaponProficiencyApply(Game& game, uint16_t itemId, const std::vector<uint8_t>& first,
                                              const std::vector<uint8_t>& second)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendWeaponProficiencyApply(itemId, widened(first), widened(second));
}

// --- view range, training, tutorial and teleport ---------------------------------

void gamerequests::changeMapAwareRange(Game& game, uint8_t xRange, uint8_t yRange)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendChangeMapAwareRange(xRange, yRange);
}

void gamerequests::sendStartOfflineTraining(Game& game, uint8_t choice)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendStartOfflineTraining(choice);
}

void gamerequests::sendTutorialChangeVocation(Game& game, uint8_t vocation)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendTutorialChangeVocation(vocation);
}

void gamerequests::sendGmTeleport(Game& game, const Position& position)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendGmTeleport(position);
}

// --- task board ------------------------------------------------------------------

void gamerequests::taskHuntingShopRequest(Game& game)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendTaskBoardAction(taskboard::kShopRequest, 0, 0);
}

void gamerequests::taskHuntingShopPurchase(Game& game, uint8_t index)
{
    if (game.canPerformGameAction())
        game.getProtocolGame()->sendTaskBoardAction(taskboard::kShopPurchase, index, 0);
}

void gamerequests::bountyTalismanUpgrade(Game& game, uint8_t pathIndex)
{
    if (!game.canPerformGameAction())
        return;
    if (pathIndex >= taskboard::kTalismanPaths) {
        g_logger.warning("BountyTalismanUpgrade: invalid pathIndex {}", pathIndex);
        return;
    }
    game.getProtocolGame()->sendTaskBoardAction(taskboard::kTalismanUpgrade, pathIndex, 0);
}

void gamerequests::weeklyTaskAction(Game& game, uint8_t type, uint16_t value)
{
    if (!game.canPerformGameAction())
        return;
    switch (type) {
        case 0:
            game.getProtocolGame()->sendTaskBoardAction(9, toServerDifficulty(value), 0);
            return;
        case 1:
            game.getProtocolGame()->sendTaskBoardAction(8, value, 0);
            return;
        case 2:
            game.getProtocolGame()->sendTaskBoardAction(1, 0, 0);
            return;
        default:
            g_logger.warning("Unknown weekly task action type {}", type);
    }
}

void gamerequests::bountyTaskAction(Game& game, uint8_t type, uint16_t value)
{
    if (!game.canPerformGameAction())
        return;
    switch (type) {
        case 0:
            game.getProtocolGame()->sendTaskBoardAction(3, 0, 0);
            return;
        case 1:
            game.getProtocolGame()->sendTaskBoardAction(5, value, 0);
            return;
        case 2:
            game.getProtocolGame()->sendTaskBoardAction(6, 0, 0);
            return;
        case 3:
            game.getProtocolGame()->sendTaskBoardAction(2, toServerDifficulty(value), 0);
            return;
        case 4:
            game.getProtocolGame()->sendTaskBoardAction(0, 0, 0);
            return;
        case 5:
            game.getProtocolGame()->sendTaskBoardAction(4, 0, 0);
            return;
        default:
            g_logger.warning("Unknown bounty task action type {}", type);
    }
}

void gamerequests::bountyPreferredAction(Game& game, uint8_t type, uint16_t first, uint16_t second)
{
    if (!game.canPerformGameAction())
        return;
    const bool hasFirst = first != 0;
    const bool hasBoth = hasFirst && second != 0;
    switch (type) {
        case 0:
            game.getProtocolGame()->sendTaskBoardAction(0, 0, 0);
            return;
        case 1:
            if (hasFirst)
                game.getProtocolGame()->sendTaskBoardAction(12, first, 0);
            return;
        case 2:
            if (hasBoth)
                game.getProtocolGame()->sendTaskBoardAction(15, first, second);
            return;
        case 3:
            if (hasBoth)
                game.getProtocolGame()->sendTaskBoardAction(16, first, second);
            return;
        case 4:
            if (hasFirst)
                game.getProtocolGame()->sendTaskBoardAction(13, first, 0);
            return;
        case 5:
            if (hasFirst)
                game.getProtocolGame()->sendTaskBoardAction(14, first, 0);
            return;
        default:
            g_logger.warning("Unknown bounty preferred action type {}", type);
    }
}

void gamerequests::vaelsignFightAction(Game& game, uint16_t id)
{
    if (game.canPerformGameAction() && id != 0)
        game.getProtocolGame()->sendVaelSignsAction(id);
}

// --- locating-spell options ------------------------------------------------------

void gamerequests::sendSondralOptions(Game& game, bool f1, bool f2, bool f3, bool f4, bool f5, bool f6,
                                      const std::vector<std::string>& l1, const std::vector<std::string>& l2,
                                      const std::vector<std::string>& l3, const std::vector<std::string>& l4)
{
    if (game.canPerformGameAction() && game.canSondralOptions())
        game.getProtocolGame()->sendSondralRestrictions(f1, f2, f3, f4, f5, f6, l1, l2, l3, l4);
}
