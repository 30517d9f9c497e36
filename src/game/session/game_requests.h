#pragma once

// The session's one-call requests, free functions of the session for the
// scripts' g_game table and the session's own callers. Each acts only while
// the session can act and hands its values, in the same order, to one client
// message; the builder refuses a value wider than its field (and logs).
// Those noted below add a rule of their own.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "game/map/position.h"
#include "game/protocol/session/request_kinds.h"

class Container;
class Game;
class Outfit;
using ContainerPtr = std::shared_ptr<Container>;

namespace gamerequests {

void requestChannels(Game& game);
void joinChannel(Game& game, uint16_t channelId);
void leaveChannel(Game& game, uint16_t channelId);
void openPrivateChannel(Game& game, std::string_view name);
void openOwnChannel(Game& game);
void inviteToOwnChannel(Game& game, std::string_view name);
void excludeFromOwnChannel(Game& game, std::string_view name);
void closeNpcChannel(Game& game);
void partyInvite(Game& game, uint32_t creatureId);
void partyJoin(Game& game, uint32_t creatureId);
void partyRevokeInvitation(Game& game, uint32_t creatureId);
void partyPassLeadership(Game& game, uint32_t creatureId);
void partyLeave(Game& game);
void partyShareExperience(Game& game, bool active);
void sendPartyAnalyzerAction(Game& game, uint8_t action, const std::vector<std::tuple<uint16_t, uint64_t>>& entries);
// Actions 0, 1 and 2 of the party analyser, each with no entries.
void sendPartyAnalyzerReset(Game& game);
void sendPartyAnalyzerPriceType(Game& game);
void sendPartyAnalyzerPriceValue(Game& game);
void closeNpcTrade(Game& game);
void inspectTrade(Game& game, bool counterOffer, uint8_t index);
void acceptTrade(Game& game);
void rejectTrade(Game& game);
void seekInContainer(Game& game, uint8_t containerId, uint16_t index);
void browseField(Game& game, const Position& position);
void openContainerQuickLoot(Game& game, uint8_t action, uint8_t category, const Position& position, uint16_t itemId,
                            uint8_t stackPos, bool flag);
void requestQuickLootBlackWhiteList(Game& game, uint8_t filter, uint16_t count, const std::vector<uint16_t>& items);
void stashWithdraw(Game& game, uint16_t itemId, uint32_t count, uint8_t extra);
void stashStowItem(Game& game, const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos,
                   uint8_t action);
// The container shortcuts send the container's id; a null container
// sends nothing. The server's answers change the open containers.
void refreshContainer(Game& game, const ContainerPtr& container);
void openParent(Game& game, const ContainerPtr& container);
void close(Game& game, const ContainerPtr& container);
void editText(Game& game, uint32_t windowId, std::string_view text);
void editList(Game& game, uint32_t windowId, uint8_t listId, std::string_view text);
void answerModalDialog(Game& game, uint32_t dialogId, uint8_t buttonId, uint8_t choiceId);
void requestOutfit(Game& game);
void changeOutfit(Game& game, const Outfit& outfit);
void mount(Game& game, bool mounted);
void requestQuestLog(Game& game);
void requestQuestLine(Game& game, uint16_t questId);
void sendRequestTrackerQuestLog(Game& game, const std::vector<uint16_t>& missionIds, bool first, bool second,
                                uint8_t third);
void openRuleViolation(Game& game, std::string_view name);
void closeRuleViolation(Game& game, std::string_view name);
void cancelRuleViolation(Game& game);
void reportRuleViolation(Game& game, std::string_view target, uint8_t reason, uint8_t action, std::string_view comment,
                         std::string_view statement, uint16_t statementId, bool ipBanishment);
void reportBug(Game& game, std::string_view text);
void openStore(Game& game, uint8_t serviceType, std::string_view category);
void sendRequestStoreHome(Game& game);
void sendRequestStorePremiumBoost(Game& game);
void sendRequestUsefulThings(Game& game, uint8_t offerId);
void sendRequestStoreOfferById(Game& game, uint32_t offerId, uint8_t sortOrder, uint8_t serviceType);
void sendRequestStoreSearch(Game& game, std::string_view text, uint8_t sortOrder, uint8_t serviceType);
void requestStoreOffers(Game& game, std::string_view category, std::string_view subCategory, uint8_t sortOrder,
                        uint8_t serviceType);
void buyStoreOffer(Game& game, uint32_t offerId, uint8_t productType, std::string_view name, uint8_t sex,
                   std::string_view location);
void openTransactionHistory(Game& game, uint8_t entriesPerPage);
void requestTransactionHistory(Game& game, uint32_t page, uint32_t entriesPerPage);
void transferCoins(Game& game, std::string_view recipient, uint32_t amount);
void browseMarket(Game& game, uint8_t browseType, uint16_t itemId, uint8_t tier);
void createMarketOffer(Game& game, uint8_t type, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                       uint8_t anonymous);
void cancelMarketOffer(Game& game, uint32_t timestamp, uint16_t counter);
void acceptMarketOffer(Game& game, uint32_t timestamp, uint16_t counter, uint16_t amount);
// Sends the leave, then raises "onMarketLeave".
void leaveMarket(Game& game);
void preyRequest(Game& game);
void preyAction(Game& game, uint8_t slot, uint8_t action, uint16_t value);
void openPortableForgeRequest(Game& game);
void forgeRequest(Game& game, Crv::ForgeAction_t action, bool convergence, uint16_t firstItemId, uint8_t tier,
                  uint16_t secondItemId, bool improveChance, bool tierLoss);
void sendForgeBrowseHistoryRequest(Game& game, uint16_t page);
void applyImbuement(Game& game, uint8_t slot, uint32_t imbuementId, bool protection);
void clearImbuement(Game& game, uint8_t slot);
void closeImbuingWindow(Game& game);
void imbuementDurations(Game& game, bool on);
// The imbuing window's item pick (action 1) and scroll pick (action 2,
// which carries nothing further).
void selectImbuementItem(Game& game, uint16_t itemId, const Position& position, uint8_t stackPos);
void selectImbuementScroll(Game& game);
void requestBless(Game& game);
void sendOpenRewardWall(Game& game);
void requestOpenRewardHistory(Game& game);
void requestGetRewardDaily(Game& game, uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items);
void requestBestiary(Game& game);
void requestBestiaryOverview(Game& game, std::string_view category, bool byList, const std::vector<uint16_t>& raceIds);
void requestBestiarySearch(Game& game, uint16_t raceId);
void requestSendBuyCharmRune(Game& game, uint8_t runeId, uint8_t action, uint16_t raceId);
void sendStatusTrackerBestiary(Game& game, uint16_t raceId, bool on);
void requestWarlordexInfo(Game& game);
void requestBossSlootInfo(Game& game);
void requestBossSlotAction(Game& game, uint8_t slot, uint32_t bossId);
void openWheel(Game& game, uint32_t playerId);
void sendApplyWheelPoints(Game& game, const std::vector<uint16_t>& points, uint16_t greenGem, uint16_t redGem,
                          uint16_t aquaGem, uint16_t purpleGem);
void gemAction(Game& game, uint8_t action, uint16_t param, uint8_t position);
void sendWeaponProficiencyAction(Game& game, uint8_t action, uint16_t value);
void sendWeaponProficiencyApply(Game& game, uint16_t itemId, const std::vector<uint8_t>& first,
                                const std::vector<uint8_t>& second);
void requestSendCharacterInfo(Game& game, uint32_t playerId, Crv::EncyclopediaCharacterInfoType_t type,
                              uint16_t entriesPerPage, uint16_t page);
void inspectionNormalObject(Game& game, const Position& position);
void inspectionObject(Game& game, Crv::InspectObjectTypes type, uint16_t itemId, uint8_t value);
void requestSendEncyclopediaHouseAuction(Game& game, Crv::EncyclopediaHouseAuctionType_t type, uint32_t houseId,
                                         uint32_t second, uint64_t amount, std::string_view text);
void requestHighscore(Game& game, uint8_t action, uint8_t category, uint32_t vocation, std::string_view world,
                      uint8_t worldType, uint8_t battlEye, uint16_t page, uint8_t entriesPerPage);
void changeMapAwareRange(Game& game, uint8_t xRange, uint8_t yRange);
void sendStartOfflineTraining(Game& game, uint8_t choice);
void sendTutorialChangeVocation(Game& game, uint8_t vocation);
void sendGmTeleport(Game& game, const Position& position);
// The task board. The difficulty a window shows (1 to 3, 4 and above
// the hardest) goes to the server one lower; 0 logs and goes as 1.
// Unknown action types log a warning and send nothing.
void taskHuntingShopRequest(Game& game);
void taskHuntingShopPurchase(Game& game, uint8_t index);
// Paths 0 to 3; a higher one logs and sends nothing.
void bountyTalismanUpgrade(Game& game, uint8_t pathIndex);
void weeklyTaskAction(Game& game, uint8_t type, uint16_t value);
void bountyTaskAction(Game& game, uint8_t type, uint16_t value);
// Types 1 to 5 need their values other than 0 (else nothing, silently).
void bountyPreferredAction(Game& game, uint8_t type, uint16_t first, uint16_t second);
// Id 0 sends nothing.
void vaelsignFightAction(Game& game, uint16_t id);
// Id 0 sends nothing.
void inspectCharacter(Game& game, uint32_t creatureId, uint8_t value);
// Only while the login allowed the locating-spell options.
void sendSondralOptions(Game& game, bool f1, bool f2, bool f3, bool f4, bool f5, bool f6,
                        const std::vector<std::string>& l1, const std::vector<std::string>& l2,
                        const std::vector<std::string>& l3, const std::vector<std::string>& l4);

} // namespace gamerequests
