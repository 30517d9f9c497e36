#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/app/lua_object.h"

class Container;
class Item;
using ContainerPtr = std::shared_ptr<Container>;
using ItemPtr = std::shared_ptr<Item>;

// An open container window: its id and its items in order. The session opens
// and fills it with the container messages.
class Container : public LuaObject
{
public:
    explicit Container(int id) : m_id(id) {}

    int getId() const { return m_id; }
    const std::vector<ItemPtr>& getItems() const { return m_items; }
    void addItem(const ItemPtr& item) { m_items.push_back(item); }
    // The first item in slot order with the id and tier and, unless the
    // sub-type is -1, that count or fluid; none when no item matches.
    ItemPtr findItemById(uint32_t itemId, int subType, uint8_t tier) const;

private:
    int m_id;
    std::vector<ItemPtr> m_items;
};
