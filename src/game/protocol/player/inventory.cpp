// What the player carries and what the world around does to the player: the
// equipment slots, the counts of everything carried, the goods an NPC may
// buy, the spell cooldowns, the passive data and the world's light and time.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

#include "core/app/logger.h"
#include "game/assets/thing_type_manager.h"
#include "game/map/map.h"
#include "game/protocol/player/player_messages.h"
#include "game/protocol/player/player_state_features.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/game_value_casts.h"
#include "game/session/server_news.h"
#include "game/world/item.h"
#include "game/world/local_player.h"
#include "script/lua_interface.h"

namespace {

using worldreading::feature;
using worldreading::readU16Or8;
using worldreading::skipField;

constexpr uint16_t kMaxInventoryEntries = 10000;
// Counts are compact above this protocol version.
constexpr uint16_t kLastPlainCountProtocol = 1499;
constexpr uint16_t kLastClassicVersion = 1280;
// The goods list counts its entries in a u16 from this version on.
constexpr uint16_t kFirstWideGoodsVersion = 1334;

namespace compact {
constexpr uint8_t kLastOneByte = 63;
constexpr uint8_t kLastTwoBytes = 127;
constexpr uint8_t kTwoByteBase = 64;
} // namespace compact

namespace passive_kind {
constexpr uint8_t kData = 0;
constexpr uint8_t kSkipped = 1;
// What an entry of the skipped kind carries after its kind.
constexpr int kSkippedBytes = 2;
} // namespace passive_kind

// One byte up to 63, two bytes up to 16383, else four bytes of which the
// first only says so.
uint32_t readCompactCount(const InputMessagePtr& msg)
{
    const uint8_t first = msg->getU8();
    if (first <= compact::kLastOneByte)
        return first;
    if (first <= compact::kLastTwoBytes)
        return uint32_t(first - compact::kTwoByteBase) * 256 + msg->getU8();
    const uint32_t high = msg->getU8();
    const uint32_t middle = msg->getU8();
    return high * 65536 + middle * 256 + msg->getU8();
}

// Items without a classification have no tiers: their counts go together.
uint8_t tierKey(uint16_t itemId, uint8_t tier)
{
    if (!g_things.isValidDatId(itemId, ThingCategoryItem))
        return 0;
    const ThingType* type = g_things.getRawThingType(itemId, ThingCategoryItem);
    return type && type->getClassification() != 0 ? tier : 0;
}

LocalPlayer::InventoryCountCache readInventoryCounts(const InputMessagePtr& msg, uint16_t entries)
{
    const bool compactCounts = gameFeatures().getProtocolVersion() > kLastPlainCountProtocol;
    LocalPlayer::InventoryCountCache counts;
    for (uint16_t i = 0; i < entries; ++i) {
        const uint16_t itemId = msg->getU16();
        const uint8_t tier = msg->getU8();
        const uint32_t count = compactCounts ? readCompactCount(msg) : msg->getU16();
        uint32_t& total = counts[{itemId, tierKey(itemId, tier)}];
        total = uint32_t(std::min<uint64_t>(uint64_t(total) + count, std::numeric_limits<uint32_t>::max()));
    }
    return counts;
}

template<typename... T>
void raise(const std::string& event, const T&... args)
{
    g_lua.callGlobalField("g_game", event, args...);
}

} // namespace

void gameprotocol::parseAddInventoryItem(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t slot = msg->getU8();
    const ItemPtr item = getItem(msg);
    servernews::processInventoryChange(slot, item);
}

void gameprotocol::parseRemoveInventoryItem(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    servernews::processInventoryChange(msg->getU8(), nullptr);
}

// An oversized list is read past whole, so that the message goes on at the
// next opcode, and the counts held stay as they were.
void gameprotocol::parsePlayerInventory(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    const uint16_t entries = msg->getU16();
    const bool oversized = entries > kMaxInventoryEntries;
    if (oversized) {
        g_logger.warning("[game_actionBar][parsePlayerInventory]: inventory size {} exceeds maximum allowed {}",
                         entries, kMaxInventoryEntries);
    }
    LocalPlayer::InventoryCountCache counts = readInventoryCounts(msg, entries);
    if (oversized)
        return;
    if (const LocalPlayerPtr& player = protocol.getLocalPlayer())
        player->setInventoryCountCache(counts);
    raise("updateInventoryItems");
}

void gameprotocol::parsePlayerGoods(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    uint64_t money = 0;
    if (gameFeatures().getClientVersion() <= kLastClassicVersion)
        money = feature(Crv::kFeatureMoneyU64) ? msg->getU64() : msg->getU32();
    else if (const LocalPlayerPtr& player = protocol.getLocalPlayer())
        money = player->getTotalMoney();
    const bool wideList = gameFeatures().getClientVersion() >= kFirstWideGoodsVersion;
    const uint16_t entries = wideList ? msg->getU16() : msg->getU8();
    std::vector<std::tuple<ItemPtr, uint16_t>> goods;
    for (uint16_t i = 0; i < entries; ++i) {
        const uint16_t itemId = msg->getU16();
        const uint16_t count = readU16Or8(msg, Crv::kFeatureGoodsCountU16);
        goods.emplace_back(Item::create(itemId), count);
    }
    servernews::processPlayerGoods(money, goods);
}

void gameprotocol::parseSpellCooldown(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint16_t spellId = readU16Or8(msg, Crv::kFeatureSpellsU16);
    const uint32_t millis = msg->getU32();
    raise("onSpellCooldown", spellId, millis);
}

void gameprotocol::parseSpellGroupCooldown(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t group = msg->getU8();
    const uint32_t millis = msg->getU32();
    raise("onSpellGroupCooldown", group, millis);
}

void gameprotocol::parseMultiUseCooldown(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    raise("onMultiUseCooldown", msg->getU32());
}

void gameprotocol::parsePassiveCooldown(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    msg->getU8();
    const uint8_t kind = msg->getU8();
    if (kind == passive_kind::kData) {
        const uint32_t first = msg->getU32();
        const uint32_t second = msg->getU32();
        const bool flag = msg->getU8() != 0;
        raise("onPassiveData", first, second, flag);
    } else if (kind == passive_kind::kSkipped) {
        skipField(*msg, passive_kind::kSkippedBytes);
    }
}

void gameprotocol::parseWorldLight(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    Light light;
    light.intensity = msg->getU8();
    light.color = msg->getU8();
    const Light old = g_map.getLight();
    g_map.setLight(light);
    if (light.intensity != old.intensity || light.color != old.color)
        raise("onWorldLightChange", light, old);
}

void gameprotocol::parseWorldTime(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t hour = msg->getU8();
    const uint8_t minute = msg->getU8();
    raise("onChangeWorldTime", hour, minute);
}
