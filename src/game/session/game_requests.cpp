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
#include "game/session/game_requests.h"
#include "game/session/widened_values.h"
#include "script/lua_interface.h"

namespace {

// The task board's action bytes that do not depend on a call's type; the
// typed calls pick theirs in their switches, in the board's numbering.
namespace taskboard {
// Together with the literals in weeklyTaskAction, bountyTaskAction and bountyPreferredAction,
// these bytes cover 0 to 16 without a gap. A new board action has to take a number outside that
// range, so check those switches as well as this list.
constexpr uint8_t kTalismanUpgrade = 7;
constexpr uint8_t kShopRequest = 10;
constexpr uint8_t kShopPurchase = 11;
// The talisman's upgrade paths are 0 to 3.
constexpr uint8_t kTalismanPaths = 4;
} // namespace taskboard

// The party analyser's actions that carry no entries.
constexpr uint8_t kPartyAnalyzerReset = 0;
// The analyser's entry list goes out empty with this action, just as with the reset and the price
// value.
constexpr uint8_t kPartyAnalyzerPriceType = 1;
constexpr uint8_t kPartyAnalyzerPriceValue = 2;

// The imbuing window's picks.
constexpr uint8_t kImbuementPickItem = 1;
// A scroll pick names no item, so its item, position and stack fields have to be filled with
// placeholders.
constexpr uint8_t kImbuementPickScroll = 2;
// Fills the position field when a scroll is picked. Every coordinate is at the maximum of its
// width, 65535, 65535 and 255.
constexpr Position kNoPosition(0xFFFF, 0xFFFF, 0xFF);

// A window's difficulty (1 to 3, 4 and above the hardest) as the server
// counts it (0 to 3). 0 names no difficulty: it is logged and taken as 1.
uint16_t toServerDifficulty(uint16_t difficulty)
{
    // This has to come before the subtraction below: 0 - 1 is -1 as an int, and the cast to
    // uint16_t would turn it into 65535.
    if (difficulty == 0) {
        // The warning does not stop the request. The caller still sends its message, with the
        // value returned here.
        g_logger.warning("ToServerDifficulty received invalid UI difficulty 0");
        // This is already a value in the server's count and skips the subtraction, so it equals
        // what a window difficulty of 2 gives.
        return 1;
    }
    // 1 becomes 0, 2 becomes 1, 3 becomes 2, and 4 or 9 both become 3. The subtraction is done in
    // int, hence the cast back to uint16_t.
    return difficulty >= 4 ? 3 : uint16_t(difficulty - 1);
}

} // namespace

// --- chat channels ---------------------------------------------------------------

void gamerequests::requestChannels(Game& game)
{
    // The check runs before getProtocolGame() is dereferenced, and the other requests keep that
    // order. A refused request is dropped without a log entry or a return value, so the caller
    // cannot tell that nothing was sent.
    if (game.canPerformGameAction())
        gameprotocol::sendRequestChannels(*game.getProtocolGame());
}

// The session records nothing about the channel here. The call ends once the message is handed
// over, with no sign of whether the join succeeded.
void gamerequests::joinChannel(Game& game, uint16_t channelId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendJoinChannel(*game.getProtocolGame(), channelId);
}

void gamerequests::leaveChannel(Game& game, uint16_t channelId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendLeaveChannel(*game.getProtocolGame(), channelId);
}

// The name is passed on as given. An empty one is not filtered out here.
void gamerequests::openPrivateChannel(Game& game, std::string_view name)
{
    if (game.canPerformGameAction())
        gameprotocol::sendOpenPrivateChannel(*game.getProtocolGame(), name);
}

void gamerequests::openOwnChannel(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendOpenOwnChannel(*game.getProtocolGame());
}

// Unlike joinChannel and leaveChannel, this takes no channel id. The message is given the name
// alone, and so is the exclusion below.
void gamerequests::inviteToOwnChannel(Game& game, std::string_view name)
{
    if (game.canPerformGameAction())
        gameprotocol::sendInviteToOwnChannel(*game.getProtocolGame(), name);
}

void gamerequests::excludeFromOwnChannel(Game& game, std::string_view name)
{
    if (game.canPerformGameAction())
        gameprotocol::sendExcludeFromOwnChannel(*game.getProtocolGame(), name);
}

// There is no id to pass here either, so the caller cannot say which channel it means.
void gamerequests::closeNpcChannel(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendCloseNpcChannel(*game.getProtocolGame());
}

// --- party -----------------------------------------------------------------------

void gamerequests::partyInvite(Game& game, uint32_t creatureId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendInviteToParty(*game.getProtocolGame(), creatureId);
}

