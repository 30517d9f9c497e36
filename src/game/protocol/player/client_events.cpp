// Small messages that each hand one server notice to the scripts: the boss
// cooldowns, the server's client events (a screenshot among them) and the
// weapon proficiency of an item.

#include <cstdint>
#include <string>
#include <vector>

#include "core/app/logger.h"
#include "game/assets/thing_type_manager.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/session/request_kinds.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

// Up to this client version a client event is always a screenshot, its kind
// alone on the wire.
constexpr uint16_t kLastVersionWithScreenshotOnly = 1520;
// Screenshot kinds the client takes itself; higher kinds go to the scripts.
constexpr uint8_t kLastScreenshotKind = 8;
// Without a known item category the proficiency window shows this one.
constexpr uint16_t kDefaultProficiencyCategory = 32;

namespace eventtype {
constexpr uint8_t kScreenshot = 1;
constexpr uint8_t kLast = 13;
} // namespace eventtype

void raise(Crv::ClientEventType_t type, const auto&... values)
{
    g_lua.callGlobalField("g_game", "onClientEvent", uint8_t(type), values...);
}

void takeScreenshot(const LocalPlayerPtr& player, Crv::ClientEvent_t kind)
{
    if (player)
        player->takeScreenshot(kind);
}

// The fields of a typed client event, by type; false for an unknown type.
bool readTypedEvent(const InputMessagePtr& msg, Crv::ClientEventType_t type, const LocalPlayerPtr& player)
{
    switch (uint8_t(type)) {
        case eventtype::kScreenshot: {
            const auto kind = Crv::ClientEvent_t(msg->getU8());
            if (kind <= kLastScreenshotKind)
                takeScreenshot(player, kind);
            else
                raise(type, uint8_t(kind));
            return true;
        }
        case 2:
        case 3:
            raise(type, msg->getString());
            return true;
        case 4:
        case 11:
        case 12:
            raise(type, msg->getU16());
            return true;
        case 5: {
            const uint8_t first = msg->getU8();
            raise(type, first, msg->getU16());
            return true;
        }
        case 6:
        case 7: {
            const uint16_t first = msg->getU16();
            raise(type, first, msg->getU8());
            return true;
        }
        case 8: {
            const std::string text = msg->getString();
            raise(type, text, msg->getU8());
            return true;
        }
        case 9: {
            const uint16_t first = msg->getU16();
            const std::string text = msg->getString();
            raise(type, first, text, msg->getU8());
            return true;
        }
        case 10: {
            const uint16_t first = msg->getU16();
            raise(type, first, msg->getString());
            return true;
        }
        case eventtype::kLast:
            raise(type, msg->getU32());
            return true;
        default:
            return false;
    }
}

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

void ProtocolGame::parseWarlordexCooldownTimer(const InputMessagePtr& msg)
{
    constexpr int kEntryBytes = 12;
    const uint16_t count = msg->getU16();
    msg->checkRead(count * kEntryBytes);
    std::vector<BossCooldownData> cooldowns(count);
    for (auto& cooldown : cooldowns) {
        cooldown.bossRaceId = msg->getU32();
        cooldown.cooldownTime = msg->getU64();
    }
    g_lua.callGlobalField("g_game", "onBossCooldown", cooldowns);
}

void ProtocolGame::parseClientEvent(const InputMessagePtr& msg)
{
    if (g_game.getClientVersion() <= kLastVersionWithScreenshotOnly) {
        takeScreenshot(m_localPlayer, Crv::ClientEvent_t(msg->getU8()));
        return;
    }
    const auto type = Crv::ClientEventType_t(msg->getU8());
    // An unknown type carries fields the client cannot tell apart: rather
    // than read them as further opcodes, the rest of the message goes.
    if (!readTypedEvent(msg, type, m_localPlayer)) {
        g_logger.warning("[ProtocolGame::parseClientEvent] Unknown event type {}", uint8_t(type));
        worldreading::skipRest(*msg);
    }
}

void ProtocolGame::parseWeaponProficiencyExperience(const InputMessagePtr& msg)
{
    const uint16_t itemId = msg->getU16();
    const uint32_t experience = msg->getU32();
    const bool flag = msg->getU8() != 0;
    g_lua.callGlobalField("g_game", "onWeaponProficiencyExperience", itemId, experience, flag);
}

void ProtocolGame::parseWeaponProficiencyInfo(const InputMessagePtr& msg)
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
