#pragma once

// The imbuement records that the imbuing window and the imbuement tracker
// hand to the scripts. Plain values; the items they name stay alive through
// the shared references the records hold.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Item;
using ItemPtr = std::shared_ptr<Item>;

// One imbuement the imbuing window offers.
struct Imbuement
{
    uint32_t id = 0;
    std::string name;
    std::string description;
    // The group's name; newer servers send the name of the imbuement's tier.
    std::string group;
    // Picks the group's name; the scripts never see it.
    uint8_t tier = 0;
    uint16_t imageId = 0;
    uint32_t duration = 0;
    bool premiumOnly = false;
    // The astral sources it needs: each item with its description.
    std::vector<std::pair<ItemPtr, std::string>> sources;
    uint32_t cost = 0;
    // Chance of success in percent.
    uint8_t successRate = 0;
    uint32_t protectionCost = 0;

    bool operator==(const Imbuement&) const = default;
};

// One occupied imbuement slot of an equipped item.
struct ImbuementSlot
{
    // The slot's index, the same as its key in the item's slots.
    uint8_t id = 0;
    std::string name;
    uint16_t iconId = 0;
    // The time it has left.
    uint32_t duration = 0;
    // Whether it is running.
    bool state = false;

    bool operator==(const ImbuementSlot&) const = default;
};

// One equipped item of the imbuement tracker with its active imbuements.
struct ImbuementTrackerItem
{
    // The inventory slot that holds the item.
    uint8_t slot = 0;
    // How many imbuement slots the item has; only the occupied ones are in
    // slots, by their index.
    uint8_t totalSlots = 0;
    ItemPtr item;
    std::map<uint8_t, ImbuementSlot> slots;

    bool operator==(const ImbuementTrackerItem&) const = default;
};