// The creature id is not checked for 0 in the party calls, whereas inspectCharacter drops such an
// id.
void gamerequests::partyJoin(Game& game, uint32_t creatureId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendJoinParty(*game.getProtocolGame(), creatureId);
}

void gamerequests::partyRevokeInvitation(Game& game, uint32_t creatureId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRevokeInvitation(*game.getProtocolGame(), creatureId);
}

void gamerequests::partyPassLeadership(Game& game, uint32_t creatureId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendPassLeadership(*game.getProtocolGame(), creatureId);
}

void gamerequests::partyLeave(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendLeaveParty(*game.getProtocolGame());
}

// The flag is the wanted state and not a toggle, so two calls with the same value ask for the same
// thing twice.
void gamerequests::partyShareExperience(Game& game, bool active)
{
    if (game.canPerformGameAction())
        gameprotocol::sendShareExperience(*game.getProtocolGame(), active);
}

// Common path of the three entry-less calls below, and open to callers with their own action and
// entries. The action byte is not checked against the known ones.
void gamerequests::sendPartyAnalyzerAction(Game& game, uint8_t action,
                                           const std::vector<std::tuple<uint16_t, uint64_t>>& entries)
{
    // Returning early also spares the conversion of the entries when the request cannot be sent.
    if (!game.canPerformGameAction())
        return;
    // The first half of each pair grows from 16 to 64 bits while the second keeps its type, so
    // (500, 7) keeps its values. The gameprotocol qualifier matters: without it, the name would be
    // looked up first in gamerequests, where this function itself carries it.
    gameprotocol::sendPartyAnalyzerAction(*game.getProtocolGame(), action,
                                          widened<std::tuple<int64_t, uint64_t>>(entries));
}

// The session check is left to sendPartyAnalyzerAction. The empty braces build an empty entry
// vector, which is still sent along with the action byte.
void gamerequests::sendPartyAnalyzerReset(Game& game)
{
    sendPartyAnalyzerAction(game, kPartyAnalyzerReset, {});
}

void gamerequests::sendPartyAnalyzerPriceType(Game& game)
{
    sendPartyAnalyzerAction(game, kPartyAnalyzerPriceType, {});
}

// Despite the name, no price is passed here. The message gets action 2 and an empty list; a caller
// with entries to send has to use sendPartyAnalyzerAction.
void gamerequests::sendPartyAnalyzerPriceValue(Game& game)
{
    sendPartyAnalyzerAction(game, kPartyAnalyzerPriceValue, {});
}

// --- trade -----------------------------------------------------------------------

void gamerequests::closeNpcTrade(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendCloseNpcTrade(*game.getProtocolGame());
}

// The index is not compared with the size of either offer here, so a position outside the offer
// would be passed on unchanged.
void gamerequests::inspectTrade(Game& game, bool counterOffer, uint8_t index)
{
    if (game.canPerformGameAction())
        gameprotocol::sendInspectTrade(*game.getProtocolGame(), counterOffer, index);
}

void gamerequests::acceptTrade(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendAcceptTrade(*game.getProtocolGame());
}

void gamerequests::rejectTrade(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRejectTrade(*game.getProtocolGame());
}

// --- containers, browsing, quick loot and the stash ------------------------------

void gamerequests::seekInContainer(Game& game, uint8_t containerId, uint16_t index)
{
    // This call takes the bare container number instead of a ContainerPtr. There is no null case
    // to handle, but also no check that a container with that number is open.
    if (game.canPerformGameAction())
        gameprotocol::sendSeekInContainer(*game.getProtocolGame(), containerId, index);
}

void gamerequests::browseField(Game& game, const Position& position)
{
    if (game.canPerformGameAction())
        gameprotocol::sendBrowseField(*game.getProtocolGame(), position);
}

void gamerequests::openContainerQuickLoot(Game& game, uint8_t action, uint8_t category, const Position& position,
                                          uint16_t itemId, uint8_t stackPos, bool flag)
{
    // The callee has the same name as this function, so the gameprotocol qualifier is what keeps
    // the lookup from starting in gamerequests.
    if (game.canPerformGameAction())
        gameprotocol::openContainerQuickLoot(*game.getProtocolGame(), action, category, position, itemId, stackPos,
                                             flag);
}

