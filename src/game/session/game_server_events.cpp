// The server's news that the scripts take as events of g_game: chat and
// channels, trades, text windows, dialogs, hints and map flags, each raised
// with its values as the parser decoded them, and the inventory changes
// that the local player stores before it tells its own handlers.

#include "core/app/logger.h"
#include "game/session/game.h"
#include "game/session/game_session_events.h"
#include "game/session/game_value_casts.h"
#include "game/session/server_news.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "script/lua_value_casts.h"

using gamesession::raise;

namespace {

// An item in the inventory stands at x 65535, with its slot as y.
constexpr uint16_t kInventoryPositionX = 0xFFFF;

} // namespace

// Like the other news handlers below, this one keeps no state and filters nothing: an empty text
// is raised too. The handler tells its values apart by their order, so a change of order here must
// be matched in the scripts. The mode goes out as the enum itself.
void servernews::processTextMessage(Crv::MessageMode mode, const std::string& text)
{
    raise("onTextMessage", mode, text);
}

// One event serves every way of talking. The channel id and the position are handed on whatever
// the mode is, so a handler must look at the mode before it relies on either of them.
void servernews::processTalk(const std::string& name, uint16_t level, Crv::MessageMode mode, const std::string& text,
                             uint16_t channelId, const Position& position)
{
    raise("onTalk", name, level, mode, text, channelId, position);
}

void servernews::processOpenChannel(uint16_t channelId, const std::string& name)
{
    raise("onOpenChannel", channelId, name);
}

// A private channel is announced by name alone, whereas the player's own private channel below
// also brings the channel id.
void servernews::processOpenPrivateChannel(const std::string& name)
{
    raise("onOpenPrivateChannel", name);
}

void servernews::processOpenOwnPrivateChannel(uint16_t channelId, const std::string& name)
{
    raise("onOpenOwnPrivateChannel", channelId, name);
}

void servernews::processCloseChannel(uint16_t channelId)
{
    raise("onCloseChannel", channelId);
}

// The whole list goes out in one event, and an empty list still raises it.
void servernews::processChannelList(const std::vector<NamedId>& channels)
{
    raise("onChannelList", channels);
}

void servernews::processRuleViolationChannel(uint16_t channelId)
{
    raise("onRuleViolationChannel", channelId);
}

void servernews::processRuleViolationRemove(const std::string& name)
{
    raise("onRuleViolationRemove", name);
}

void servernews::processRuleViolationCancel(const std::string& name)
{
    raise("onRuleViolationCancel", name);
}

void servernews::processOpenNpcTrade(const std::vector<NpcTradeOffer>& items)
{
    raise("onOpenNpcTrade", items);
}

void servernews::processPlayerGoods(uint64_t money, const std::vector<std::tuple<ItemPtr, uint16_t>>& goods)
{
    raise("onPlayerGoods", money, goods);
}

void servernews::processCloseNpcTrade()
{
    raise("onCloseNpcTrade");
}

void servernews::processOwnTrade(const std::string& name, const std::vector<ItemPtr>& items)
{
    raise("onOwnTrade", name, items);
}

void servernews::processCounterTrade(const std::string& name, const std::vector<ItemPtr>& items)
{
    raise("onCounterTrade", name, items);
}

void servernews::processCloseTrade()
{
    raise("onCloseTrade");
}

// The maximum length is only passed along; the text is not cut to it here. An answer sent with
// gamerequests::editText needs the window id from this event.
void servernews::processEditText(uint32_t windowId, uint32_t itemId, uint16_t maxLength, const std::string& text,
                                 const std::string& writer, const std::string& date)
{
    raise("onEditText", windowId, itemId, maxLength, text, writer, date);
}

void servernews::processEditList(uint32_t windowId, uint8_t listId, const std::string& text)
{
    raise("onEditList", windowId, listId, text);
}

// Buttons and choices have the same type, as do the enter and escape buttons, so the compiler
// would not notice two of them swapped. Keep the order equal to what the handler expects.
void servernews::processModalDialog(uint32_t dialogId, const std::string& title, const std::string& message,
                                    const std::vector<ButtonText>& buttons, uint8_t enterButton, uint8_t escapeButton,
                                    const std::vector<ButtonText>& choices, bool priority)
{
    raise("onModalDialog", dialogId, title, message, buttons, enterButton, escapeButton, choices, priority);
}

void servernews::processPlayerHelpers(uint16_t helpers)
{
    raise("onPlayerHelpersUpdate", helpers);
}

void servernews::processTutorialHint(uint8_t hintId)
{
    raise("onTutorialHint", hintId);
}

void servernews::processAddAutomapFlag(const Position& position, uint8_t icon, const std::string& description)
{
    raise("onAddAutomapFlag", position, icon, description);
}

void servernews::processRemoveAutomapFlag(const Position& position, uint8_t icon, const std::string& description)
{
    raise("onRemoveAutomapFlag", position, icon, description);
}

// Raises no event itself, since the local player tells its own handlers. The item gets its
// position first, so that those handlers already see it in place: an item for slot 3 stands at
// (65535, 3, 0).
void servernews::processInventoryChange(uint8_t slot, const ItemPtr& item)
{
    // A null item has no position to set, but it is still passed on to the player below as the
    // slot's new content.
    if (item)
        item->setPosition(Position(kInventoryPositionX, slot, 0));
    // Between sessions resetGameStates leaves no local player, and the change is then dropped.
    if (g_game.getLocalPlayer())
        g_game.getLocalPlayer()->setInventoryItem(slot, item);
}
