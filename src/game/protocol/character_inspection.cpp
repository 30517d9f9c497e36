// The character inspection block: each equipped item with its imbuements and
// description lines, then the player's name, outfit and description lines.

#include "game/protocol/character_inspection.h"

#include "game/protocol/protocol_game.h"
#include "game/protocol/session_features.h"
#include "game/protocol/world_reading.h"

namespace {

// The kind of inspection a character's record names.
constexpr uint8_t kCharacterInspection = 3;

// Turns a run of message bytes into an inspection record, field by field in the server's order; a
// read left out or added would shift all that follows. The caller supplies the number of items,
// while the counts of imbuements and descriptions come from the message itself. Items and player
// share one reader for their description lines.
InspectionInventoryItem readEquippedItem(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    InspectionInventoryItem entry;
    entry.slot = msg->getU8();
    entry.name = msg->getString();
    entry.item = protocol.getItem(msg, 0);
    for (uint8_t count = msg->getU8(); count > 0; --count)
        entry.imbuements.push_back(msg->getU16());
    // The count byte is read as an argument, thus before the first label is read inside the call.
    readInspectionDescriptions(msg, entry.descriptions, msg->getU8());
    return entry;
}

} // namespace

void readInspectionDescriptions(const InputMessagePtr& msg, std::vector<InspectionDescription>& descriptions,
                                uint8_t count)
{
    for (; count > 0; --count) {
        // Two separate statements fix the order. As arguments of one call, the two reads could run
        // in either order and swap label and text.
        std::string label = msg->getString();
        std::string text = msg->getString();
        descriptions.emplace_back(std::move(label), std::move(text));
    }
}

EncyclopediaCharacterInspection readEncyclopediaCharacterInspectionData(ProtocolGame& protocol,
                                                                        const InputMessagePtr& msg, uint8_t itemCount,
                                                                        uint32_t creatureId)
{
    EncyclopediaCharacterInspection inspection;
    inspection.inspectionType = kCharacterInspection;
    inspection.creatureId = creatureId;
    inspection.inventoryItems.reserve(itemCount);
    // A count of 0 reads no item and goes straight on to the name.
    for (uint8_t i = 0; i < itemCount; ++i)
        inspection.inventoryItems.push_back(readEquippedItem(protocol, msg));
    inspection.playerName = msg->getString();
    inspection.outfit = protocol.getOutfit(msg, false);
    // Without the feature these fields are not in the message, and reading them would consume the
    // description count and the lines after it.
    if (worldreading::feature(Crv::kFeatureWingsAurasEffects)) {
        inspection.outfit.setWing(msg->getU16());
        inspection.outfit.setAura(msg->getU16());
        inspection.outfit.setEffect(msg->getU16());
        inspection.outfit.setShader(msg->getString());
    }
    readInspectionDescriptions(msg, inspection.playerDescriptions, msg->getU8());
    return inspection;
}