// The count is a separate argument and is not derived from items.size(). Nothing here compares the
// two, so a caller that changes the list has to pass the matching count itself.
void gamerequests::requestQuickLootBlackWhiteList(Game& game, uint8_t filter, uint16_t count,
                                                  const std::vector<uint16_t>& items)
{
    // The 16-bit ids are converted to the wider element type the protocol function takes. The
    // caller's vector is left as it was.
    if (game.canPerformGameAction())
        gameprotocol::requestQuickLootBlackWhiteList(*game.getProtocolGame(), filter, count, widened(items));
}

void gamerequests::stashWithdraw(Game& game, uint16_t itemId, uint32_t count, uint8_t extra)
{
    if (game.canPerformGameAction())
        gameprotocol::sendStashWithdraw(*game.getProtocolGame(), itemId, count, extra);
}

// The stack position comes after the count here, and both are plain integers. Swapping them would
// compile, with a count above 255 cut to 8 bits.
void gamerequests::stashStowItem(Game& game, const Position& position, uint16_t itemId, uint32_t count,
                                 uint8_t stackPos, uint8_t action)
{
    if (game.canPerformGameAction())
        gameprotocol::sendStashStow(*game.getProtocolGame(), position, itemId, count, stackPos, action);
}

// A null pointer is accepted and ignored without a log entry. The container is needed for its id
// alone.
void gamerequests::refreshContainer(Game& game, const ContainerPtr& container)
{
    // The null test has to stay to the left of the dereference. The && stops at the first false
    // operand, and the call's arguments are evaluated only if both hold.
    if (game.canPerformGameAction() && container)
        gameprotocol::sendRefreshContainer(*game.getProtocolGame(), container->getId());
}

// The id sent is that of the container passed in, not of its parent. Finding the parent is left to
// the receiver.
void gamerequests::openParent(Game& game, const ContainerPtr& container)
{
    if (game.canPerformGameAction() && container)
        gameprotocol::sendUpContainer(*game.getProtocolGame(), container->getId());
}

// This sends the request and leaves the container object itself untouched. Calling it twice with
// the same pointer sends two messages.
void gamerequests::close(Game& game, const ContainerPtr& container)
{
    if (game.canPerformGameAction() && container)
        gameprotocol::sendCloseContainer(*game.getProtocolGame(), container->getId());
}

// --- writable texts, dialogs, outfit and quests ----------------------------------

void gamerequests::editText(Game& game, uint32_t windowId, std::string_view text)
{
    if (game.canPerformGameAction())
        gameprotocol::sendEditText(*game.getProtocolGame(), windowId, text);
}

// The list id goes between the window id and the text, which is the one difference from the
// arguments of editText.
void gamerequests::editList(Game& game, uint32_t windowId, uint8_t listId, std::string_view text)
{
    if (game.canPerformGameAction())
        gameprotocol::sendEditList(*game.getProtocolGame(), windowId, listId, text);
}

// The button and the choice are both uint8_t and adjacent, so swapped arguments would compile.
// Neither is checked against what the dialog offers.
void gamerequests::answerModalDialog(Game& game, uint32_t dialogId, uint8_t buttonId, uint8_t choiceId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendAnswerModalDialog(*game.getProtocolGame(), dialogId, buttonId, choiceId);
}

void gamerequests::requestOutfit(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestOutfit(*game.getProtocolGame());
}

void gamerequests::changeOutfit(Game& game, const Outfit& outfit)
{
    if (game.canPerformGameAction())
        gameprotocol::sendChangeOutfit(*game.getProtocolGame(), outfit);
}

// The flag states whether the player wants to be mounted. It is not compared with the present
// state, so a repeated request is sent again.
void gamerequests::mount(Game& game, bool mounted)
{
    if (game.canPerformGameAction())
        gameprotocol::sendMountStatus(*game.getProtocolGame(), mounted);
}

void gamerequests::requestQuestLog(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestQuestLog(*game.getProtocolGame());
}

void gamerequests::requestQuestLine(Game& game, uint16_t questId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestQuestLine(*game.getProtocolGame(), questId);
}

// The two flags are adjacent and of the same type, so their order has to be kept when a call is
// changed. An empty id list is not held back.
void gamerequests::sendRequestTrackerQuestLog(Game& game, const std::vector<uint16_t>& missionIds, bool first,
                                              bool second, uint8_t third)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestTrackerQuestLog(*game.getProtocolGame(), widened(missionIds), first, second, third);
}

// --- rule violations and reports -------------------------------------------------

void gamerequests::openRuleViolation(Game& game, std::string_view name)
{
    if (game.canPerformGameAction())
        gameprotocol::sendOpenRuleViolation(*game.getProtocolGame(), name);
}

void gamerequests::closeRuleViolation(Game& game, std::string_view name)
{
    if (game.canPerformGameAction())
        gameprotocol::sendCloseRuleViolation(*game.getProtocolGame(), name);
}

