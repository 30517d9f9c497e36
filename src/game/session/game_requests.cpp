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
#include "game/protocol/chat/chat_requests.h"
#include "game/protocol/encyclopedia/encyclopedia_requests.h"
#include "game/protocol/feature_windows/feature_window_requests.h"
#include "game/protocol/player/player_requests.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/request_kinds.h"
#include "game/protocol/store_market/store_market_requests.h"
#include "game/protocol/world/world_requests.h"
#include "game/session/container.h"
#include "game/session/game.h"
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

void Game::requestChannels()
{
    if (canPerformGameAction())
        gameprotocol::sendRequestChannels(*m_protocolGame);
}

void Game::joinChannel(uint16_t channelId)
{
    if (canPerformGameAction())
        gameprotocol::sendJoinChannel(*m_protocolGame, channelId);
}

void Game::leaveChannel(uint16_t channelId)
{
    if (canPerformGameAction())
        gameprotocol::sendLeaveChannel(*m_protocolGame, channelId);
}

void Game::openPrivateChannel(std::string_view name)
{
    if (canPerformGameAction())
        gameprotocol::sendOpenPrivateChannel(*m_protocolGame, name);
}

void Game::openOwnChannel()
{
    if (canPerformGameAction())
        gameprotocol::sendOpenOwnChannel(*m_protocolGame);
}

void Game::inviteToOwnChannel(std::string_view name)
{
    if (canPerformGameAction())
        gameprotocol::sendInviteToOwnChannel(*m_protocolGame, name);
}

void Game::excludeFromOwnChannel(std::string_view name)
{
    if (canPerformGameAction())
        gameprotocol::sendExcludeFromOwnChannel(*m_protocolGame, name);
}

void Game::closeNpcChannel()
{
    if (canPerformGameAction())
        gameprotocol::sendCloseNpcChannel(*m_protocolGame);
}

// --- party -----------------------------------------------------------------------

void Game::partyInvite(uint32_t creatureId)
{
    if (canPerformGameAction())
        gameprotocol::sendInviteToParty(*m_protocolGame, creatureId);
}

void Game::partyJoin(uint32_t creatureId)
{
    if (canPerformGameAction())
        gameprotocol::sendJoinParty(*m_protocolGame, creatureId);
}

void Game::partyRevokeInvitation(uint32_t creatureId)
{
    if (canPerformGameAction())
        gameprotocol::sendRevokeInvitation(*m_protocolGame, creatureId);
}

void Game::partyPassLeadership(uint32_t creatureId)
{
    if (canPerformGameAction())
        gameprotocol::sendPassLeadership(*m_protocolGame, creatureId);
}

void Game::partyLeave()
{
    if (canPerformGameAction())
        gameprotocol::sendLeaveParty(*m_protocolGame);
}

void Game::partyShareExperience(bool active)
{
    if (canPerformGameAction())
        gameprotocol::sendShareExperience(*m_protocolGame, active);
}

void Game::sendPartyAnalyzerAction(uint8_t action, const std::vector<std::tuple<uint16_t, uint64_t>>& entries)
{
    if (!canPerformGameAction())
        return;
    gameprotocol::sendPartyAnalyzerAction(*m_protocolGame, action, widened<std::tuple<int64_t, uint64_t>>(entries));
}

void Game::sendPartyAnalyzerReset()
{
    sendPartyAnalyzerAction(kPartyAnalyzerReset, {});
}

void Game::sendPartyAnalyzerPriceType()
{
    sendPartyAnalyzerAction(kPartyAnalyzerPriceType, {});
}

void Game::sendPartyAnalyzerPriceValue()
{
    sendPartyAnalyzerAction(kPartyAnalyzerPriceValue, {});
}

// --- trade -----------------------------------------------------------------------

void Game::closeNpcTrade()
{
    if (canPerformGameAction())
        gameprotocol::sendCloseNpcTrade(*m_protocolGame);
}

void Game::inspectTrade(bool counterOffer, uint8_t index)
{
    if (canPerformGameAction())
        gameprotocol::sendInspectTrade(*m_protocolGame, counterOffer, index);
}

void Game::acceptTrade()
{
    if (canPerformGameAction())
        gameprotocol::sendAcceptTrade(*m_protocolGame);
}

void Game::rejectTrade()
{
    if (canPerformGameAction())
        gameprotocol::sendRejectTrade(*m_protocolGame);
}

