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
#include "game/session/game_requests.h"
#include "game/session/game_value_casts.h"
#include "game/world/outfit.h"

namespace api {

namespace {

// The numbers of the requests, refused with their names and ranges.
constexpr auto byteArg = namedUintArgument<uint8_t>;
// The alias a call picks sets both the width of the result and the range it accepts, while the
// caller supplies the name used in the error. A channel id of 65535 passes wordArg and 65536 is
// refused, although u32Arg would accept both.
constexpr auto wordArg = namedUintArgument<uint16_t>;
// A double holds every whole number up to 2 to the 53rd power exactly, so the whole 32-bit range,
// up to 4294967295, reaches this check without rounding. That does not hold for every 64-bit
// value.
constexpr auto u32Arg = namedUintArgument<uint32_t>;

} // namespace

// bindGame calls this right after bindGameThings, whose last name is open, so the container names
// stay together in the table. The gamerequests functions are free functions that work on a Game,
// which is why the game pointer is handed over with each address.
void bindGameContainerShortcuts(const std::string& table, Game* game)
{
    bindSingleton(table, "openParent", &gamerequests::openParent, game);
    bindSingleton(table, "close", &gamerequests::close, game);
    bindSingleton(table, "refreshContainer", &gamerequests::refreshContainer, game);
}

void bindGameChannels(const std::string& table, Game* game)
{
    // A function bound directly like this has its script arguments converted to its own parameter
    // types by the binding layer. The named range checks of this file run only inside the lambdas,
    // so a request that needs one has to be bound through a lambda.
    bindSingleton(table, "openPrivateChannel", &gamerequests::openPrivateChannel, game);
    bindSingleton(table, "requestChannels", &gamerequests::requestChannels, game);
    // The id is taken as a double so that wordArg sees the number the script passed. With a
    // uint16_t parameter the conversion would already be over when the body ran, and a 65537
    // wrapped to 1 could no longer be told from a real 1.
    bindStatic(table, "joinChannel",
               [game](double channelId) { gamerequests::joinChannel(*game, wordArg(channelId, "Channel id")); });
    bindStatic(table, "leaveChannel",
               [game](double channelId) { gamerequests::leaveChannel(*game, wordArg(channelId, "Channel id")); });
    bindSingleton(table, "closeNpcChannel", &gamerequests::closeNpcChannel, game);
    bindSingleton(table, "openOwnChannel", &gamerequests::openOwnChannel, game);
    bindSingleton(table, "inviteToOwnChannel", &gamerequests::inviteToOwnChannel, game);
    bindSingleton(table, "excludeFromOwnChannel", &gamerequests::excludeFromOwnChannel, game);
}

// The requests that name a creature all check its id as 32 bits under the same label, so a refused
// number reads the same whichever of them was called. The rest are bound directly and get no check
// here.
void bindGameParty(const std::string& table, Game* game)
{
    // The lambda copies the pointer, not the Game, so the object must live for as long as scripts
    // can call the table. bindGame passes the address of g_game, and it is that object's lifetime
    // that counts for every lambda here.
    bindStatic(table, "partyInvite",
               [game](double id) { gamerequests::partyInvite(*game, u32Arg(id, "Creature id")); });
    bindStatic(table, "partyJoin", [game](double id) { gamerequests::partyJoin(*game, u32Arg(id, "Creature id")); });
    bindStatic(table, "partyRevokeInvitation",
               [game](double id) { gamerequests::partyRevokeInvitation(*game, u32Arg(id, "Creature id")); });
    bindStatic(table, "partyPassLeadership",
               [game](double id) { gamerequests::partyPassLeadership(*game, u32Arg(id, "Creature id")); });
    bindSingleton(table, "partyLeave", &gamerequests::partyLeave, game);
    bindSingleton(table, "partyShareExperience", &gamerequests::partyShareExperience, game);
    bindSingleton(table, "sendPartyAnalyzerReset", &gamerequests::sendPartyAnalyzerReset, game);
    bindSingleton(table, "sendPartyAnalyzerPriceType", &gamerequests::sendPartyAnalyzerPriceType, game);
    bindSingleton(table, "sendPartyAnalyzerPriceValue", &gamerequests::sendPartyAnalyzerPriceValue, game);
}

void bindGameOutfit(const std::string& table, Game* game)
{
    bindSingleton(table, "requestOutfit", &gamerequests::requestOutfit, game);
    bindSingleton(table, "changeOutfit", &gamerequests::changeOutfit, game);
}

// This run is called from the end of bindGameTrade and not from bindGame itself, which puts its
// names directly after requestTrade.
void bindGamePlayerTradeAnswers(const std::string& table, Game* game)
{
    // Only the index is narrowed; counterOffer is already a bool. The check bounds the index to
    // one byte, so 255 passes and 256 is refused, but whether the trade has an item at that index
    // is not decided here.
    bindStatic(table, "inspectTrade", [game](bool counterOffer, double index) {
        gamerequests::inspectTrade(*game, counterOffer, byteArg(index, "Trade index"));
    });
    bindSingleton(table, "acceptTrade", &gamerequests::acceptTrade, game);
    bindSingleton(table, "rejectTrade", &gamerequests::rejectTrade, game);
}

void bindGameReports(const std::string& table, Game* game)
{
    bindSingleton(table, "openRuleViolation", &gamerequests::openRuleViolation, game);
    bindSingleton(table, "closeRuleViolation", &gamerequests::closeRuleViolation, game);
    bindSingleton(table, "cancelRuleViolation", &gamerequests::cancelRuleViolation, game);
    bindSingleton(table, "reportBug", &gamerequests::reportBug, game);
    // The seven script arguments go on in the order they come in, after the game. Several
    // neighbours share a type, so swapping two of them, such as comment and statement, would still
    // compile and would pass the checks.
    bindStatic(table, "reportRuleViolation",
               [game](const std::string& target, double reason, double action, const std::string& comment,
                      const std::string& statement, double statementId, bool ipBanishment) {
                   // Every check is an argument of the request, so all of them finish before the
                   // request is entered, and one refused number means that it is not called at
                   // all. C++ leaves the order of evaluating arguments open, so with two bad
                   // numbers it is not fixed which one the script hears about.
                   gamerequests::reportRuleViolation(*game, target, byteArg(reason, "Reason"),
                                                     byteArg(action, "Action"), comment, statement,
                                                     wordArg(statementId, "Statement id"), ipBanishment);
               });
}

void bindGameTextsAndQuests(const std::string& table, Game* game)
{
    // Only the window id is checked. The text goes on as it is, an empty one included, and its
    // length is not limited at this point.
    bindStatic(table, "editText", [game](double windowId, const std::string& text) {
        gamerequests::editText(*game, u32Arg(windowId, "Window id"), text);
    });
    // The two ids have different widths: the window id may reach 4294967295, the list id only 255.
    // A call with window 300 and list 2 passes, while the same numbers swapped are refused under
    // the name List id.
    bindStatic(table, "editList", [game](double windowId, double listId, const std::string& text) {
        gamerequests::editList(*game, u32Arg(windowId, "Window id"), byteArg(listId, "List id"), text);
    });
    bindSingleton(table, "requestQuestLog", &gamerequests::requestQuestLog, game);
    bindStatic(table, "requestQuestLine",
               [game](double questId) { gamerequests::requestQuestLine(*game, wordArg(questId, "Quest id")); });
}

void bindGameAwareRange(const std::string& table, Game* game)
{
    // Both axes are checked under one label, so the error gives the refused number but not which
    // axis it was meant for. Anything from 0 to 255 passes, and zero is not treated specially.
    bindStatic(table, "changeMapAwareRange", [game](double xRange, double yRange) {
        gamerequests::changeMapAwareRange(*game, byteArg(xRange, "Aware range"), byteArg(yRange, "Aware range"));
    });
}

// The blocks follow the order of the names in the table, so a new request belongs where the table
// needs its name and not merely beside a similar one. bindGame runs this after the version and
// feature names and before isUsingProtobuf.
void bindGameWindowRequests(const std::string& table, Game* game)
{
    // Dialogs and browsing.
    bindStatic(table, "answerModalDialog", [game](double dialogId, double button, double choice) {
        gamerequests::answerModalDialog(*game, u32Arg(dialogId, "Dialog id"), byteArg(button, "Button id"),
                                        byteArg(choice, "Choice id"));
    });
    bindSingleton(table, "browseField", &gamerequests::browseField, game);
    // The container id is a byte but the index is a word, so seeking to index 300 is accepted
    // while a container id of 300 is refused.
    bindStatic(table, "seekInContainer", [game](double containerId, double index) {
        gamerequests::seekInContainer(*game, byteArg(containerId, "Container id"), wordArg(index, "Index"));
    });
    // The store.
    bindStatic(
        table, "buyStoreOffer",
        [game](double offerId, double productType, const std::string& name, double sex, const std::string& location) {
            // The sex argument is checked under the plain label Value, so an error that speaks of
            // a Value in this call is about the fourth argument. The name and location strings
            // pass through without a check.
            gamerequests::buyStoreOffer(*game, u32Arg(offerId, "Offer id"), byteArg(productType, "Product type"), name,
                                        byteArg(sex, "Value"), location);
        });
    // Sort order and service type follow the search text here, as they follow the offer id in
    // sendRequestStoreOfferById and the two categories in requestStoreOffers. Only openStore puts
    // the service type first, so argument lists cannot be copied between them blindly.
    bindStatic(table, "sendRequestStoreSearch", [game](const std::string& text, double sortOrder, double serviceType) {
        gamerequests::sendRequestStoreSearch(*game, text, byteArg(sortOrder, "Sort order"),
                                             byteArg(serviceType, "Service type"));
    });
    bindStatic(table, "sendRequestStoreOfferById", [game](double offerId, double sortOrder, double serviceType) {
        gamerequests::sendRequestStoreOfferById(*game, u32Arg(offerId, "Offer id"), byteArg(sortOrder, "Sort order"),
                                                byteArg(serviceType, "Service type"));
    });
    bindSingleton(table, "sendRequestStorePremiumBoost", &gamerequests::sendRequestStorePremiumBoost, game);
    // The offer id is one byte wide here but 32 bits wide in buyStoreOffer and
    // sendRequestStoreOfferById. An id of 300 passes those two and is refused by this one, so
    // equal labels do not mean equal ranges.
    bindStatic(table, "sendRequestUsefulThings",
               [game](double offerId) { gamerequests::sendRequestUsefulThings(*game, byteArg(offerId, "Offer id")); });
    bindSingleton(table, "sendRequestStoreHome", &gamerequests::sendRequestStoreHome, game);
    bindStatic(table, "requestTransactionHistory", [game](double page, double entriesPerPage) {
        gamerequests::requestTransactionHistory(*game, u32Arg(page, "Page"),
                                                u32Arg(entriesPerPage, "Entries per page"));
    });
    bindStatic(
        table, "requestStoreOffers",
        [game](const std::string& category, const std::string& subCategory, double sortOrder, double serviceType) {
            gamerequests::requestStoreOffers(*game, category, subCategory, byteArg(sortOrder, "Sort order"),
                                             byteArg(serviceType, "Service type"));
        });
    bindStatic(table, "openStore", [game](double serviceType, const std::string& category) {
        gamerequests::openStore(*game, byteArg(serviceType, "Service type"), category);
    });
    // The check only settles whether the amount fits in 32 bits. Zero passes, and so does an empty
    // recipient, because the lambda looks at nothing else.
    bindStatic(table, "transferCoins", [game](const std::string& recipient, double amount) {
        gamerequests::transferCoins(*game, recipient, u32Arg(amount, "Amount"));
    });
    // Entries per page is a byte here, whereas requestTransactionHistory takes it as 32 bits. A
    // page size of 300 works there and is a script error here.
    bindStatic(table, "openTransactionHistory", [game](double entriesPerPage) {
        gamerequests::openTransactionHistory(*game, byteArg(entriesPerPage, "Entries per page"));
    });
    // The market.
    bindSingleton(table, "leaveMarket", &gamerequests::leaveMarket, game);
    // Item ids are words and tiers are bytes in all the requests of this file that take them, so a
    // value accepted when browsing is also accepted by createMarketOffer.
    bindStatic(table, "browseMarket", [game](double browseType, double itemId, double tier) {
        gamerequests::browseMarket(*game, byteArg(browseType, "Browse type"), wordArg(itemId, "Item id"),
                                   byteArg(tier, "Tier"));
    });
    // The price is taken as uint64_t and not as a double, so none of the aliases touches it and it
    // goes on at full width. The anonymous argument is a number and not a bool: every value from 0
    // to 255 passes and is handed on unchanged.
    bindStatic(table, "createMarketOffer",
               [game](double type, double itemId, double tier, double amount, uint64_t price, double anonymous) {
                   gamerequests::createMarketOffer(*game, byteArg(type, "Offer type"), wordArg(itemId, "Item id"),
                                                   byteArg(tier, "Tier"), wordArg(amount, "Amount"), price,
                                                   byteArg(anonymous, "Anonymous"));
               });
    // Timestamp and counter travel as a pair, with the same widths here and in acceptMarketOffer.
    // Widening one of them in only one of the two calls would let a script accept an offer that it
    // could not cancel, or the reverse.
    bindStatic(table, "cancelMarketOffer", [game](double timestamp, double counter) {
        gamerequests::cancelMarketOffer(*game, u32Arg(timestamp, "Timestamp"), wordArg(counter, "Counter"));
    });
    bindStatic(table, "acceptMarketOffer", [game](double timestamp, double counter, double amount) {
        gamerequests::acceptMarketOffer(*game, u32Arg(timestamp, "Timestamp"), wordArg(counter, "Counter"),
                                        wordArg(amount, "Amount"));
    });
    // Hunting bonuses and tasks.
    bindStatic(table, "preyAction", [game](double slot, double action, double value) {
        gamerequests::preyAction(*game, byteArg(slot, "Slot"), byteArg(action, "Action"), wordArg(value, "Value"));
    });
    bindSingleton(table, "preyRequest", &gamerequests::preyRequest, game);
    // This and weeklyTaskAction take the same pair, a byte that selects the action and a word as
    // its value, with the same labels. The error text alone therefore does not tell which of the
    // two was called.
    bindStatic(table, "bountyTaskAction", [game](double type, double value) {
        gamerequests::bountyTaskAction(*game, byteArg(type, "Action type"), wordArg(value, "Value"));
    });
    bindStatic(table, "weeklyTaskAction", [game](double type, double value) {
        gamerequests::weeklyTaskAction(*game, byteArg(type, "Action type"), wordArg(value, "Value"));
    });
    bindSingleton(table, "taskHuntingShopRequest", &gamerequests::taskHuntingShopRequest, game);
    bindStatic(table, "taskHuntingShopPurchase",
               [game](double index) { gamerequests::taskHuntingShopPurchase(*game, byteArg(index, "Index")); });
    bindStatic(table, "bountyTalismanUpgrade", [game](double pathIndex) {
        gamerequests::bountyTalismanUpgrade(*game, byteArg(pathIndex, "Path index"));
    });
    bindStatic(table, "bountyPreferredAction", [game](double type, double first, double second) {
        gamerequests::bountyPreferredAction(*game, byteArg(type, "Action type"), wordArg(first, "Value"),
                                            wordArg(second, "Value"));
    });
    bindStatic(table, "vaelsignFightAction",
               [game](double id) { gamerequests::vaelsignFightAction(*game, wordArg(id, "Id")); });
    // Forge and imbuing.
    bindSingleton(table, "openPortableForgeRequest", &gamerequests::openPortableForgeRequest, game);
    bindStatic(table, "forgeRequest",
               [game](double action, bool convergence, double firstItemId, double tier, double secondItemId,
                      bool improveChance, bool tierLoss) {
                   // The byte check runs before the conversion to ForgeAction_t, so 256 is refused
                   // and cannot turn into action 0. No test follows that the byte names a known
                   // action. Both item ids share one label, so an error does not say whether the
                   // first or the second was refused.
                   gamerequests::forgeRequest(*game, Crv::ForgeAction_t(byteArg(action, "Forge action")), convergence,
                                              wordArg(firstItemId, "Item id"), byteArg(tier, "Tier"),
                                              wordArg(secondItemId, "Item id"), improveChance, tierLoss);
               });
    bindStatic(table, "sendForgeBrowseHistoryRequest",
               [game](double page) { gamerequests::sendForgeBrowseHistoryRequest(*game, wordArg(page, "Page")); });
    // The slot has the same one-byte range here and in clearImbuement, so a slot that can be named
    // for applying can be named for clearing too. The imbuement id is the only 32-bit value of the
    // two calls.
    bindStatic(table, "applyImbuement", [game](double slot, double imbuementId, bool protection) {
        gamerequests::applyImbuement(*game, byteArg(slot, "Slot"), u32Arg(imbuementId, "Imbuement id"), protection);
    });
    bindStatic(table, "clearImbuement",
               [game](double slot) { gamerequests::clearImbuement(*game, byteArg(slot, "Slot")); });
    bindSingleton(table, "closeImbuingWindow", &gamerequests::closeImbuingWindow, game);
    // The id, the position and the stack position go to the request together. The position arrives
    // already converted by the binding layer, so only the two numbers are checked here.
    bindStatic(table, "selectImbuementItem", [game](double itemId, const Position& position, double stackPos) {
        gamerequests::selectImbuementItem(*game, wordArg(itemId, "Item id"), position,
                                          byteArg(stackPos, "Stack position"));
    });
    bindSingleton(table, "selectImbuementScroll", &gamerequests::selectImbuementScroll, game);
}

void bindGameStashAndBlessings(const std::string& table, Game* game)
{
    // Counts are 32 bits wide in both stash requests, wider than the amounts of the market. A
    // count of 70000 passes here, while createMarketOffer refuses an amount of 70000.
    bindStatic(table, "stashWithdraw", [game](double itemId, double count, double extra) {
        gamerequests::stashWithdraw(*game, wordArg(itemId, "Item id"), u32Arg(count, "Count"), byteArg(extra, "Value"));
    });
    bindStatic(table, "stashStowItem",
               [game](const Position& position, double itemId, double count, double stackPos, double action) {
                   gamerequests::stashStowItem(*game, position, wordArg(itemId, "Item id"), u32Arg(count, "Count"),
                                               byteArg(stackPos, "Stack position"), byteArg(action, "Action"));
               });
    // The vocation is the one 32-bit value among these numbers, so even 4294967295 is accepted for
    // it. The battlEye argument is checked under the label Value, and the page is a word while the
    // entries per page must fit a byte.
    bindStatic(table, "requestHighscore",
               [game](double action, double category, double vocation, const std::string& world, double worldType,
                      double battlEye, double page, double entriesPerPage) {
                   gamerequests::requestHighscore(*game, byteArg(action, "Action"), byteArg(category, "Category"),
                                                  u32Arg(vocation, "Vocation"), world, byteArg(worldType, "World type"),
                                                  byteArg(battlEye, "Value"), wordArg(page, "Page"),
                                                  byteArg(entriesPerPage, "Entries per page"));
               });
    bindSingleton(table, "imbuementDurations", &gamerequests::imbuementDurations, game);
    bindSingleton(table, "requestBless", &gamerequests::requestBless, game);
}

void bindGameLootLists(const std::string& table, Game* game)
{
    bindStatic(
        table, "requestQuickLootBlackWhiteList", [game](double filter, double count, const std::vector<double>& items) {
            // The count is an argument of its own: it is neither derived from the size of the list
            // nor compared with it here. One bad element refuses the whole call, so a list of 100
            // and 70000 sends nothing, not even the 100.
            gamerequests::requestQuickLootBlackWhiteList(*game, byteArg(filter, "Filter"), wordArg(count, "Count"),
                                                         uintListArgument<uint16_t>(items, "Item id"));
        });
    bindStatic(
        table, "openContainerQuickLoot",
        [game](double action, double category, const Position& position, double itemId, double stackPos, bool flag) {
            gamerequests::openContainerQuickLoot(*game, byteArg(action, "Action"), byteArg(category, "Category"),
                                                 position, wordArg(itemId, "Item id"),
                                                 byteArg(stackPos, "Stack position"), flag);
        });
}

void bindGameInspectionAndCatalogues(const std::string& table, Game* game)
{
    bindSingleton(table, "sendGmTeleport", &gamerequests::sendGmTeleport, game);
    bindSingleton(table, "inspectionNormalObject", &gamerequests::inspectionNormalObject, game);
    // As with the forge action, the number is checked as a byte first and converted to its type
    // second. The order matters, because after the conversion the number the script passed could
    // no longer be compared with the range.
    bindStatic(table, "inspectionObject", [game](double type, double itemId, double value) {
        gamerequests::inspectionObject(*game, Crv::InspectObjectTypes(byteArg(type, "Inspection type")),
                                       wordArg(itemId, "Item id"), byteArg(value, "Value"));
    });
    bindStatic(table, "inspectCharacter", [game](double creatureId, double value) {
        gamerequests::inspectCharacter(*game, u32Arg(creatureId, "Creature id"), byteArg(value, "Value"));
    });
    bindSingleton(table, "requestBestiary", &gamerequests::requestBestiary, game);
    // Both byList and the race ids go on in every call, whatever byList says, and their agreement
    // is not checked here. An empty list has no element that could be refused.
    bindStatic(table, "requestBestiaryOverview",
               [game](const std::string& category, bool byList, const std::vector<double>& raceIds) {
                   gamerequests::requestBestiaryOverview(*game, category, byList,
                                                         uintListArgument<uint16_t>(raceIds, "Race id"));
               });
    bindStatic(table, "requestBestiarySearch",
               [game](double raceId) { gamerequests::requestBestiarySearch(*game, wordArg(raceId, "Race id")); });
    // The name scripts use differs from that of the C++ function, as it does for
    // requestCharacterInfo and sendEncyclopediaHouseAuction. Renaming the function leaves scripts
    // untouched, while changing the string breaks every script that calls it.
    bindStatic(table, "BuyCharmRune", [game](double runeId, double action, double raceId) {
        gamerequests::requestSendBuyCharmRune(*game, byteArg(runeId, "Rune id"), byteArg(action, "Action"),
                                              wordArg(raceId, "Race id"));
    });
    // Entries come before the page here, while requestTransactionHistory and requestHighscore take
    // the page first. Both are words in this call, so a swapped pair passes the checks and simply
    // asks for something else.
    bindStatic(table, "requestCharacterInfo", [game](double playerId, double type, double entries, double page) {
        gamerequests::requestSendCharacterInfo(*game, u32Arg(playerId, "Player id"),
                                               Crv::EncyclopediaCharacterInfoType_t(byteArg(type, "Information type")),
                                               wordArg(entries, "Entries per page"), wordArg(page, "Page"));
    });
    bindSingleton(table, "requestWarlordexInfo", &gamerequests::requestWarlordexInfo, game);
    bindSingleton(table, "requestBossSlootInfo", &gamerequests::requestBossSlootInfo, game);
    bindStatic(table, "requestBossSlotAction", [game](double slot, double bossId) {
        gamerequests::requestBossSlotAction(*game, byteArg(slot, "Slot"), u32Arg(bossId, "Boss id"));
    });
    bindStatic(table, "sendStatusTrackerBestiary", [game](double raceId, bool on) {
        gamerequests::sendStatusTrackerBestiary(*game, wordArg(raceId, "Race id"), on);
    });
    // The amount is a uint64_t, like the market price, and skips the aliases; the other numbers
    // are doubles and are checked. The argument named second is reported as Value when it is
    // refused.
    bindStatic(table, "sendEncyclopediaHouseAuction",
               [game](double type, double houseId, double second, uint64_t amount, const std::string& text) {
                   gamerequests::requestSendEncyclopediaHouseAuction(
                       *game, Crv::EncyclopediaHouseAuctionType_t(byteArg(type, "Auction type")),
                       u32Arg(houseId, "House id"), u32Arg(second, "Value"), amount, text);
               });
}

void bindGameRewardsWheelAndTraining(const std::string& table, Game* game)
{
    bindSingleton(table, "sendOpenRewardWall", &gamerequests::sendOpenRewardWall, game);
    bindSingleton(table, "requestOpenRewardHistory", &gamerequests::requestOpenRewardHistory, game);
    bindStatic(table, "requestGetRewardDaily", [game](double bonusShrine, const std::map<double, double>& items) {
        // The map is local to the call, so when a later pair is refused the entries gathered so
        // far are simply dropped. With 100 mapped to 2 and 200 mapped to 300, the first pair is
        // stored, the 300 is refused and the request is never reached.
        std::map<uint16_t, uint8_t> counts;
        // In an assignment the right side is evaluated first, so the count is checked before the
        // item id, and no entry is made for a pair with a bad count. The bonusShrine number is
        // looked at only after all pairs have passed.
        for (const auto& [itemId, count] : items)
            counts[wordArg(itemId, "Item id")] = byteArg(count, "Count");
        gamerequests::requestGetRewardDaily(*game, byteArg(bonusShrine, "Value"), counts);
    });
    bindStatic(table, "sendRequestTrackerQuestLog",
               [game](const std::vector<double>& missionIds, bool first, bool second, double third) {
                   gamerequests::sendRequestTrackerQuestLog(*game, uintListArgument<uint16_t>(missionIds, "Mission id"),
                                                            first, second, byteArg(third, "Value"));
               });
    bindStatic(table, "openWheel",
               [game](double playerId) { gamerequests::openWheel(*game, u32Arg(playerId, "Player id")); });
    // The points are checked one by one, but the length of the list is not. The four gem numbers
    // must stay in the order green, red, aqua, purple: they share a type and the label Gem, so a
    // swap would go unnoticed by compiler and checks alike.
    bindStatic(table, "sendApplyWheelPoints",
               [game](const std::vector<double>& points, double green, double red, double aqua, double purple) {
                   gamerequests::sendApplyWheelPoints(*game, uintListArgument<uint16_t>(points, "Points"),
                                                      wordArg(green, "Gem"), wordArg(red, "Gem"), wordArg(aqua, "Gem"),
                                                      wordArg(purple, "Gem"));
               });
    bindStatic(table, "gemAction", [game](double action, double param, double position) {
        gamerequests::gemAction(*game, byteArg(action, "Action"), wordArg(param, "Value"),
                                byteArg(position, "Position"));
    });
    bindStatic(table, "sendWeaponProficiencyAction", [game](double action, double value) {
        gamerequests::sendWeaponProficiencyAction(*game, byteArg(action, "Action"), wordArg(value, "Value"));
    });
    // Both lists are narrowed to bytes, element by element, so one value of 256 in either refuses
    // the call. Their lengths are not compared here, so lists of different length reach the
    // request as they are.
    bindStatic(table, "sendWeaponProficiencyApply",
               [game](double itemId, const std::vector<double>& first, const std::vector<double>& second) {
                   gamerequests::sendWeaponProficiencyApply(*game, wordArg(itemId, "Item id"),
                                                            uintListArgument<uint8_t>(first, "Value"),
                                                            uintListArgument<uint8_t>(second, "Value"));
               });
    bindStatic(table, "sendStartOfflineTraining",
               [game](double choice) { gamerequests::sendStartOfflineTraining(*game, byteArg(choice, "Choice")); });
    // The vocation must fit a byte here, although requestHighscore takes its vocation as 32 bits.
    // A value above 255 that is accepted there is a script error in this call.
    bindStatic(table, "sendTutorialChangeVocation", [game](double vocation) {
        gamerequests::sendTutorialChangeVocation(*game, byteArg(vocation, "Vocation"));
    });
}

} // namespace api