// Cancelling takes no name, unlike opening and closing.
void gamerequests::cancelRuleViolation(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendCancelRuleViolation(*game.getProtocolGame());
}

// The compiler cannot catch a swap of reason and action, both bytes, or of target, comment and
// statement, which are string views. Keep the order in step with the protocol call below.
void gamerequests::reportRuleViolation(Game& game, std::string_view target, uint8_t reason, uint8_t action,
                                       std::string_view comment, std::string_view statement, uint16_t statementId,
                                       bool ipBanishment)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRuleViolation(*game.getProtocolGame(), target, reason, action, comment, statement,
                                        statementId, ipBanishment);
}

void gamerequests::reportBug(Game& game, std::string_view text)
{
    if (game.canPerformGameAction())
        gameprotocol::sendBugReport(*game.getProtocolGame(), text);
}

// --- store -----------------------------------------------------------------------

void gamerequests::openStore(Game& game, uint8_t serviceType, std::string_view category)
{
    if (game.canPerformGameAction())
        gameprotocol::sendOpenStore(*game.getProtocolGame(), serviceType, category);
}

// The store's home page has a request of its own, without the service type and category that
// openStore takes.
void gamerequests::sendRequestStoreHome(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestStoreHome(*game.getProtocolGame());
}

void gamerequests::sendRequestStorePremiumBoost(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestStorePremiumBoost(*game.getProtocolGame());
}

// The offer id is 8 bits wide here but 32 bits in sendRequestStoreOfferById and buyStoreOffer. An
// id such as 300 would arrive as 44 (300 - 256).
void gamerequests::sendRequestUsefulThings(Game& game, uint8_t offerId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestUsefulThings(*game.getProtocolGame(), offerId);
}

// The sort order comes before the service type here and in the next two requests, both as uint8_t.
// A swap would go unnoticed by the compiler.
void gamerequests::sendRequestStoreOfferById(Game& game, uint32_t offerId, uint8_t sortOrder, uint8_t serviceType)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestStoreOfferById(*game.getProtocolGame(), offerId, sortOrder, serviceType);
}

void gamerequests::sendRequestStoreSearch(Game& game, std::string_view text, uint8_t sortOrder, uint8_t serviceType)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestStoreSearch(*game.getProtocolGame(), text, sortOrder, serviceType);
}

void gamerequests::requestStoreOffers(Game& game, std::string_view category, std::string_view subCategory,
                                      uint8_t sortOrder, uint8_t serviceType)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestStoreOffers(*game.getProtocolGame(), category, subCategory, sortOrder, serviceType);
}

// Name, sex and location are handed over for whatever product type is given. This function does
// not decide which of them apply, nor does it check that they are filled.
void gamerequests::buyStoreOffer(Game& game, uint32_t offerId, uint8_t productType, std::string_view name, uint8_t sex,
                                 std::string_view location)
{
    if (game.canPerformGameAction())
        gameprotocol::sendBuyStoreOffer(*game.getProtocolGame(), offerId, productType, name, sex, location);
}

// Opening takes the page size as one byte, while requestTransactionHistory takes it as 32 bits
// after the page number. A size above 255 would be cut down here: 256 becomes 0.
void gamerequests::openTransactionHistory(Game& game, uint8_t entriesPerPage)
{
    if (game.canPerformGameAction())
        gameprotocol::sendOpenTransactionHistory(*game.getProtocolGame(), entriesPerPage);
}

void gamerequests::requestTransactionHistory(Game& game, uint32_t page, uint32_t entriesPerPage)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestTransactionHistory(*game.getProtocolGame(), page, entriesPerPage);
}

// The amount is checked neither for 0 nor against a balance here.
void gamerequests::transferCoins(Game& game, std::string_view recipient, uint32_t amount)
{
    if (game.canPerformGameAction())
        gameprotocol::sendTransferCoins(*game.getProtocolGame(), recipient, amount);
}

// --- market ----------------------------------------------------------------------

void gamerequests::browseMarket(Game& game, uint8_t browseType, uint16_t itemId, uint8_t tier)
{
    if (game.canPerformGameAction())
        gameprotocol::sendMarketBrowse(*game.getProtocolGame(), browseType, itemId, tier);
}

// The amount is limited to 65535 by its type, while the price has 64 bits. The anonymous argument
// is a byte and not a bool, so a value above 1 would also pass through unchanged.
void gamerequests::createMarketOffer(Game& game, uint8_t type, uint16_t itemId, uint8_t tier, uint16_t amount,
                                     uint64_t price, uint8_t anonymous)
{
    if (game.canPerformGameAction())
        gameprotocol::sendMarketCreateOffer(*game.getProtocolGame(), type, itemId, tier, amount, price, anonymous);
}