// --- containers, browsing, quick loot and the stash ------------------------------

void Game::seekInContainer(uint8_t containerId, uint16_t index)
{
    if (canPerformGameAction())
        gameprotocol::sendSeekInContainer(*m_protocolGame, containerId, index);
}

void Game::browseField(const Position& position)
{
    if (canPerformGameAction())
        gameprotocol::sendBrowseField(*m_protocolGame, position);
}

void Game::openContainerQuickLoot(uint8_t action, uint8_t category, const Position& position, uint16_t itemId,
                                  uint8_t stackPos, bool flag)
{
    if (canPerformGameAction())
        gameprotocol::openContainerQuickLoot(*m_protocolGame, action, category, position, itemId, stackPos, flag);
}

void Game::requestQuickLootBlackWhiteList(uint8_t filter, uint16_t count, const std::vector<uint16_t>& items)
{
    if (canPerformGameAction())
        gameprotocol::requestQuickLootBlackWhiteList(*m_protocolGame, filter, count, widened(items));
}

void Game::stashWithdraw(uint16_t itemId, uint32_t count, uint8_t extra)
{
    if (canPerformGameAction())
        gameprotocol::sendStashWithdraw(*m_protocolGame, itemId, count, extra);
}

void Game::stashStowItem(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos, uint8_t action)
{
    if (canPerformGameAction())
        gameprotocol::sendStashStow(*m_protocolGame, position, itemId, count, stackPos, action);
}

void Game::refreshContainer(const ContainerPtr& container)
{
    if (canPerformGameAction() && container)
        gameprotocol::sendRefreshContainer(*m_protocolGame, container->getId());
}

void Game::openParent(const ContainerPtr& container)
{
    if (canPerformGameAction() && container)
        gameprotocol::sendUpContainer(*m_protocolGame, container->getId());
}

void Game::close(const ContainerPtr& container)
{
    if (canPerformGameAction() && container)
        gameprotocol::sendCloseContainer(*m_protocolGame, container->getId());
}

// --- writable texts, dialogs, outfit and quests ----------------------------------

void Game::editText(uint32_t windowId, std::string_view text)
{
    if (canPerformGameAction())
        gameprotocol::sendEditText(*m_protocolGame, windowId, text);
}

void Game::editList(uint32_t windowId, uint8_t listId, std::string_view text)
{
    if (canPerformGameAction())
        gameprotocol::sendEditList(*m_protocolGame, windowId, listId, text);
}

void Game::answerModalDialog(uint32_t dialogId, uint8_t buttonId, uint8_t choiceId)
{
    if (canPerformGameAction())
        gameprotocol::sendAnswerModalDialog(*m_protocolGame, dialogId, buttonId, choiceId);
}

void Game::requestOutfit()
{
    if (canPerformGameAction())
        gameprotocol::sendRequestOutfit(*m_protocolGame);
}

void Game::changeOutfit(const Outfit& outfit)
{
    if (canPerformGameAction())
        gameprotocol::sendChangeOutfit(*m_protocolGame, outfit);
}

void Game::mount(bool mounted)
{
    if (canPerformGameAction())
        gameprotocol::sendMountStatus(*m_protocolGame, mounted);
}

void Game::requestQuestLog()
{
    if (canPerformGameAction())
        gameprotocol::sendRequestQuestLog(*m_protocolGame);
}

void Game::requestQuestLine(uint16_t questId)
{
    if (canPerformGameAction())
        gameprotocol::sendRequestQuestLine(*m_protocolGame, questId);
}

void Game::sendRequestTrackerQuestLog(const std::vector<uint16_t>& missionIds, bool first, bool second, uint8_t third)
{
    if (canPerformGameAction())
        gameprotocol::sendRequestTrackerQuestLog(*m_protocolGame, widened(missionIds), first, second, third);
}

// --- rule violations and reports -------------------------------------------------

void Game::openRuleViolation(std::string_view name)
{
    if (canPerformGameAction())
        gameprotocol::sendOpenRuleViolation(*m_protocolGame, name);
}

void Game::closeRuleViolation(std::string_view name)
{
    if (canPerformGameAction())
        gameprotocol::sendCloseRuleViolation(*m_protocolGame, name);
}

void Game::cancelRuleViolation()
{
    if (canPerformGameAction())
        gameprotocol::sendCancelRuleViolation(*m_protocolGame);
}

