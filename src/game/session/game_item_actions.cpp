// The player's actions on things: using, opening, moving, looking at,
// rotating, wrapping and equipping things, NPC and player trade, quick loot,
// and the search of the player's own items.

#include "game/session/game_item_actions.h"

#include <cstdint>

#include "game/assets/thing_type.h"
#include "game/assets/thing_type_manager.h"
#include "game/protocol/chat/chat_requests.h"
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
    // An id of 0x12345 goes out as 0x2345. Creature ids may need more than 16 bits, which is why
    // move and look put kCreatureThingId in their place.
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
    // A creature is named by its whole id, so neither its tile nor its stack position is sent.
    if (target->isCreature())
        gameprotocol::sendUseOnCreature(protocol, from, itemId, stackPos, target->getId());
    else
        gameprotocol::sendUseItemWith(protocol, from, itemId, stackPos, target->getPosition(), wireId(target),
                                      target->getStackPos());
}

} // namespace

// --- using and opening -------------------------------------------------------------

void GameItemActions::use(const ThingPtr& thing)
{
    // The guard comes before getProtocolGame() is dereferenced; the other actions keep the same
    // order.
    if (!m_game.canPerformGameAction() || !thing)
        return;
    const Position position = usePosition(thing);
    const uint16_t id = wireId(thing);
    const int stackPos = thing->getStackPos();
    // The id is chosen before the send because the message carries it, and reserved right after.
    // If 2 is the smallest free id, this use asks for 2 and a second use straight away gets a
    // higher one, though no container has opened yet.
    const int containerId = m_game.containers().findEmptyContainerId();
    gameprotocol::sendUseItem(*m_game.getProtocolGame(), position, id, stackPos, containerId);
    m_game.containers().reserveContainerId(containerId);
    // Raised after the reservation, so a handler that itself calls use() is given another
    // container id.
    g_lua.callGlobalField("g_game", "onUse", position, uint32_t(id), stackPos, 0);
}

void GameItemActions::useWith(const ItemPtr& item, const ThingPtr& target)
{
    if (!m_game.canPerformGameAction() || !item || !target)
        return;
    const Position position = usePosition(item);
    const uint16_t id = wireId(item);
    const int stackPos = item->getStackPos();
    // This message carries no container id, so unlike use() nothing is reserved.
    sendUseWith(*m_game.getProtocolGame(), position, id, stackPos, target);
    g_lua.callGlobalField("g_game", "onUseWith", position, uint32_t(id), target, stackPos);
}

void GameItemActions::useInventoryItem(uint16_t itemId)
{
    if (!m_game.canPerformGameAction() || !g_things.isValidDatId(itemId, ThingCategoryItem))
        return;
    // A type id has no slot behind it, so the stack position is 0. The last 0 is the container id,
    // fixed here and not reserved.
    gameprotocol::sendUseItem(*m_game.getProtocolGame(), kInventoryPosition, itemId, 0, 0);
    g_lua.callGlobalField("g_game", "onUse", kInventoryPosition, uint32_t(itemId), 0, 0);
}

void GameItemActions::useInventoryItemWith(uint16_t itemId, const ThingPtr& target)
{
    if (!m_game.canPerformGameAction() || !target)
        return;
    // Version 779 looks for an own item first, 780 does not. A found item goes through useWith,
    // which sends its real position and raises the event itself, hence the return; without the
    // return the use would be sent twice. When none is found, the use by type id below still goes
    // out.
    if (m_game.getClientVersion() < kUseByTypeIdVersion) {
        if (const ItemPtr own = findPlayerItem(itemId, -1)) {
            useWith(own, target);
            return;
        }
    }
    sendUseWith(*m_game.getProtocolGame(), kInventoryPosition, itemId, 0, target);
    g_lua.callGlobalField("g_game", "onUseWith", kInventoryPosition, uint32_t(itemId), target, 0);
}

