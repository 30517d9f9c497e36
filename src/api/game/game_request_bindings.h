#pragma once

// The one-call requests of g_game, in the runs the table places them:
// each function binds one run, and game_session_bindings.cpp calls them at
// their places in the table's order.

#include <string>

class Game;

namespace api {

// openParent, close, refreshContainer.
void bindGameContainerShortcuts(const std::string& table, Game* game);
// openPrivateChannel to excludeFromOwnChannel.
void bindGameChannels(const std::string& table, Game* game);
// partyInvite to sendPartyAnalyzerPriceValue.
void bindGameParty(const std::string& table, Game* game);
// requestOutfit, changeOutfit.
void bindGameOutfit(const std::string& table, Game* game);
// inspectTrade, acceptTrade, rejectTrade (end the player trade run).
void bindGamePlayerTradeAnswers(const std::string& table, Game* game);
// openRuleViolation to reportRuleViolation (debugReport follows).
void bindGameReports(const std::string& table, Game* game);
// editText, editList, requestQuestLog, requestQuestLine.
void bindGameTextsAndQuests(const std::string& table, Game* game);
// changeMapAwareRange (after setPingDelay).
void bindGameAwareRange(const std::string& table, Game* game);
// answerModalDialog to selectImbuementScroll: dialogs, store, market,
// hunting bonuses and tasks, forge and imbuing.
void bindGameWindowRequests(const std::string& table, Game* game);
// stashWithdraw to requestBless.
void bindGameStashAndBlessings(const std::string& table, Game* game);
// requestQuickLootBlackWhiteList, openContainerQuickLoot.
void bindGameLootLists(const std::string& table, Game* game);
// sendGmTeleport to sendEncyclopediaHouseAuction.
void bindGameInspectionAndCatalogues(const std::string& table, Game* game);
// sendOpenRewardWall to sendTutorialChangeVocation.
void bindGameRewardsWheelAndTraining(const std::string& table, Game* game);

} // namespace api