void Game::reportRuleViolation(std::string_view target, uint8_t reason, uint8_t action, std::string_view comment,
                               std::string_view statement, uint16_t statementId, bool ipBanishment)
{
    if (canPerformGameAction())
        gameprotocol::sendRuleViolation(*m_protocolGame, target, reason, action, comment, statement, statementId,
                                        ipBanishment);
}

void Game::reportBug(std::string_view text)
{
    if (canPerformGameAction())
        gameprotocol::sendBugReport(*m_protocolGame, text);
}

// --- store -----------------------------------------------------------------------

void Game::openStore(uint8_t serviceType, std::string_view category)
{
    if (canPerformGameAction())
        gameprotocol::sendOpenStore(*m_protocolGame, serviceType, category);
}

void Game::sendRequestStoreHome()
{
    if (canPerformGameAction())
        gameprotocol::sendRequestStoreHome(*m_protocolGame);
}

void Game::sendRequestStorePremiumBoost()
{
    if (canPerformGameAction())
        gameprotocol::sendRequestStorePremiumBoost(*m_protocolGame);
}

void Game::sendRequestUsefulThings(uint8_t offerId)
{
    if (canPerformGameAction())
        gameprotocol::sendRequestUsefulThings(*m_protocolGame, offerId);
}

void Game::sendRequestStoreOfferById(uint32_t offerId, uint8_t sortOrder, uint8_t serviceType)
{
    if (canPerformGameAction())
        gameprotocol::sendRequestStoreOfferById(*m_protocolGame, offerId, sortOrder, serviceType);
}

void Game::sendRequestStoreSearch(std::string_view text, uint8_t sortOrder, uint8_t serviceType)
{
    if (canPerformGameAction())
        gameprotocol::sendRequestStoreSearch(*m_protocolGame, text, sortOrder, serviceType);
}

void Game::requestStoreOffers(std::string_view category, std::string_view subCategory, uint8_t sortOrder,
                              uint8_t serviceType)
{
    if (canPerformGameAction())
        gameprotocol::sendRequestStoreOffers(*m_protocolGame, category, subCategory, sortOrder, serviceType);
}

void Game::buyStoreOffer(uint32_t offerId, uint8_t productType, std::string_view name, uint8_t sex,
                         std::string_view location)
{
    if (canPerformGameAction())
        gameprotocol::sendBuyStoreOffer(*m_protocolGame, offerId, productType, name, sex, location);
}

void Game::openTransactionHistory(uint8_t entriesPerPage)
{
    if (canPerformGameAction())
        gameprotocol::sendOpenTransactionHistory(*m_protocolGame, entriesPerPage);
}

void Game::requestTransactionHistory(uint32_t page, uint32_t entriesPerPage)
{
    if (canPerformGameAction())
        gameprotocol::sendRequestTransactionHistory(*m_protocolGame, page, entriesPerPage);
}

void Game::transferCoins(std::string_view recipient, uint32_t amount)
{
    if (canPerformGameAction())
        gameprotocol::sendTransferCoins(*m_protocolGame, recipient, amount);
}

// --- market ----------------------------------------------------------------------

void Game::browseMarket(uint8_t browseType, uint16_t itemId, uint8_t tier)
{
    if (canPerformGameAction())
        gameprotocol::sendMarketBrowse(*m_protocolGame, browseType, itemId, tier);
}

void Game::createMarketOffer(uint8_t type, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                             uint8_t anonymous)
{
    if (canPerformGameAction())
        gameprotocol::sendMarketCreateOffer(*m_protocolGame, type, itemId, tier, amount, price, anonymous);
}

void Game::cancelMarketOffer(uint32_t timestamp, uint16_t counter)
{
    if (canPerformGameAction())
        gameprotocol::sendMarketCancelOffer(*m_protocolGame, timestamp, counter);
}

void Game::acceptMarketOffer(uint32_t timestamp, uint16_t counter, uint16_t amount)
{
    if (canPerformGameAction())
        gameprotocol::sendMarketAcceptOffer(*m_protocolGame, timestamp, counter, amount);
}

void Game::leaveMarket()
{
    if (!canPerformGameAction())
        return;
    gameprotocol::sendMarketLeave(*m_protocolGame);
    g_lua.callGlobalField("g_game", "onMarketLeave");
}