// An offer has no single id here. The timestamp and the counter name it together, so both have to
// be kept from the offer being cancelled.
void gamerequests::cancelMarketOffer(Game& game, uint32_t timestamp, uint16_t counter)
{
    if (game.canPerformGameAction())
        gameprotocol::sendMarketCancelOffer(*game.getProtocolGame(), timestamp, counter);
}

// The offer is named by the same timestamp and counter pair as in cancelMarketOffer. The amount
// follows as a third number, and can be confused with the counter because both are uint16_t.
void gamerequests::acceptMarketOffer(Game& game, uint32_t timestamp, uint16_t counter, uint16_t amount)
{
    if (game.canPerformGameAction())
        gameprotocol::sendMarketAcceptOffer(*game.getProtocolGame(), timestamp, counter, amount);
}

void gamerequests::leaveMarket(Game& game)
{
    // The early return covers the script call as well as the message, so scripts hear nothing of a
    // leave that could not be sent.
    if (!game.canPerformGameAction())
        return;
    gameprotocol::sendMarketLeave(*game.getProtocolGame());
    // Scripts are told right after the message has been handed over, without waiting for a reply.
    // Keep this below the send, so that the handler runs with the request already made.
    g_lua.callGlobalField("g_game", "onMarketLeave");
}

// --- prey, forge, imbuing, blessings and rewards ---------------------------------

void gamerequests::preyRequest(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendPreyRequest(*game.getProtocolGame());
}

// The value is passed on for whatever action is given, and neither the slot nor the action is
// checked here.
void gamerequests::preyAction(Game& game, uint8_t slot, uint8_t action, uint16_t value)
{
    if (game.canPerformGameAction())
        gameprotocol::sendPreyAction(*game.getProtocolGame(), slot, action, value);
}

void gamerequests::openPortableForgeRequest(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendOpenPortableForge(*game.getProtocolGame());
}

// The arguments are passed for whatever action is given, so the caller has to supply values even
// for those it does not use. The last two flags are adjacent bools, and swapping them would
// compile.
void gamerequests::forgeRequest(Game& game, Crv::ForgeAction_t action, bool convergence, uint16_t firstItemId,
                                uint8_t tier, uint16_t secondItemId, bool improveChance, bool tierLoss)
{
    if (game.canPerformGameAction())
        gameprotocol::sendForgeRequest(*game.getProtocolGame(), action, convergence, firstItemId, tier, secondItemId,
                                       improveChance, tierLoss);
}

void gamerequests::sendForgeBrowseHistoryRequest(Game& game, uint16_t page)
{
    if (game.canPerformGameAction())
        gameprotocol::sendForgeBrowseHistoryRequest(*game.getProtocolGame(), page);
}

void gamerequests::applyImbuement(Game& game, uint8_t slot, uint32_t imbuementId, bool protection)
{
    if (game.canPerformGameAction())
        gameprotocol::sendApplyImbuement(*game.getProtocolGame(), slot, imbuementId, protection);
}

// Clearing takes the slot alone. Unlike applyImbuement, it has no imbuement id to pass, so the
// caller cannot state which one it expects to find there.
void gamerequests::clearImbuement(Game& game, uint8_t slot)
{
    if (game.canPerformGameAction())
        gameprotocol::sendClearImbuement(*game.getProtocolGame(), slot);
}

void gamerequests::closeImbuingWindow(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendCloseImbuingWindow(*game.getProtocolGame());
}

void gamerequests::imbuementDurations(Game& game, bool on)
{
    if (game.canPerformGameAction())
        gameprotocol::sendImbuementDurations(*game.getProtocolGame(), on);
}

// Id, position and stack position go together to describe the one item picked. This shares its
// message with selectImbuementScroll, and the pick byte tells the two apart.
void gamerequests::selectImbuementItem(Game& game, uint16_t itemId, const Position& position, uint8_t stackPos)
{
    if (game.canPerformGameAction())
        gameprotocol::sendImbuementWindowAction(*game.getProtocolGame(), kImbuementPickItem, itemId, position,
                                                stackPos);
}

void gamerequests::selectImbuementScroll(Game& game)
{
    // The message has the same fields for both picks. Here the item id and the stack position are
    // 0, and the position is the all-maximum kNoPosition.
    if (game.canPerformGameAction())
        gameprotocol::sendImbuementWindowAction(*game.getProtocolGame(), kImbuementPickScroll, 0, kNoPosition, 0);
}

