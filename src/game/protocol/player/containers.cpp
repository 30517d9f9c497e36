// The container messages: a container window opened with its shown items,
// closed, and an item added, replaced or removed at an absolute slot. Every
// field is read before the session hears of it, so a message cut short or
// naming an invalid item changes no container.

#include <cstdint>
#include <string>
#include <vector>

#include "game/protocol/player/player_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game.h"
#include "net/input_message.h"

namespace {

using worldreading::clientVersion;
using worldreading::feature;
using worldreading::readU16Or8;
using worldreading::skipField;

// From this version an open container carries a byte after its parent flag.
constexpr uint16_t kOpenExtraByteAfterVersion = 1280;
// From this version an open container ends with two bytes.
constexpr uint16_t kOpenTailBytesAfterVersion = 1339;
constexpr int kOpenTailBytes = 2;

bool paged()
{
    return feature(Crv::kFeatureContainerPagination);
}

uint16_t readSlot(InputMessage& msg)
{
    return readU16Or8(msg, Crv::kFeatureContainerPagination);
}

} // namespace

void gameprotocol::parseOpenContainer(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t containerId = msg->getU8();
    const ItemPtr containerItem = getItem(msg);
    const std::string name = msg->getString();
    const uint8_t capacity = msg->getU8();
    const bool hasParent = msg->getU8() != 0;
    if (clientVersion() > kOpenExtraByteAfterVersion)
        msg->getU8();
    bool isUnlocked = true;
    bool hasPages = false;
    uint16_t containerSize = 0;
    uint16_t firstIndex = 0;
    if (paged()) {
        isUnlocked = msg->getU8() != 0;
        hasPages = msg->getU8() != 0;
        containerSize = msg->getU16();
        firstIndex = msg->getU16();
    }
    const uint8_t itemCount = msg->getU8();
    std::vector<ItemPtr> items;
    items.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i)
        items.push_back(getItem(msg));
    if (feature(Crv::kFeatureContainerCategories)) {
        msg->getU8();
        const uint8_t categoryCount = msg->getU8();
        for (int i = 0; i < categoryCount; ++i) {
            msg->getU8();
            msg->getString();
        }
    }
    if (clientVersion() > kOpenTailBytesAfterVersion)
        skipField(*msg, kOpenTailBytes);
    g_game.containers().processOpenContainer(containerId, containerItem, name, capacity, hasParent, items, isUnlocked,
                                             hasPages, containerSize, firstIndex);
}

void gameprotocol::parseCloseContainer(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    g_game.containers().processCloseContainer(msg->getU8());
}

void gameprotocol::parseContainerAddItem(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t containerId = msg->getU8();
    // Without pages every added item goes to the front.
    const uint16_t slot = paged() ? msg->getU16() : 0;
    const ItemPtr item = getItem(msg);
    g_game.containers().processContainerAddItem(containerId, item, slot);
}

void gameprotocol::parseContainerUpdateItem(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t containerId = msg->getU8();
    const uint16_t slot = readSlot(*msg);
    const ItemPtr item = getItem(msg);
    g_game.containers().processContainerUpdateItem(containerId, slot, item);
}

void gameprotocol::parseContainerRemoveItem(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t containerId = msg->getU8();
    const uint16_t slot = readSlot(*msg);
    ItemPtr lastItem;
    // A paged container names the item that slides into the page's last
    // slot, or 0 for none.
    if (paged()) {
        if (const uint16_t lastItemId = msg->getU16(); lastItemId != 0)
            lastItem = getItem(msg, lastItemId);
    }
    g_game.containers().processContainerRemoveItem(containerId, slot, lastItem);
}
