// The inspection messages: the state of an inspection, the detail of an
// inspected item or character and the information lines of items. Each reads
// its whole message before anything reaches the scripts, so a message cut
// short raises nothing.

#include "game/protocol/feature_windows/inspection.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "game/protocol/feature_windows/feature_window_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/session_features.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/game_value_casts.h"
#include "game/session/server_news.h"
#include "game/world/item.h"
#include "script/lua_interface.h"

namespace {

// The detail of a character rather than of an item; its record is always of
// the character inspection type.
constexpr uint8_t kCharacterDetail = 1;
constexpr uint8_t kCharacterInspectionType = 3;

// A u8 count of imbuement ids, then the ids.
std::vector<uint16_t> readImbuements(InputMessage& msg)
{
    // The count sizes the list, so the loop takes exactly that many ids; a count of 0 gives an
    // empty list and uses up one byte.
    std::vector<uint16_t> imbuements(msg.getU8());
    for (uint16_t& id : imbuements)
        id = msg.getU16();
    return imbuements;
}

// A u8 count, then that many description lines.
void readDescriptionList(InputMessage& msg, std::vector<InspectionDescription>& descriptions)
{
    // The count is an argument, so it is read before the callee takes the first label.
    inspection::readInspectionDescriptions(msg, descriptions, msg.getU8());
}

} // namespace

namespace inspection {

void readInspectionDescriptions(InputMessage& msg, std::vector<InspectionDescription>& descriptions, uint8_t count)
{
    if (descriptions.capacity() < count)
        descriptions.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        // Label and text go through named locals because the order in which a call evaluates its
        // arguments is not fixed; two getString calls inside emplace_back could swap them.
        std::string label = msg.getString();
        std::string text = msg.getString();
        descriptions.emplace_back(std::move(label), std::move(text));
    }
}

// Reads in strict message order, since no field carries a tag or a length of its own to recover
// by. The caller has already taken the item count and the creature id from the message.
EncyclopediaCharacterInspection readEncyclopediaCharacterInspectionData(const InputMessagePtr& msg, uint8_t itemCount,
                                                                        uint32_t creatureId)
{
    EncyclopediaCharacterInspection inspection;
    inspection.inspectionType = kCharacterInspectionType;
    inspection.creatureId = creatureId;
    inspection.inventoryItems.reserve(itemCount);
    for (uint8_t i = 0; i < itemCount; ++i) {
        InspectionInventoryItem entry;
        entry.slot = msg->getU8();
        entry.name = msg->getString();
        entry.item = gameprotocol::getItem(msg, 0);
        entry.imbuements = readImbuements(*msg);
        readDescriptionList(*msg, entry.descriptions);
        inspection.inventoryItems.push_back(std::move(entry));
    }
    inspection.playerName = msg->getString();
    inspection.outfit = gameprotocol::getOutfit(msg, false);
    // These four fields are in the message only with the feature. Reading them without it would
    // eat into the description count and lines that come next.
    if (gameFeatures().getFeature(Crv::kFeatureWingsAurasEffects)) {
        inspection.outfit.setWing(msg->getU16());
        inspection.outfit.setAura(msg->getU16());
        inspection.outfit.setEffect(msg->getU16());
        // The shader is a string, unlike the three u16 ids before it.
        inspection.outfit.setShader(msg->getString());
    }
    readDescriptionList(*msg, inspection.playerDescriptions);
    return inspection;
}

} // namespace inspection

void gameprotocol::parseInspectionState(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t playerId = msg->getU32();
    const uint8_t state = msg->getU8();
    servernews::processInspectionState(playerId, state);
}

void gameprotocol::parseEncyclopediaItemDetail(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t kind = msg->getU8();
    // Read for both kinds because it stands before the creature id, but only an item's record
    // keeps it; a character's record gets the fixed type instead.
    const uint8_t inspectionType = msg->getU8();
    const uint32_t creatureId = msg->getU32();
    if (kind == kCharacterDetail) {
        // The reader takes the count as a parameter, so it has to be read here, just before the
        // call.
        const uint8_t itemCount = msg->getU8();
        const EncyclopediaCharacterInspection inspection =
            inspection::readEncyclopediaCharacterInspectionData(msg, itemCount, creatureId);
        g_lua.callGlobalField("g_game", "onParseCharacterInspection", inspection);
        // The two kinds share only the first three fields, so a character must not run on into the
        // item layout below.
        return;
    }
    ItemInspectionData data;
    data.inspectionType = inspectionType;
    data.creatureId = creatureId;
    // This byte is dropped, but it must be consumed or the name after it would be read one byte
    // early.
    msg->getU8();
    data.name = msg->getString();
    data.item = getItem(msg, 0);
    data.imbuements = readImbuements(*msg);
    readDescriptionList(*msg, data.descriptions);
    servernews::processItemDetail(data);
}

void gameprotocol::parseItemInfo(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    std::vector<std::tuple<ItemPtr, std::string>> entries(msg->getU8());
    for (auto& [item, description] : entries) {
        item = Item::create(msg->getU16());
        // The count is a u16 or a u8 depending on the feature, and it is set before updatePatterns
        // runs, so the patterns are worked out on an item that already has its count.
        item->setCount(worldreading::readU16Or8(msg, Crv::kFeatureCountU16));
        item->updatePatterns();
        description = msg->getString();
    }
    // Raised once for the whole list, also when the count was 0 and the list is empty.
    g_lua.callGlobalField("g_game", "onItemInfo", entries);
}