void gamerequests::requestBless(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestBless(*game.getProtocolGame());
}

void gamerequests::sendOpenRewardWall(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendOpenRewardWall(*game.getProtocolGame());
}

void gamerequests::requestOpenRewardHistory(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendOpenRewardHistory(*game.getProtocolGame());
}

// The map's key type allows one entry per item id, with a count of at most 255. An empty map is
// still sent.
void gamerequests::requestGetRewardDaily(Game& game, uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items)
{
    if (!game.canPerformGameAction())
        return;
    // The range constructor builds a second map, converting each pair to 64-bit key and value.
    // {100: 3, 200: 1} keeps its numbers and its order, and no two keys can merge, since widening
    // leaves distinct ids distinct.
    gameprotocol::sendGetRewardDaily(*game.getProtocolGame(), bonusShrine,
                                     std::map<int64_t, int64_t>(items.begin(), items.end()));
}

// --- catalogues, character information and inspection ----------------------------

void gamerequests::requestBestiary(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestBestiary(*game.getProtocolGame());
}

// The category, the flag and the race ids are handed over together. This function does not use the
// flag to pick between them, so neither the category nor the list is dropped here.
void gamerequests::requestBestiaryOverview(Game& game, std::string_view category, bool byList,
                                           const std::vector<uint16_t>& raceIds)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestBestiaryOverview(*game.getProtocolGame(), category, byList, widened(raceIds));
}

void gamerequests::requestBestiarySearch(Game& game, uint16_t raceId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestBestiarySearch(*game.getProtocolGame(), raceId);
}

void gamerequests::requestSendBuyCharmRune(Game& game, uint8_t runeId, uint8_t action, uint16_t raceId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendBuyCharmRune(*game.getProtocolGame(), runeId, action, raceId);
}

// The flag gives the wanted tracking state for this one race. It is not a toggle, and the call
// does not remember it.
void gamerequests::sendStatusTrackerBestiary(Game& game, uint16_t raceId, bool on)
{
    if (game.canPerformGameAction())
        gameprotocol::sendStatusTrackerBestiary(*game.getProtocolGame(), raceId, on);
}

void gamerequests::requestWarlordexInfo(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestWarlordexInfo(*game.getProtocolGame());
}

void gamerequests::requestBossSlootInfo(Game& game)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestBossSlootInfo(*game.getProtocolGame());
}

// The boss id has 32 bits here, while the race ids of the bestiary requests have 16.
void gamerequests::requestBossSlotAction(Game& game, uint8_t slot, uint32_t bossId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendRequestBossSlotAction(*game.getProtocolGame(), slot, bossId);
}

// The page size comes before the page here, but after it in requestHighscore and
// requestTransactionHistory. Both are uint16_t in this call, so a swap would compile and ask for
// the wrong page.
void gamerequests::requestSendCharacterInfo(Game& game, uint32_t playerId, Crv::EncyclopediaCharacterInfoType_t type,
                                            uint16_t entriesPerPage, uint16_t page)
{
    if (game.canPerformGameAction())
        gameprotocol::sendEncyclopediaRequestCharacterInfo(*game.getProtocolGame(), playerId, type, entriesPerPage,
                                                           page);
}

void gamerequests::inspectionNormalObject(Game& game, const Position& position)
{
    if (game.canPerformGameAction())
        gameprotocol::sendInspectionNormalObject(*game.getProtocolGame(), position);
}

void gamerequests::inspectionObject(Game& game, Crv::InspectObjectTypes type, uint16_t itemId, uint8_t value)
{
    if (game.canPerformGameAction())
        gameprotocol::sendInspectionObject(*game.getProtocolGame(), type, itemId, value);
}

// The house id, second number, amount and text are passed for whatever auction type is given. The
// caller fills in those that its type does not need.
void gamerequests::requestSendEncyclopediaHouseAuction(Game& game, Crv::EncyclopediaHouseAuctionType_t type,
                                                       uint32_t houseId, uint32_t second, uint64_t amount,
                                                       std::string_view text)
{
    if (game.canPerformGameAction())
        gameprotocol::sendEncyclopediaHouseAuction(*game.getProtocolGame(), type, houseId, second, amount, text);
}

