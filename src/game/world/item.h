#pragma once

#include <memory>

#include "game/world/thing.h"

class Item;
using ItemPtr = std::shared_ptr<Item>;

// A thing of the item category: grounds, borders, walls, and everything that
// can be carried. Counts, charges and item drawing join it with the item
// operations.
class Item : public Thing
{
public:
    void setId(uint32_t id) override { m_id = uint16_t(id); }
    bool isItem() const override { return true; }
    ThingType* getThingType() const override;
};
