// The hunting trackers, the supply stash and whether it may be opened, the
// quick-loot containers and the party analyser. What is read goes to the
// scripts as it stands, the party analyser through the session, which bounds
// how often it is raised; the item prices are read and dropped (the
// experience tracker's two values are dropped by its opcode row).

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "game/assets/thing_type_manager.h"
#include "game/protocol/player/player_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game.h"
#include "game/session/tracker_records.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

// Impact kinds that carry an element, and the one that also names its source.
constexpr uint8_t kImpactWithElement = 1;
constexpr uint8_t kImpactWithElementAndName = 2;
// Quick-loot entries carry a second item id after this client version.
constexpr uint16_t kLastVersionWithOneLootItem = 1331;
// The supply stash ends with a u16 up to this protocol version.
constexpr uint16_t kLastProtocolWithStashTail = 1409;
// Item prices carry a tier byte for classified items and a u64 price after
// this client version.
constexpr uint16_t kLastVersionWithNarrowPrices = 1280;
// The special container carries a second byte above this protocol version.
constexpr uint16_t kLastProtocolWithOneContainerByte = 1219;

// Whether a price entry carries a tier: the id must be a known item id, asked
// first so that an unknown one logs nothing, with a classified type.
bool carriesTier(uint16_t itemId)
{
    return g_things.isValidDatId(itemId, ThingCategoryItem) && worldreading::isClassifiedItem(itemId);
}

} // namespace

void gameprotocol::parseUpdateSupplyTracker(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint16_t itemId = msg->getU16();
    g_lua.callGlobalField("g_game", "onSupplyTracker", itemId);
}

void gameprotocol::parseUpdateImpactTracker(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t kind = msg->getU8();
    const uint32_t amount = msg->getU32();
    uint8_t element = 0;
    std::string name;
    if (kind == kImpactWithElement) {
        element = msg->getU8();
    } else if (kind == kImpactWithElementAndName) {
        element = msg->getU8();
        name = msg->getString();
    }
    g_lua.callGlobalField("g_game", "onImpactTracker", kind, amount, element, name);
}

void gameprotocol::parseLootContainers(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const bool flag = msg->getU8() != 0;
    const bool secondItem = g_game.getClientVersion() > kLastVersionWithOneLootItem;
    std::vector<std::tuple<uint8_t, uint16_t, uint16_t>> containers(msg->getU8());
    for (auto& [category, containerId, secondId] : containers) {
        category = msg->getU8();
        containerId = msg->getU16();
        secondId = secondItem ? msg->getU16() : 0;
    }
    g_lua.callGlobalField("g_game", "onQuickLootContainers", flag, containers);
}

void gameprotocol::parseSupplyStash(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    std::vector<std::tuple<uint16_t, uint32_t>> entries(msg->getU16());
    for (auto& [itemId, count] : entries) {
        itemId = msg->getU16();
        count = msg->getU32();
    }
    if (g_game.getProtocolVersion() <= kLastProtocolWithStashTail)
        msg->getU16();
    g_lua.callGlobalField("g_game", "onSupplyStashEnter", entries);
}

void gameprotocol::parsePartyAnalyzer(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    PartyAnalyzerUpdate update;
    update.firstValue = msg->getU32();
    update.secondValue = msg->getU32();
    update.thirdValue = msg->getU8();
    update.members.resize(msg->getU8());
    for (auto& member : update.members) {
        member.memberID = msg->getU32();
        member.highlight = msg->getU8();
        member.loot = msg->getU64();
        member.supply = msg->getU64();
        member.damage = msg->getU64();
        member.healing = msg->getU64();
    }
    if (msg->getU8() != 0) {
        update.names.resize(msg->getU8());
        for (auto& name : update.names) {
            name.memberID = msg->getU32();
            name.memberName = msg->getString();
        }
    }
    g_game.processPartyAnalyzer(update);
}

void gameprotocol::parseItemsPrice(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const bool wide = g_game.getClientVersion() > kLastVersionWithNarrowPrices;
    const uint16_t count = msg->getU16();
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        if (wide) {
            if (carriesTier(itemId))
                msg->getU8();
            msg->getU64();
        } else {
            msg->getU32();
        }
    }
}

void gameprotocol::parseSpecialContainer(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const bool available = msg->getU8() != 0;
    if (g_game.getProtocolVersion() > kLastProtocolWithOneContainerByte)
        msg->getU8();
    if (const LocalPlayerPtr& player = protocol.getLocalPlayer())
        player->setSupplyStashAvailable(available);
}
