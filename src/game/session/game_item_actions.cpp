// The session's actions on things and its speech: using, opening, moving,
// looking at, rotating, wrapping and equipping things, NPC and player trade,
// quick loot, the searches of the player's own items, talking and typing.

#include <cstdint>
#include <string_view>

#include "game/assets/thing_type.h"
#include "game/assets/thing_type_manager.h"
#include "game/protocol/chat/chat_requests.h"
#include "game/protocol/chat/message_mode.h"
#include "game/protocol/feature_windows/feature_window_requests.h"
#include "game/protocol/player/player_requests.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_requests.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/session/game_value_casts.h"
#include "game/world/creature.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"
#include "script/lua_object_templates.h"

namespace {

// The id that names whatever creature stands at a position.
constexpr uint16_t kCreatureThingId = 99;
// The floor byte that names the container holding a thing.
constexpr uint8_t kParentContainerFloor = 254;
// A thing addressed by its type id alone: no tile, no container slot.
constexpr Position kInventoryPosition(0xFFFF, 0, 0);
constexpr Position kZeroPosition(0, 0, 0);
// Below this client version a use of an item type on something uses one of
// the player's own items when there is one.
constexpr uint16_t kUseByTypeIdVersion = 780;
// Above this protocol version a creature may be looked at by its id.
constexpr uint16_t kLookByCreatureIdAfterVersion = 960;
// The inventory slots the player's own items are searched in.
constexpr Crv::InventorySlot kFirstSearchedSlot = 1;
constexpr Crv::InventorySlot kLastSearchedSlot = 15;

// The thing's id as the messages carry it: its low 16 bits.
uint16_t wireId(const ThingPtr& thing)
{
    return uint16_t(thing->getId());
}

// An item's position, with the invalid position as the inventory's.
Position usePosition(const ThingPtr& item)
{
    const Position position = item->getPosition();
    return position.isValid() ? position : kInventoryPosition;
}

// A use of the item at `from` on the target: on a creature by its id, on
// anything else by its tile, id and stack position.
void sendUseWith(ProtocolGame& protocol, const Position& from, uint16_t itemId, int stackPos, const ThingPtr& target)
{
    if (target->isCreature())
        gameprotocol::sendUseOnCreature(protocol, from, itemId, stackPos, target->getId());
    else
        gameprotocol::sendUseItemWith(protocol, from, itemId, stackPos, target->getPosition(), wireId(target),
                                      target->getStackPos());
}

bool isGivenText(std::string_view text)
{
    return !text.empty();
}

} // namespace

// --- using and opening -------------------------------------------------------------

void Game::use(const ThingPtr& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    const Position position = usePosition(thing);
    const uint16_t id = wireId(thing);
    const int stackPos = thing->getStackPos();
    const int containerId = m_containers.findEmptyContainerId();
    gameprotocol::sendUseItem(*m_protocolGame, position, id, stackPos, containerId);
    m_containers.reserveContainerId(containerId);
    g_lua.callGlobalField("g_game", "onUse", position, uint32_t(id), stackPos, 0);
}

void Game::useWith(const ItemPtr& item, const ThingPtr& target)
{
    if (!canPerformGameAction() || !item || !target)
        return;
    const Position position = usePosition(item);
    const uint16_t id = wireId(item);
    const int stackPos = item->getStackPos();
    sendUseWith(*m_protocolGame, position, id, stackPos, target);
    g_lua.callGlobalField("g_game", "onUseWith", position, uint32_t(id), target, stackPos);
}

void Game::useInventoryItem(uint16_t itemId)
{
    if (!canPerformGameAction() || !g_things.isValidDatId(itemId, ThingCategoryItem))
        return;
    gameprotocol::sendUseItem(*m_protocolGame, kInventoryPosition, itemId, 0, 0);
    g_lua.callGlobalField("g_game", "onUse", kInventoryPosition, uint32_t(itemId), 0, 0);
}

void Game::useInventoryItemWith(uint16_t itemId, const ThingPtr& target)
{
    if (!canPerformGameAction() || !target)
        return;
    if (getClientVersion() < kUseByTypeIdVersion) {
        if (const ItemPtr own = findPlayerItem(itemId, -1)) {
            useWith(own, target);
            return;
        }
    }
    sendUseWith(*m_protocolGame, kInventoryPosition, itemId, 0, target);
    g_lua.callGlobalField("g_game", "onUseWith", kInventoryPosition, uint32_t(itemId), target, 0);
}

int Game::open(const ItemPtr& item, const ContainerPtr& previousContainer)
{
    if (!canPerformGameAction() || !item)
        return -1;
    const int id = previousContainer ? previousContainer->getId() : m_containers.findEmptyContainerId();
    gameprotocol::sendUseItem(*m_protocolGame, item->getPosition(), wireId(item), item->getStackPos(), id);
    if (!previousContainer)
        m_containers.reserveContainerId(id);
    return id;
}

// --- moving and acting on things ---------------------------------------------------

void Game::move(const ThingPtr& thing, const Position& toPosition, int count)
{
    if (!canPerformGameAction() || !thing)
        return;
    const Position from = thing->getPosition();
    if (from == toPosition)
        return;
    const uint16_t id = thing->isCreature() ? kCreatureThingId : wireId(thing);
    gameprotocol::sendMove(*m_protocolGame, from, id, thing->getStackPos(), toPosition, count < 1 ? 1 : count);
}

