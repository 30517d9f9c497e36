// The weapon proficiency of an item: the experience one use adds, and the
// proficiency window's entries with the item's market category.

#include <cstdint>
#include <vector>

#include "game/assets/thing_type_manager.h"
#include "game/protocol/player/player_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "script/lua_interface.h"

namespace {

// Without a known item category the proficiency window shows this one.
constexpr uint16_t kDefaultProficiencyCategory = 32;

// The item's market category when the client knows the item and its market
// name, else the default one.
uint16_t proficiencyCategory(uint16_t itemId)
{
    if (!g_things.isValidDatId(itemId, ThingCategoryItem))
        return kDefaultProficiencyCategory;
    const ThingType* type = g_things.getRawThingType(itemId, ThingCategoryItem);
    if (!type || type->isNull() || type->getMarketData().name.empty())
        return kDefaultProficiencyCategory;
    return type->getMarketData().category;
}

} // namespace

void gameprotocol::parseWeaponProficiencyExperience(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint16_t itemId = msg->getU16();
    const uint32_t experience = msg->getU32();
    const bool flag = msg->getU8() != 0;
    g_lua.callGlobalField("g_game", "onWeaponProficiencyExperience", itemId, experience, flag);
}

void gameprotocol::parseWeaponProficiencyInfo(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint16_t itemId = msg->getU16();
    const uint32_t experience = msg->getU32();
    const uint8_t count = msg->getU8();
    std::vector<std::vector<uint8_t>> entries;
    entries.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t first = msg->getU8();
        entries.push_back({first, msg->getU8()});
    }
    g_lua.callGlobalField("g_game", "onWeaponProficiency", itemId, experience, entries, proficiencyCategory(itemId));
}
