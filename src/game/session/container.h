#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/app/lua_object.h"
#include "game/map/position.h"

class Container;
class Item;
using ContainerPtr = std::shared_ptr<Container>;
using ItemPtr = std::shared_ptr<Item>;

// An open container window: the items the server shows of a backpack, a
// depot or a corpse, in slot order. A paged container shows one page of
// `capacity` slots starting at the absolute slot `firstIndex`; entry i of the
// items sits at absolute slot firstIndex + i and carries the slot position of
// local slot i. The session routes the server's container messages here,
// and the container raises its script events on itself: "onOpen",
// "onClose", "onAddItem", "onUpdateItem", "onRemoveItem" and "onSizeChange".
class Container : public LuaObject
{
public:
    Container(uint8_t id, uint8_t capacity, std::string name, ItemPtr containerItem, bool hasParent, bool unlocked,
              bool hasPages, uint16_t size, uint16_t firstIndex);

    // Local slots are 0-based from the first index; empty outside the items.
    ItemPtr getItem(int slot) const;
    const std::deque<ItemPtr>& getItems() const { return m_items; }
    int getItemsCount() const { return int(m_items.size()); }
    // x 65535, y 0x40 with the id, z the local slot (as a byte).
    Position getSlotPosition(int slot) const;
    const std::string& getName() const { return m_name; }
    int getId() const { return m_id; }
    int getCapacity() const { return m_capacity; }
    const ItemPtr& getContainerItem() const { return m_containerItem; }
    bool hasParent() const { return m_hasParent; }
    bool isClosed() const { return m_closed; }
    bool isUnlocked() const { return m_unlocked; }
    bool hasPages() const { return m_hasPages; }
    // What the server counts in all, pages included; wraps as a u16.
    int getSize() const { return m_size; }
    int getFirstIndex() const { return m_firstIndex; }
    // The first item with the id and tier and, unless subType is -1, that
    // count or fluid; empty when none.
    ItemPtr findItemById(uint32_t itemId, int subType, uint8_t tier) const;

    // The session's steps. Slots given here are absolute slot numbers.
    // onOpen raises "onOpen" with the container this one replaces (or
    // none); onClose marks it closed and raises "onClose".
    void onOpen(const ContainerPtr& previous);
    void onClose();
    // Appends the items in order and gives them their slot positions.
    void onAddItems(const std::vector<ItemPtr>& items);
    // An item outside the shown page of a paged container, before its first
    // index or beyond its capacity, lies on another page and only counts:
    // the size grows by one and "onSizeChange" is raised. A full page gives
    // up its last item first. A slot before the items of a container
    // without pages is refused just as a removal at such a slot is: "slot
    // not found" is logged and nothing changes, the size included. A slot
    // beyond the shown items (below the capacity) puts the item at the back.
    void onAddItem(const ItemPtr& item, int slot);
    // A slot outside the shown items is logged and changes nothing.
    void onUpdateItem(int slot, const ItemPtr& item);
    // A slot beyond the shown items of a paged container only counts; the
    // last item (when given) slides into the page's last slot.
    void onRemoveItem(int slot, const ItemPtr& lastItem);

private:
    // Each answers whether the size moved.
    bool addItem(const ItemPtr& item, int slot);
    bool removeItem(int slot, const ItemPtr& lastItem);
    void updateItemsPositions();

    uint8_t m_id;
    uint8_t m_capacity;
    ItemPtr m_containerItem;
    std::string m_name;
    bool m_hasParent;
    bool m_closed = false;
    bool m_unlocked;
    bool m_hasPages;
    uint16_t m_size;
    uint16_t m_firstIndex;
    std::deque<ItemPtr> m_items;
};
