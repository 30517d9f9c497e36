// The local player's equipment and what it carries: slots, equipped decay
// clocks and item counts.

#include "core/app/logger.h"
#include "game/protocol/session/session_features.h"
#include "game/session/container.h"
#include "game/session/game.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "script/lua_object_templates.h"

namespace {

// Starts an equipped item's clock when its type expires in that slot, and
// stops a running one otherwise.
void manageDecayClock(Item& item, Crv::InventorySlot slot)
{
    if (item.getDurationTime() == 0 || item.getClothSlot() != slot)
        return;
    if ((item.hasExpire() || item.hasClockExpire()) && !item.isDecaying())
        item.setDecaying(true);
    else if (item.isDecaying())
        item.setDecaying(false);
}

// Empty slots count as 0, so callers needn't check. The tier must match exactly; tier 0 doesn't
// stand for any tier.
uint32_t countOf(const ItemPtr& item, uint16_t itemId, uint8_t tier)
{
    if (!item || item->getId() != itemId || item->getTier() != tier)
        return 0;
    return item->isStackable() ? uint32_t(item->getCount()) : 1;
}

} // namespace

void LocalPlayer::setInventoryItem(Crv::InventorySlot slot, const ItemPtr& item)
{
    if (slot >= Crv::kInventorySlotCount) {
        g_logger.traceError("invalid slot");
        return;
    }
    // Compares pointers, not contents: a different object for an equal item still raises the
    // event.
    if (m_inventoryItems[slot] == item)
        return;
    // Keeps the replaced item alive until the event has been raised with it.
    const ItemPtr previous = std::exchange(m_inventoryItems[slot], item);
    if (item && g_game.getFeature(Crv::kFeatureItemDurations))
        manageDecayClock(*item, slot);
    callLuaField("onInventoryChange", slot, item, previous);
}

ItemPtr LocalPlayer::getInventoryItem(Crv::InventorySlot slot) const
{
    return slot < Crv::kInventorySlotCount ? m_inventoryItems[slot] : nullptr;
}

uint32_t LocalPlayer::getInventoryCount(uint16_t itemId, uint8_t tier) const
{
    if (itemId == 0)
        return 0;
    // An entry in the cache wins, even one of 0. Only pairs it lacks are counted by hand.
    if (const auto it = m_inventoryCountCache.find({itemId, tier}); it != m_inventoryCountCache.end())
        return it->second;
    uint32_t count = 0;
    for (const ItemPtr& item : m_inventoryItems)
        count += countOf(item, itemId, tier);
    // Added to the equipment: a stack of 40 in a slot and one of 60 in a container make 100.
    for (const auto& [id, container] : g_game.containers().getContainers()) {
        if (!container)
            continue;
        for (const ItemPtr& item : container->getItems())
            count += countOf(item, itemId, tier);
    }
    return count;
}

void LocalPlayer::setInventoryCountCache(InventoryCountCache& cache)
{
    m_inventoryCountCache = std::move(cache);
    // A moved-from map may hold anything, so only this clear makes sure the caller's is empty.
    cache.clear();
}

bool LocalPlayer::hasEquippedItemId(uint16_t itemId, uint8_t tier) const
{
    if (itemId == 0)
        return false;
    // Looks at the slots themselves, never at the count cache or the containers, so a carried but
    // unworn item doesn't count.
    for (const ItemPtr& item : m_inventoryItems) {
        if (item && item->getId() == itemId && item->getTier() == tier)
            return true;
    }
    return false;
}