int GameItemActions::open(const ItemPtr& item, const ContainerPtr& previousContainer)
{
    if (!m_game.canPerformGameAction() || !item)
        return -1;
    // Passing the previous container's id makes the server's answer replace that container under
    // the same id; without one, the item opens under a free id.
    const int id = previousContainer ? previousContainer->getId() : m_game.containers().findEmptyContainerId();
    gameprotocol::sendUseItem(*m_game.getProtocolGame(), item->getPosition(), wireId(item), item->getStackPos(), id);
    // A previous container's id is already taken by that container, so only a newly chosen id
    // needs the reservation.
    if (!previousContainer)
        m_game.containers().reserveContainerId(id);
    return id;
}

// --- moving and acting on things ---------------------------------------------------

void GameItemActions::move(const ThingPtr& thing, const Position& toPosition, int count)
{
    if (!m_game.canPerformGameAction() || !thing)
        return;
    const Position from = thing->getPosition();
    if (from == toPosition)
        return;
    // A creature's id does not fit the 16-bit field, so the position and stack position sent with
    // 99 tell which creature is meant.
    const uint16_t id = thing->isCreature() ? kCreatureThingId : wireId(thing);
    gameprotocol::sendMove(*m_game.getProtocolGame(), from, id, thing->getStackPos(), toPosition,
                           count < 1 ? 1 : count);
}

void GameItemActions::moveToParentContainer(const ThingPtr& thing, int count)
{
    // Zero is refused here because move would turn it into 1 and shift an item nobody asked to
    // move.
    if (!m_game.canPerformGameAction() || !thing || count <= 0)
        return;
    const Position from = thing->getPosition();
    // Only the floor changes: a thing at (65535, 64, 3) is sent to (65535, 64, 254). Keeping x and
    // y is what still names the container it lies in.
    move(thing, Position(from.x, from.y, kParentContainerFloor), count);
}

void GameItemActions::look(const ThingPtr& thing, bool isBattleList)
{
    if (!m_game.canPerformGameAction() || !thing)
        return;
    // The comparison is strict: at version 960 a battle list look still goes by position with id
    // 99, and from 961 on it goes by creature id.
    if (isBattleList && thing->isCreature() && m_game.getProtocolVersion() > kLookByCreatureIdAfterVersion) {
        gameprotocol::sendLookCreature(*m_game.getProtocolGame(), thing->getId());
        return;
    }
    const uint16_t id = thing->isCreature() ? kCreatureThingId : wireId(thing);
    gameprotocol::sendLook(*m_game.getProtocolGame(), thing->getPosition(), id, thing->getStackPos());
}

void GameItemActions::rotate(const ThingPtr& thing)
{
    if (!m_game.canPerformGameAction() || !thing)
        return;
    gameprotocol::sendRotateItem(*m_game.getProtocolGame(), thing->getPosition(), wireId(thing), thing->getStackPos());
}

void GameItemActions::wrap(const ThingPtr& thing)
{
    if (!m_game.canPerformGameAction() || !thing)
        return;
    gameprotocol::sendOnWrapItem(*m_game.getProtocolGame(), thing->getPosition(), wireId(thing), thing->getStackPos());
}

void GameItemActions::equipItem(const ItemPtr& item)
{
    if (!m_game.canPerformGameAction() || !item)
        return;
    // Both conditions are needed: with the feature on, an item of classification 0 still takes the
    // count form.
    if (m_game.getFeature(Crv::kFeatureItemTiers) && item->getClassification() != 0)
        gameprotocol::sendEquipItemWithTier(*m_game.getProtocolGame(), wireId(item), item->getTier());
    else
        gameprotocol::sendEquipItemWithCountOrSubType(*m_game.getProtocolGame(), wireId(item),
                                                      item->getCountOrSubType());
}