// --- prey, forge, imbuing, blessings and rewards ---------------------------------

void Game::preyRequest()
{
    if (canPerformGameAction())
        gameprotocol::sendPreyRequest(*m_protocolGame);
}

void Game::preyAction(uint8_t slot, uint8_t action, uint16_t value)
{
    if (canPerformGameAction())
        gameprotocol::sendPreyAction(*m_protocolGame, slot, action, value);
}

void Game::openPortableForgeRequest()
{
    if (canPerformGameAction())
        gameprotocol::sendOpenPortableForge(*m_protocolGame);
}

void Game::forgeRequest(Crv::ForgeAction_t action, bool convergence, uint16_t firstItemId, uint8_t tier,
                        uint16_t secondItemId, bool improveChance, bool tierLoss)
{
    if (canPerformGameAction())
        gameprotocol::sendForgeRequest(*m_protocolGame, action, convergence, firstItemId, tier, secondItemId,
                                       improveChance, tierLoss);
}

void Game::sendForgeBrowseHistoryRequest(uint16_t page)
{
    if (canPerformGameAction())
        gameprotocol::sendForgeBrowseHistoryRequest(*m_protocolGame, page);
}

void Game::applyImbuement(uint8_t slot, uint32_t imbuementId, bool protection)
{
    if (canPerformGameAction())
        gameprotocol::sendApplyImbuement(*m_protocolGame, slot, imbuementId, protection);
}

void Game::clearImbuement(uint8_t slot)
{
    if (canPerformGameAction())
        gameprotocol::sendClearImbuement(*m_protocolGame, slot);
}

void Game::closeImbuingWindow()
{
    if (canPerformGameAction())
        gameprotocol::sendCloseImbuingWindow(*m_protocolGame);
}

void Game::imbuementDurations(bool on)
{
    if (canPerformGameAction())
        gameprotocol::sendImbuementDurations(*m_protocolGame, on);
}

void Game::selectImbuementItem(uint16_t itemId, const Position& position, uint8_t stackPos)
{
    if (canPerformGameAction())
        gameprotocol::sendImbuementWindowAction(*m_protocolGame, kImbuementPickItem, itemId, position, stackPos);
}

void Game::selectImbuementScroll()
{
    if (canPerformGameAction())
        gameprotocol::sendImbuementWindowAction(*m_protocolGame, kImbuementPickScroll, 0, kNoPosition, 0);
}

void Game::requestBless()
{
    if (canPerformGameAction())
        gameprotocol::sendRequestBless(*m_protocolGame);
}

void Game::sendOpenRewardWall()
{
    if (canPerformGameAction())
        gameprotocol::sendOpenRewardWall(*m_protocolGame);
}

void Game::requestOpenRewardHistory()
{
    if (canPerformGameAction())
        gameprotocol::sendOpenRewardHistory(*m_protocolGame);
}

void Game::requestGetRewardDaily(uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items)
{
    if (!canPerformGameAction())
        return;
    gameprotocol::sendGetRewardDaily(*m_protocolGame, bonusShrine,
                                     std::map<int64_t, int64_t>(items.begin(), items.end()));
}

// --- catalogues, character information and inspection ----------------------------

void Game::requestBestiary()
{
    if (canPerformGameAction())
        gameprotocol::sendRequestBestiary(*m_protocolGame);
}

void Game::requestBestiaryOverview(std::string_view category, bool byList, const std::vector<uint16_t>& raceIds)
{
    if (canPerformGameAction())
        gameprotocol::sendRequestBestiaryOverview(*m_protocolGame, category, byList, widened(raceIds));
}

void Game::requestBestiarySearch(uint16_t raceId)
{
    if (canPerformGameAction())
        gameprotocol::sendRequestBestiarySearch(*m_protocolGame, raceId);
}

void Game::requestSendBuyCharmRune(uint8_t runeId, uint8_t action, uint16_t raceId)
{
    if (canPerformGameAction())
        gameprotocol::sendBuyCharmRune(*m_protocolGame, runeId, action, raceId);
}

void Game::sendStatusTrackerBestiary(uint16_t raceId, bool on)
{
    if (canPerformGameAction())
        gameprotocol::sendStatusTrackerBestiary(*m_protocolGame, raceId, on);
}

void Game::requestWarlordexInfo()
{
    if (canPerformGameAction())
        gameprotocol::sendRequestWarlordexInfo(*m_protocolGame);
}

