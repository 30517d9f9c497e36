// The imbuing window and the imbuement tracker. The window message opens the
// window plainly, or fills it for an item or for a scroll, with the
// imbuements that can be applied and the items they need; the tracker message
// lists the equipped items with their active imbuements; a third closes the
// window. They go to the scripts as events of g_game; the client keeps no
// imbuement state.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/app/logger.h"
#include "core/stdext/exception.h"
#include "game/protocol/feature_windows/feature_window_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/game_value_casts.h"
#include "game/session/imbuement_records.h"
#include "game/world/item.h"
#include "script/lua_interface.h"

namespace {

// From this client version the window message starts with its window type,
// an imbuement names its tier instead of its group, and the premium flag,
// the success rate and the protection cost are no longer sent.
constexpr uint16_t kFirstTieredVersion = 1510;

// The window types of the tiered window message.
constexpr uint8_t kPlainWindow = 0;
constexpr uint8_t kItemWindow = 1;
constexpr uint8_t kScrollWindow = 2;

// A slot entry with this flag carries an imbuement and its two numbers; any
// other flag is an empty slot.
constexpr uint8_t kFilledSlot = 1;

// The success rate of every imbuement of a tiered window.
constexpr uint8_t kTieredSuccessRate = 100;

// The group names of the tiers; a higher tier is unknown.
constexpr std::array<const char*, 3> kTierNames = {"Basic", "Intricate", "Powerful"};
constexpr const char* kUnknownTier = "Unknown";

// The slots of an item that carry an imbuement, by their index in the
// message: the imbuement with its first and second number.
using FilledSlots = std::map<uint8_t, std::tuple<Imbuement, uint32_t, uint32_t>>;

bool tiered()
{
    return worldreading::clientVersion() >= kFirstTieredVersion;
}

// An item as the imbuing window names it, by id and count.
ItemPtr countedItem(uint16_t itemId, uint16_t count)
{
    const ItemPtr item = Item::create(itemId);
    item->setCount(count);
    item->updatePatterns();
    return item;
}

// The needed items close every filled window. The count is the server's
// word only: the items are read one by one, so a count beyond the message
// fails at its end, not in an allocation.
std::vector<ItemPtr> readNeededItems(InputMessage& msg)
{
    const uint32_t count = msg.getU32();
    std::vector<ItemPtr> items;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg.getU16();
        items.push_back(countedItem(itemId, msg.getU16()));
    }
    return items;
}

} // namespace

Imbuement gameprotocol::getImbuementInfo(const InputMessagePtr& msg)
{
    const bool newer = tiered();
    Imbuement imbuement;
    imbuement.id = msg->getU32();
    imbuement.name = msg->getString();
    imbuement.description = msg->getString();
    if (newer) {
        imbuement.tier = msg->getU8();
        imbuement.group = imbuement.tier < kTierNames.size() ? kTierNames[imbuement.tier] : kUnknownTier;
    } else {
        imbuement.group = msg->getString();
    }
    imbuement.imageId = msg->getU16();
    imbuement.duration = msg->getU32();
    if (!newer)
        imbuement.premiumOnly = msg->getU8() != 0;
    const uint8_t sources = msg->getU8();
    for (uint8_t i = 0; i < sources; ++i) {
        const uint16_t itemId = msg->getU16();
        std::string description = msg->getString();
        imbuement.sources.emplace_back(countedItem(itemId, msg->getU16()), std::move(description));
    }
    imbuement.cost = msg->getU32();
    if (newer) {
        imbuement.successRate = kTieredSuccessRate;
    } else {
        imbuement.successRate = msg->getU8();
        imbuement.protectionCost = msg->getU32();
    }
    return imbuement;
}

void gameprotocol::parseImbuementWindow(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    bool itemTier = false;
    uint16_t itemId = 0;
    if (tiered()) {
        const uint8_t windowType = msg->getU8();
        if (windowType == kPlainWindow) {
            msg->getU8();
            const uint16_t first = msg->getU16();
            const uint32_t second = msg->getU32();
            g_lua.callGlobalField("g_game", "onOpenImbuementWindow", first, second);
            return;
        }
        if (windowType == kScrollWindow) {
            worldreading::skipField(*msg, 3);
            const uint16_t count = msg->getU16();
            std::vector<Imbuement> imbuements;
            for (uint16_t i = 0; i < count; ++i)
                imbuements.push_back(getImbuementInfo(msg));
            const std::vector<ItemPtr> items = readNeededItems(*msg);
            g_lua.callGlobalField("g_game", "onImbuementScroll", imbuements, items);
            return;
        }
        if (windowType != kItemWindow) {
            // What follows has a layout the client does not know: it is no
            // opcode either, so the rest of the message goes unread.
            g_logger.warning("ProtocolGame::parseImbuementWindow: unexpected windowType {}", windowType);
            worldreading::skipRest(*msg);
            return;
        }
        msg->getU8();
        itemId = msg->getU16();
        const ThingType* type = worldreading::findItemType(itemId);
        if (!type)
            throw stdext::exception("ProtocolGame::parseImbuementWindow: unable to resolve thing type for item id {}",
                                    itemId);
        itemTier = type->getClassification() != 0;
    } else {
        itemId = msg->getU16();
        itemTier = worldreading::isClassifiedItem(itemId);
    }

    const uint8_t tier = itemTier ? msg->getU8() : 0;
    const uint8_t slotCount = msg->getU8();
    FilledSlots slots;
    for (uint8_t slot = 0; slot < slotCount; ++slot) {
        if (msg->getU8() != kFilledSlot)
            continue;
        Imbuement imbuement = getImbuementInfo(msg);
        const uint32_t first = msg->getU32();
        const uint32_t second = msg->getU32();
        slots.emplace(slot, std::make_tuple(std::move(imbuement), first, second));
    }
    const uint16_t available = msg->getU16();
    std::vector<Imbuement> imbuements;
    for (uint16_t i = 0; i < available; ++i)
        imbuements.push_back(getImbuementInfo(msg));
    const std::vector<ItemPtr> items = readNeededItems(*msg);
    g_lua.callGlobalField("g_game", "onImbuementItem", itemId, tier, slotCount, slots, imbuements, items);
}

void gameprotocol::parseImbuementDurations(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t count = msg->getU8();
    std::vector<ImbuementTrackerItem> items;
    items.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        ImbuementTrackerItem entry;
        entry.slot = msg->getU8();
        entry.item = getItem(msg);
        entry.totalSlots = msg->getU8();
        for (uint8_t index = 0; index < entry.totalSlots; ++index) {
            if (msg->getU8() == 0)
                continue;
            ImbuementSlot slot;
            slot.id = index;
            slot.name = msg->getString();
            slot.iconId = msg->getU16();
            slot.duration = msg->getU32();
            slot.state = msg->getU8() != 0;
            entry.slots.emplace(index, std::move(slot));
        }
        items.push_back(std::move(entry));
    }
    g_lua.callGlobalField("g_game", "onUpdateImbuementTracker", items);
}

void gameprotocol::parseCloseImbuementWindow(ProtocolGame& /*protocol*/, const InputMessagePtr& /*msg*/)
{
    g_lua.callGlobalField("g_game", "onCloseImbuementWindow");
}
