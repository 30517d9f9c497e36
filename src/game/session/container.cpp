// An open container window and the slot arithmetic of its pages.

#include "game/session/container.h"

#include <algorithm>
#include <utility>

#include "core/app/logger.h"
#include "game/world/item.h"
#include "script/lua_interface.h"
#include "script/lua_object_templates.h"

namespace {

constexpr int32_t kContainerX = 65535;
constexpr int32_t kContainerBit = 0x40;

} // namespace

Container::Container(uint8_t id, uint8_t capacity, std::string name, ItemPtr containerItem, bool hasParent,
                     bool unlocked, bool hasPages, uint16_t size, uint16_t firstIndex) :
    m_id(id),
    m_capacity(capacity), m_containerItem(std::move(containerItem)), m_name(std::move(name)), m_hasParent(hasParent),
    m_unlocked(unlocked), m_hasPages(hasPages), m_size(size), m_firstIndex(firstIndex)
{
}

ItemPtr Container::getItem(int slot) const
{
    if (slot < 0 || slot >= int(m_items.size()))
        return nullptr;
    return m_items[size_t(slot)];
}

Position Container::getSlotPosition(int slot) const
{
    return {kContainerX, kContainerBit | m_id, uint8_t(slot)};
}

ItemPtr Container::findItemById(uint32_t itemId, int subType, uint8_t tier) const
{
    const auto it = std::ranges::find_if(m_items, [&](const ItemPtr& item) {
        return item->getId() == itemId && item->getTier() == tier &&
               (subType == -1 || item->getCountOrSubType() == subType);
    });
    return it == m_items.end() ? nullptr : *it;
}

void Container::onOpen(const ContainerPtr& previous)
{
    callLuaField("onOpen", previous);
}

void Container::onClose()
{
    m_closed = true;
    callLuaField("onClose");
}

void Container::onAddItems(const std::vector<ItemPtr>& items)
{
    for (const ItemPtr& item : items) {
        if (item)
            m_items.push_back(item);
    }
    updateItemsPositions();
}

void Container::onAddItem(const ItemPtr& item, int slot)
{
    if (item)
        addItem(item, slot);
}

void Container::onUpdateItem(int slot, const ItemPtr& item)
{
    if (!item)
        return;
    const int local = slot - m_firstIndex;
    if (local < 0 || local >= int(m_items.size())) {
        g_logger.traceError("slot not found");
        return;
    }
    ItemPtr old = std::exchange(m_items[size_t(local)], item);
    item->setPosition(getSlotPosition(local));
    callLuaField("onUpdateItem", local, item, old);
}

void Container::onRemoveItem(int slot, const ItemPtr& lastItem)
{
    removeItem(slot, lastItem);
}

bool Container::addItem(const ItemPtr& item, int slot)
{
    int local = slot - m_firstIndex;
    // Outside the shown page of a paged container, before it or beyond it:
    // the item lies on another page and only counts.
    if (m_hasPages && (local < 0 || local >= m_capacity)) {
        ++m_size;
        callLuaField("onSizeChange", m_size);
        return true;
    }
    // Before the items of a container without pages: refused, as a removal
    // there is; the size stays.
    if (local < 0) {
        g_logger.traceError("slot not found");
        return false;
    }
    // A full page gives up its last shown item; the size counts that one
    // still.
    if (!m_items.empty() && m_items.size() == size_t(m_capacity) && removeItem(m_firstIndex + m_capacity - 1, nullptr))
        ++m_size;
    local = std::min(local, int(m_items.size()));
    m_items.insert(m_items.begin() + local, item);
    ++m_size;
    updateItemsPositions();
    callLuaField("onSizeChange", m_size);
    callLuaField("onAddItem", local, item);
    return true;
}

bool Container::removeItem(int slot, const ItemPtr& lastItem)
{
    const int local = slot - m_firstIndex;
    if (m_hasPages && local >= int(m_items.size())) {
        --m_size;
        callLuaField("onSizeChange", m_size);
        return true;
    }
    if (local < 0 || local >= int(m_items.size())) {
        g_logger.traceError("slot not found");
        return false;
    }
    const ItemPtr removed = m_items[size_t(local)];
    m_items.erase(m_items.begin() + local);
    // The next item of the following page slides into the last slot; the
    // size counts the removal only.
    if (lastItem && addItem(lastItem, m_firstIndex + m_capacity - 1))
        --m_size;
    --m_size;
    updateItemsPositions();
    callLuaField("onSizeChange", m_size);
    callLuaField("onRemoveItem", local, removed);
    return true;
}

void Container::updateItemsPositions()
{
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setPosition(getSlotPosition(int(i)), 0);
}