void Game::requestBossSlootInfo()
{
    if (canPerformGameAction())
        gameprotocol::sendRequestBossSlootInfo(*m_protocolGame);
}

void Game::requestBossSlotAction(uint8_t slot, uint32_t bossId)
{
    if (canPerformGameAction())
        gameprotocol::sendRequestBossSlotAction(*m_protocolGame, slot, bossId);
}

void Game::requestSendCharacterInfo(uint32_t playerId, Crv::EncyclopediaCharacterInfoType_t type,
                                    uint16_t entriesPerPage, uint16_t page)
{
    if (canPerformGameAction())
        gameprotocol::sendEncyclopediaRequestCharacterInfo(*m_protocolGame, playerId, type, entriesPerPage, page);
}

void Game::inspectionNormalObject(const Position& position)
{
    if (canPerformGameAction())
        gameprotocol::sendInspectionNormalObject(*m_protocolGame, position);
}

void Game::inspectionObject(Crv::InspectObjectTypes type, uint16_t itemId, uint8_t value)
{
    if (canPerformGameAction())
        gameprotocol::sendInspectionObject(*m_protocolGame, type, itemId, value);
}

void Game::requestSendEncyclopediaHouseAuction(Crv::EncyclopediaHouseAuctionType_t type, uint32_t houseId,
                                               uint32_t second, uint64_t amount, std::string_view text)
{
    if (canPerformGameAction())
        gameprotocol::sendEncyclopediaHouseAuction(*m_protocolGame, type, houseId, second, amount, text);
}

void Game::requestHighscore(uint8_t action, uint8_t category, uint32_t vocation, std::string_view world,
                            uint8_t worldType, uint8_t battlEye, uint16_t page, uint8_t entriesPerPage)
{
    if (canPerformGameAction())
        gameprotocol::sendHighscoreInfo(*m_protocolGame, action, category, vocation, world, worldType, battlEye, page,
                                        entriesPerPage);
}

void Game::inspectCharacter(uint32_t creatureId, uint8_t value)
{
    if (canPerformGameAction() && creatureId != 0)
        gameprotocol::sendInspectCharacter(*m_protocolGame, creatureId, value);
}

// --- skill wheel and weapon proficiency ------------------------------------------

void Game::openWheel(uint32_t playerId)
{
    if (canPerformGameAction())
        gameprotocol::sendOpenWheel(*m_protocolGame, playerId);
}

void Game::sendApplyWheelPoints(const std::vector<uint16_t>& points, uint16_t greenGem, uint16_t redGem,
                                uint16_t aquaGem, uint16_t purpleGem)
{
    if (canPerformGameAction())
        gameprotocol::sendApplyWheelPoints(*m_protocolGame, widened(points), greenGem, redGem, aquaGem, purpleGem);
}

void Game::gemAction(uint8_t action, uint16_t param, uint8_t position)
{
    if (canPerformGameAction())
        gameprotocol::sendWheelGemAction(*m_protocolGame, action, param, position);
}

void Game::sendWeaponProficiencyAction(uint8_t action, uint16_t value)
{
    if (canPerformGameAction())
        gameprotocol::sendWeaponProficiencyAction(*m_protocolGame, action, value);
}

void Game::sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& first,
                                      const std::vector<uint8_t>& second)
{
    if (canPerformGameAction())
        gameprotocol::sendWeaponProficiencyApply(*m_protocolGame, itemId, widened(first), widened(second));
}

// --- view range, training, tutorial and teleport ---------------------------------

void Game::changeMapAwareRange(uint8_t xRange, uint8_t yRange)
{
    if (canPerformGameAction())
        gameprotocol::sendChangeMapAwareRange(*m_protocolGame, xRange, yRange);
}

void Game::sendStartOfflineTraining(uint8_t choice)
{
    if (canPerformGameAction())
        gameprotocol::sendStartOfflineTraining(*m_protocolGame, choice);
}

void Game::sendTutorialChangeVocation(uint8_t vocation)
{
    if (canPerformGameAction())
        gameprotocol::sendTutorialChangeVocation(*m_protocolGame, vocation);
}

void Game::sendGmTeleport(const Position& position)
{
    if (canPerformGameAction())
        gameprotocol::sendGmTeleport(*m_protocolGame, position);
}

// --- task board ------------------------------------------------------------------