// Here the page comes before the page size, and the size is one byte. World type and BattlEye are
// adjacent bytes, so mind their order too.
void gamerequests::requestHighscore(Game& game, uint8_t action, uint8_t category, uint32_t vocation,
                                    std::string_view world, uint8_t worldType, uint8_t battlEye, uint16_t page,
                                    uint8_t entriesPerPage)
{
    if (game.canPerformGameAction())
        gameprotocol::sendHighscoreInfo(*game.getProtocolGame(), action, category, vocation, world, worldType, battlEye,
                                        page, entriesPerPage);
}

void gamerequests::inspectCharacter(Game& game, uint32_t creatureId, uint8_t value)
{
    // An id of 0 is taken as no creature and dropped without a log entry. Other ids go out without
    // a check that the creature is known.
    if (game.canPerformGameAction() && creatureId != 0)
        gameprotocol::sendInspectCharacter(*game.getProtocolGame(), creatureId, value);
}

// --- skill wheel and weapon proficiency ------------------------------------------

void gamerequests::openWheel(Game& game, uint32_t playerId)
{
    if (game.canPerformGameAction())
        gameprotocol::sendOpenWheel(*game.getProtocolGame(), playerId);
}

// The gems are four adjacent uint16_t values in the order green, red, aqua, purple. A wrong order
// would compile. The number of points in the list is not checked here.
void gamerequests::sendApplyWheelPoints(Game& game, const std::vector<uint16_t>& points, uint16_t greenGem,
                                        uint16_t redGem, uint16_t aquaGem, uint16_t purpleGem)
{
    if (game.canPerformGameAction())
        gameprotocol::sendApplyWheelPoints(*game.getProtocolGame(), widened(points), greenGem, redGem, aquaGem,
                                           purpleGem);
}

void gamerequests::gemAction(Game& game, uint8_t action, uint16_t param, uint8_t position)
{
    if (game.canPerformGameAction())
        gameprotocol::sendWheelGemAction(*game.getProtocolGame(), action, param, position);
}

void gamerequests::sendWeaponProficiencyAction(Game& game, uint8_t action, uint16_t value)
{
    if (game.canPerformGameAction())
        gameprotocol::sendWeaponProficiencyAction(*game.getProtocolGame(), action, value);
}

// The two byte lists are widened separately and their lengths are not compared. If they are meant
// to pair up, the caller has to see to it.
void gamerequests::sendWeaponProficiencyApply(Game& game, uint16_t itemId, const std::vector<uint8_t>& first,
                                              const std::vector<uint8_t>& second)
{
    if (game.canPerformGameAction())
        gameprotocol::sendWeaponProficiencyApply(*game.getProtocolGame(), itemId, widened(first), widened(second));
}

// --- view range, training, tutorial and teleport ---------------------------------

void gamerequests::changeMapAwareRange(Game& game, uint8_t xRange, uint8_t yRange)
{
    // The ranges are passed on as given, x before y. Nothing is resized on the client side by this
    // call itself.
    if (game.canPerformGameAction())
        gameprotocol::sendChangeMapAwareRange(*game.getProtocolGame(), xRange, yRange);
}

void gamerequests::sendStartOfflineTraining(Game& game, uint8_t choice)
{
    if (game.canPerformGameAction())
        gameprotocol::sendStartOfflineTraining(*game.getProtocolGame(), choice);
}

void gamerequests::sendTutorialChangeVocation(Game& game, uint8_t vocation)
{
    if (game.canPerformGameAction())
        gameprotocol::sendTutorialChangeVocation(*game.getProtocolGame(), vocation);
}

void gamerequests::sendGmTeleport(Game& game, const Position& position)
{
    if (game.canPerformGameAction())
        gameprotocol::sendGmTeleport(*game.getProtocolGame(), position);
}

// --- task board ------------------------------------------------------------------

void gamerequests::taskHuntingShopRequest(Game& game)
{
    // A board message takes an action byte and two values. Actions that need fewer fill the rest
    // with 0.
    if (game.canPerformGameAction())
        gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), taskboard::kShopRequest, 0, 0);
}

void gamerequests::taskHuntingShopPurchase(Game& game, uint8_t index)
{
    if (game.canPerformGameAction())
        gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), taskboard::kShopPurchase, index, 0);
}

// The session check comes first, so a bad path is not logged while the session cannot act.
void gamerequests::bountyTalismanUpgrade(Game& game, uint8_t pathIndex)
{
    if (!game.canPerformGameAction())
        return;
    // Paths 0 to 3 pass and 4 or above is refused. The type is unsigned, so no lower bound is
    // needed.
    if (pathIndex >= taskboard::kTalismanPaths) {
        g_logger.warning("BountyTalismanUpgrade: invalid pathIndex {}", pathIndex);
        return;
    }
    gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), taskboard::kTalismanUpgrade, pathIndex, 0);
}