void GameItemActions::equipItemId(uint16_t itemId, uint8_t value)
{
    if (!m_game.canPerformGameAction())
        return;
    // The order matters: the type is looked up only once the id is known to be valid. An invalid
    // id counts as unclassified and takes the count form.
    const bool classified = m_game.getFeature(Crv::kFeatureItemTiers) &&
                            g_things.isValidDatId(itemId, ThingCategoryItem) &&
                            g_things.getThingType(itemId, ThingCategoryItem)->getClassification() != 0;
    // The same value changes meaning with the branch: 3 is tier 3 for a classified item, and a
    // count or sub-type of 3 for another.
    if (classified)
        gameprotocol::sendEquipItemWithTier(*m_game.getProtocolGame(), itemId, value);
    else
        gameprotocol::sendEquipItemWithCountOrSubType(*m_game.getProtocolGame(), itemId, value);
}

void GameItemActions::requestItemInfo(const ItemPtr& item, uint8_t index)
{
    if (!m_game.canPerformGameAction() || !item)
        return;
    gameprotocol::sendRequestItemInfo(*m_game.getProtocolGame(), wireId(item), item->getSubType(), index);
}

// --- trade and quick loot ----------------------------------------------------------

void GameItemActions::buyItem(const ItemPtr& item, uint16_t amount, bool first, bool second)
{
    if (!m_game.canPerformGameAction() || !item)
        return;
    // The cast keeps the low 8 bits of the item's own count or sub-type, so 300 would go out as
    // 44. The number to buy travels separately in amount.
    gameprotocol::sendBuyItem(*m_game.getProtocolGame(), wireId(item), uint8_t(item->getCountOrSubType()), amount,
                              first, second);
}

void GameItemActions::sellItem(const ItemPtr& item, uint16_t amount, bool flag)
{
    if (!m_game.canPerformGameAction() || !item)
        return;
    gameprotocol::sendSellItem(*m_game.getProtocolGame(), wireId(item), item->getSubType(), amount, flag);
}

void GameItemActions::inspectNpcTrade(const ItemPtr& item)
{
    if (!m_game.canPerformGameAction() || !item)
        return;
    gameprotocol::sendInspectNpcTrade(*m_game.getProtocolGame(), wireId(item), item->getCount());
}

void GameItemActions::requestTrade(const ItemPtr& item, const CreaturePtr& creature)
{
    if (!m_game.canPerformGameAction() || !item || !creature)
        return;
    gameprotocol::sendRequestTrade(*m_game.getProtocolGame(), item->getPosition(), wireId(item), item->getStackPos(),
                                   creature->getId());
}

void GameItemActions::sendQuickLoot(uint8_t variant, const ItemPtr& item)
{
    // A missing item is not refused here, unlike in the other actions: it is a valid request, sent
    // below with id and stack position 0.
    if (!m_game.canPerformGameAction())
        return;
    if (!item) {
        gameprotocol::sendQuickLoot(*m_game.getProtocolGame(), variant, kZeroPosition, 0, 0);
        return;
    }
    const Position position = item->getPosition();
    // An invalid position is replaced, but the item's id and stack position are still sent.
    gameprotocol::sendQuickLoot(*m_game.getProtocolGame(), variant, position.isValid() ? position : kZeroPosition,
                                wireId(item), item->getStackPos());
}

// --- the player's own items --------------------------------------------------------

ItemPtr GameItemActions::findPlayerItem(uint32_t itemId, int subType) const
{
    // Without a local player the inventory is skipped, yet the open containers are still searched.
    if (m_game.getLocalPlayer()) {
        // Slots are tried in ascending order, so a match in slot 2 wins over one in slot 9, and a
        // worn item wins over one in a container.
        for (Crv::InventorySlot slot = kFirstSearchedSlot; slot <= kLastSearchedSlot; ++slot) {
            const ItemPtr item = m_game.getLocalPlayer()->getInventoryItem(slot);
            // The whole id is compared here, not its low 16 bits. A sub-type of -1 accepts
            // whatever the item has; 5 accepts just items whose sub-type is 5.
            if (item && item->getId() == itemId && (subType == -1 || item->getSubType() == subType))
                return item;
        }
    }
    return m_game.containers().findItemInContainers(itemId, subType, 0);
}