void Game::moveToParentContainer(const ThingPtr& thing, int count)
{
    if (!canPerformGameAction() || !thing || count <= 0)
        return;
    const Position from = thing->getPosition();
    move(thing, Position(from.x, from.y, kParentContainerFloor), count);
}

void Game::look(const ThingPtr& thing, bool isBattleList)
{
    if (!canPerformGameAction() || !thing)
        return;
    if (isBattleList && thing->isCreature() && getProtocolVersion() > kLookByCreatureIdAfterVersion) {
        gameprotocol::sendLookCreature(*m_protocolGame, thing->getId());
        return;
    }
    const uint16_t id = thing->isCreature() ? kCreatureThingId : wireId(thing);
    gameprotocol::sendLook(*m_protocolGame, thing->getPosition(), id, thing->getStackPos());
}

void Game::rotate(const ThingPtr& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    gameprotocol::sendRotateItem(*m_protocolGame, thing->getPosition(), wireId(thing), thing->getStackPos());
}

void Game::wrap(const ThingPtr& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    gameprotocol::sendOnWrapItem(*m_protocolGame, thing->getPosition(), wireId(thing), thing->getStackPos());
}

void Game::equipItem(const ItemPtr& item)
{
    if (!canPerformGameAction() || !item)
        return;
    if (getFeature(Crv::kFeatureItemTiers) && item->getClassification() != 0)
        gameprotocol::sendEquipItemWithTier(*m_protocolGame, wireId(item), item->getTier());
    else
        gameprotocol::sendEquipItemWithCountOrSubType(*m_protocolGame, wireId(item), item->getCountOrSubType());
}

void Game::equipItemId(uint16_t itemId, uint8_t value)
{
    if (!canPerformGameAction())
        return;
    const bool classified = getFeature(Crv::kFeatureItemTiers) && g_things.isValidDatId(itemId, ThingCategoryItem) &&
                            g_things.getThingType(itemId, ThingCategoryItem)->getClassification() != 0;
    if (classified)
        gameprotocol::sendEquipItemWithTier(*m_protocolGame, itemId, value);
    else
        gameprotocol::sendEquipItemWithCountOrSubType(*m_protocolGame, itemId, value);
}

void Game::requestItemInfo(const ItemPtr& item, uint8_t index)
{
    if (!canPerformGameAction() || !item)
        return;
    gameprotocol::sendRequestItemInfo(*m_protocolGame, wireId(item), item->getSubType(), index);
}

// --- trade and quick loot ----------------------------------------------------------

void Game::buyItem(const ItemPtr& item, uint16_t amount, bool first, bool second)
{
    if (!canPerformGameAction() || !item)
        return;
    gameprotocol::sendBuyItem(*m_protocolGame, wireId(item), uint8_t(item->getCountOrSubType()), amount, first, second);
}

void Game::sellItem(const ItemPtr& item, uint16_t amount, bool flag)
{
    if (!canPerformGameAction() || !item)
        return;
    gameprotocol::sendSellItem(*m_protocolGame, wireId(item), item->getSubType(), amount, flag);
}

void Game::inspectNpcTrade(const ItemPtr& item)
{
    if (!canPerformGameAction() || !item)
        return;
    gameprotocol::sendInspectNpcTrade(*m_protocolGame, wireId(item), item->getCount());
}

void Game::requestTrade(const ItemPtr& item, const CreaturePtr& creature)
{
    if (!canPerformGameAction() || !item || !creature)
        return;
    gameprotocol::sendRequestTrade(*m_protocolGame, item->getPosition(), wireId(item), item->getStackPos(),
                                   creature->getId());
}

void Game::sendQuickLoot(uint8_t variant, const ItemPtr& item)
{
    if (!canPerformGameAction())
        return;
    if (!item) {
        gameprotocol::sendQuickLoot(*m_protocolGame, variant, kZeroPosition, 0, 0);
        return;
    }
    const Position position = item->getPosition();
    gameprotocol::sendQuickLoot(*m_protocolGame, variant, position.isValid() ? position : kZeroPosition, wireId(item),
                                item->getStackPos());
}

// --- the player's own items --------------------------------------------------------

ItemPtr Game::findPlayerItem(uint32_t itemId, int subType) const
{
    if (m_localPlayer) {
        for (Crv::InventorySlot slot = kFirstSearchedSlot; slot <= kLastSearchedSlot; ++slot) {
            const ItemPtr item = m_localPlayer->getInventoryItem(slot);
            if (item && item->getId() == itemId && (subType == -1 || item->getSubType() == subType))
                return item;
        }
    }
    return m_containers.findItemInContainers(itemId, subType, 0);
}

// --- speech ------------------------------------------------------------------------

void Game::talk(std::string_view text)
{
    if (!canPerformGameAction() || !isGivenText(text))
        return;
    gameprotocol::sendTalk(*m_protocolGame, Crv::MessageSay, 0, {}, text);
}

void Game::talkChannel(Crv::MessageMode mode, uint16_t channelId, std::string_view text)
{
    if (!canPerformGameAction() || !isGivenText(text))
        return;
    gameprotocol::sendTalk(*m_protocolGame, mode, channelId, {}, text);
}

void Game::talkPrivate(Crv::MessageMode mode, std::string_view receiver, std::string_view text)
{
    if (!canPerformGameAction() || !isGivenText(receiver) || !isGivenText(text))
        return;
    gameprotocol::sendTalk(*m_protocolGame, mode, 0, receiver, text);
}

void Game::sendTyping(bool typing)
{
    if (!canPerformGameAction())
        return;
    gameprotocol::sendTyping(*m_protocolGame, typing);
}