void Game::taskHuntingShopRequest()
{
    if (canPerformGameAction())
        gameprotocol::sendTaskBoardAction(*m_protocolGame, taskboard::kShopRequest, 0, 0);
}

void Game::taskHuntingShopPurchase(uint8_t index)
{
    if (canPerformGameAction())
        gameprotocol::sendTaskBoardAction(*m_protocolGame, taskboard::kShopPurchase, index, 0);
}

void Game::bountyTalismanUpgrade(uint8_t pathIndex)
{
    if (!canPerformGameAction())
        return;
    if (pathIndex >= taskboard::kTalismanPaths) {
        g_logger.warning("BountyTalismanUpgrade: invalid pathIndex {}", pathIndex);
        return;
    }
    gameprotocol::sendTaskBoardAction(*m_protocolGame, taskboard::kTalismanUpgrade, pathIndex, 0);
}

void Game::weeklyTaskAction(uint8_t type, uint16_t value)
{
    if (!canPerformGameAction())
        return;
    switch (type) {
        case 0:
            gameprotocol::sendTaskBoardAction(*m_protocolGame, 9, toServerDifficulty(value), 0);
            return;
        case 1:
            gameprotocol::sendTaskBoardAction(*m_protocolGame, 8, value, 0);
            return;
        case 2:
            gameprotocol::sendTaskBoardAction(*m_protocolGame, 1, 0, 0);
            return;
        default:
            g_logger.warning("Unknown weekly task action type {}", type);
    }
}

void Game::bountyTaskAction(uint8_t type, uint16_t value)
{
    if (!canPerformGameAction())
        return;
    switch (type) {
        case 0:
            gameprotocol::sendTaskBoardAction(*m_protocolGame, 3, 0, 0);
            return;
        case 1:
            gameprotocol::sendTaskBoardAction(*m_protocolGame, 5, value, 0);
            return;
        case 2:
            gameprotocol::sendTaskBoardAction(*m_protocolGame, 6, 0, 0);
            return;
        case 3:
            gameprotocol::sendTaskBoardAction(*m_protocolGame, 2, toServerDifficulty(value), 0);
            return;
        case 4:
            gameprotocol::sendTaskBoardAction(*m_protocolGame, 0, 0, 0);
            return;
        case 5:
            gameprotocol::sendTaskBoardAction(*m_protocolGame, 4, 0, 0);
            return;
        default:
            g_logger.warning("Unknown bounty task action type {}", type);
    }
}

void Game::bountyPreferredAction(uint8_t type, uint16_t first, uint16_t second)
{
    if (!canPerformGameAction())
        return;
    const bool hasFirst = first != 0;
    const bool hasBoth = hasFirst && second != 0;
    switch (type) {
        case 0:
            gameprotocol::sendTaskBoardAction(*m_protocolGame, 0, 0, 0);
            return;
        case 1:
            if (hasFirst)
                gameprotocol::sendTaskBoardAction(*m_protocolGame, 12, first, 0);
            return;
        case 2:
            if (hasBoth)
                gameprotocol::sendTaskBoardAction(*m_protocolGame, 15, first, second);
            return;
        case 3:
            if (hasBoth)
                gameprotocol::sendTaskBoardAction(*m_protocolGame, 16, first, second);
            return;
        case 4:
            if (hasFirst)
                gameprotocol::sendTaskBoardAction(*m_protocolGame, 13, first, 0);
            return;
        case 5:
            if (hasFirst)
                gameprotocol::sendTaskBoardAction(*m_protocolGame, 14, first, 0);
            return;
        default:
            g_logger.warning("Unknown bounty preferred action type {}", type);
    }
}

void Game::vaelsignFightAction(uint16_t id)
{
    if (canPerformGameAction() && id != 0)
        gameprotocol::sendVaelSignsAction(*m_protocolGame, id);
}

// --- locating-spell options ------------------------------------------------------

void Game::sendSondralOptions(bool f1, bool f2, bool f3, bool f4, bool f5, bool f6, const std::vector<std::string>& l1,
                              const std::vector<std::string>& l2, const std::vector<std::string>& l3,
                              const std::vector<std::string>& l4)
{
    if (canPerformGameAction() && m_canSondralOptions)
        gameprotocol::sendSondralRestrictions(*m_protocolGame, f1, f2, f3, f4, f5, f6, l1, l2, l3, l4);
}