// The type is the caller's own numbering and differs from the board's action bytes: 0 becomes 9, 1
// becomes 8 and 2 becomes 1. Passing the type straight through would start another action.
void gamerequests::weeklyTaskAction(Game& game, uint8_t type, uint16_t value)
{
    if (!game.canPerformGameAction())
        return;
    switch (type) {
        // The value is a window difficulty here. A value of 3 sends action 9 with 2, while 0 is
        // logged and still sends action 9 with 1.
        case 0:
            gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 9, toServerDifficulty(value), 0);
            return;
        // Here the value is not a difficulty and goes out unconverted, 0 included.
        case 1:
            gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 8, value, 0);
            return;
        // The caller's value is ignored and 0 is sent in its place.
        case 2:
            gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 1, 0, 0);
            return;
        // An unknown type is logged and nothing is sent.
        default:
            g_logger.warning("Unknown weekly task action type {}", type);
    }
}

// Types 0 to 5 become the board's actions 3, 5, 6, 2, 0 and 4. The value counts for types 1 and 3
// alone; the others send 0 whatever the caller passed.
void gamerequests::bountyTaskAction(Game& game, uint8_t type, uint16_t value)
{
    if (!game.canPerformGameAction())
        return;
    switch (type) {
        case 0:
            gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 3, 0, 0);
            return;
        case 1:
            gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 5, value, 0);
            return;
        case 2:
            gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 6, 0, 0);
            return;
        // The second of the two places where a window difficulty is converted. A value of 5 counts
        // as the hardest and sends action 2 with 3.
        case 3:
            gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 2, toServerDifficulty(value), 0);
            return;
        // This sends the same message as type 0 of bountyPreferredAction: action 0 with two zeros.
        case 4:
            gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 0, 0, 0);
            return;
        case 5:
            gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 4, 0, 0);
            return;
        default:
            g_logger.warning("Unknown bounty task action type {}", type);
    }
}

// Types 1 to 5 become actions 12, 15, 16, 13 and 14. The order is not the caller's, so the byte
// cannot be worked out by adding an offset to the type.
void gamerequests::bountyPreferredAction(Game& game, uint8_t type, uint16_t first, uint16_t second)
{
    if (!game.canPerformGameAction())
        return;
    // 0 stands for a missing value in both arguments.
    const bool hasFirst = first != 0;
    // A second value without a first does not count: (0, 5) leaves both flags false, (5, 0) sets
    // hasFirst alone, and (5, 7) sets both.
    const bool hasBoth = hasFirst && second != 0;
    switch (type) {
        // This type needs neither value, so the flags are not consulted.
        case 0:
            gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 0, 0, 0);
            return;
        // The second value is dropped here even when it is set. Without a first value nothing is
        // sent.
        case 1:
            if (hasFirst)
                gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 12, first, 0);
            return;
        // Both values are required. With (5, 0) the call returns without a message or a log entry,
        // so the caller gets no hint.
        case 2:
            if (hasBoth)
                gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 15, first, second);
            return;
        case 3:
            if (hasBoth)
                gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 16, first, second);
            return;
        case 4:
            if (hasFirst)
                gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 13, first, 0);
            return;
        case 5:
            if (hasFirst)
                gameprotocol::sendTaskBoardAction(*game.getProtocolGame(), 14, first, 0);
            return;
        // An unknown type is logged, whereas a known type with a missing value ends silently in
        // the cases above.
        default:
            g_logger.warning("Unknown bounty preferred action type {}", type);
    }
}

// An id of 0 is dropped without a log entry, as in inspectCharacter.
void gamerequests::vaelsignFightAction(Game& game, uint16_t id)
{
    if (game.canPerformGameAction() && id != 0)
        gameprotocol::sendVaelSignsAction(*game.getProtocolGame(), id);
}

// --- locating-spell options ------------------------------------------------------

void gamerequests::sendSondralOptions(Game& game, bool f1, bool f2, bool f3, bool f4, bool f5, bool f6,
                                      const std::vector<std::string>& l1, const std::vector<std::string>& l2,
                                      const std::vector<std::string>& l3, const std::vector<std::string>& l4)
{
    // Two conditions must hold here: the session can act, and canSondralOptions() agrees. The
    // second is not asked if the first fails. The six flags and four lists then go on in the order
    // received, and empty lists are not held back.
    if (game.canPerformGameAction() && game.canSondralOptions())
        gameprotocol::sendSondralRestrictions(*game.getProtocolGame(), f1, f2, f3, f4, f5, f6, l1, l2, l3, l4);
}
