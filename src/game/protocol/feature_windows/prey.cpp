// The prey messages: a slot's full description, its free rerolls and time
// left, and the reroll prices. Each goes to the scripts as it stands; the
// client keeps no prey state.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/feature_windows/feature_window_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "game/world/outfit.h"
#include "script/lua_interface.h"

namespace {

// The reroll prices carry a second and a third price after this protocol
// version.
constexpr uint16_t kLastProtocolWithOnePrice = 1229;
// What follows them on servers without the short layout: two u32 and two u8.
constexpr int kDroppedPriceTailBytes = 2 * 4 + 2;

// The states of a prey slot.
namespace slot_state {
constexpr uint8_t kLocked = 0;
constexpr uint8_t kInactive = 1;
constexpr uint8_t kActive = 2;
constexpr uint8_t kSelection = 3;
constexpr uint8_t kSelectionChangeMonster = 4;
constexpr uint8_t kListSelection = 5;
constexpr uint8_t kWildcardSelection = 6;
} // namespace slot_state

// Up to this client version the reroll time is a u16 and no byte follows it.
constexpr uint16_t kLastVersionWithShortRerollTime = 1149;
// What a wildcard selection carries before its races: a u8, a u16 and a u8.
constexpr int kWildcardSkippedBytes = 1 + 2 + 1;

// The reroll time and the byte after it, with which every slot state ends.
struct RerollTail
{
    uint32_t time = 0;
    uint8_t flag = 0;
};

RerollTail readRerollTail(InputMessage& msg)
{
    RerollTail tail;
    if (gameFeatures().getClientVersion() > kLastVersionWithShortRerollTime) {
        tail.time = msg.getU32();
        tail.flag = msg.getU8();
    } else {
        tail.time = msg.getU16();
    }
    return tail;
}

std::vector<uint16_t> readRaceIds(InputMessage& msg)
{
    std::vector<uint16_t> raceIds(msg.getU16());
    for (auto& raceId : raceIds)
        raceId = msg.getU16();
    return raceIds;
}

// The names and the outfits of a slot's monsters, each list in message order.
std::pair<std::vector<std::string>, std::vector<Outfit>> namesAndOutfits(const std::vector<PreyMonster>& monsters)
{
    std::pair<std::vector<std::string>, std::vector<Outfit>> lists;
    for (const auto& monster : monsters) {
        lists.first.push_back(monster.name);
        lists.second.push_back(monster.outfit);
    }
    return lists;
}

} // namespace

void gameprotocol::parsePreyFreeRerolls(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t slot = msg->getU8();
    const uint16_t value = msg->getU16();
    g_lua.callGlobalField("g_game", "onPreyFreeRerolls", slot, value);
}

void gameprotocol::parsePreyTimeLeft(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t slot = msg->getU8();
    const uint16_t timeLeft = msg->getU16();
    g_lua.callGlobalField("g_game", "onPreyTimeLeft", slot, timeLeft);
}

void gameprotocol::parsePreyRerollPrice(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint32_t price = msg->getU32();
    uint8_t secondPrice = 0;
    uint8_t thirdPrice = 0;
    if (gameFeatures().getProtocolVersion() > kLastProtocolWithOnePrice) {
        secondPrice = msg->getU8();
        thirdPrice = msg->getU8();
        if (!worldreading::feature(Crv::kFeatureVaelsignTasks))
            worldreading::skipField(*msg, kDroppedPriceTailBytes);
    }
    g_lua.callGlobalField("g_game", "onPreyRerollPrice", price, secondPrice, thirdPrice);
}

PreyMonster gameprotocol::getPreyMonster(const InputMessagePtr& msg)
{
    PreyMonster monster;
    monster.name = msg->getString();
    monster.outfit = getOutfit(msg, false);
    return monster;
}

std::vector<PreyMonster> gameprotocol::getPreyMonsters(const InputMessagePtr& msg)
{
    std::vector<PreyMonster> monsters(msg->getU8());
    for (auto& monster : monsters)
        monster = getPreyMonster(msg);
    return monsters;
}

void gameprotocol::parsePreyData(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    // The active slot's event carries a byte the message does not, always 0,
    // before the tail's byte.
    constexpr uint8_t kActiveUnsentByte = 0;
    const uint8_t slot = msg->getU8();
    const uint8_t state = msg->getU8();
    switch (state) {
        case slot_state::kLocked: {
            const uint8_t unlockState = msg->getU8();
            const RerollTail tail = readRerollTail(*msg);
            g_lua.callGlobalField("g_game", "onPreyLocked", slot, unlockState, tail.time, tail.flag);
            break;
        }
        case slot_state::kInactive: {
            const RerollTail tail = readRerollTail(*msg);
            g_lua.callGlobalField("g_game", "onPreyInactive", slot, tail.time, tail.flag);
            break;
        }
        case slot_state::kActive: {
            const PreyMonster monster = getPreyMonster(msg);
            const uint8_t bonusType = msg->getU8();
            const uint16_t bonusValue = msg->getU16();
            const uint8_t bonusGrade = msg->getU8();
            const uint16_t timeLeft = msg->getU16();
            const RerollTail tail = readRerollTail(*msg);
            g_lua.callGlobalField("g_game", "onPreyActive", slot, monster.name, monster.outfit, bonusType, bonusValue,
                                  bonusGrade, timeLeft, tail.time, kActiveUnsentByte, tail.flag);
            break;
        }
        case slot_state::kSelection: {
            const auto [names, outfits] = namesAndOutfits(getPreyMonsters(msg));
            const RerollTail tail = readRerollTail(*msg);
            g_lua.callGlobalField("g_game", "onPreySelection", slot, names, outfits, tail.time, tail.flag);
            break;
        }
        case slot_state::kSelectionChangeMonster: {
            const uint8_t bonusType = msg->getU8();
            const uint16_t bonusValue = msg->getU16();
            const uint8_t bonusGrade = msg->getU8();
            const auto [names, outfits] = namesAndOutfits(getPreyMonsters(msg));
            const RerollTail tail = readRerollTail(*msg);
            g_lua.callGlobalField("g_game", "onPreySelectionChangeMonster", slot, names, outfits, bonusType, bonusValue,
                                  bonusGrade, tail.time, tail.flag);
            break;
        }
        case slot_state::kListSelection: {
            const std::vector<uint16_t> raceIds = readRaceIds(*msg);
            const RerollTail tail = readRerollTail(*msg);
            g_lua.callGlobalField("g_game", "onPreyListSelection", slot, raceIds, tail.time, tail.flag);
            break;
        }
        case slot_state::kWildcardSelection: {
            worldreading::skipField(*msg, kWildcardSkippedBytes);
            const std::vector<uint16_t> raceIds = readRaceIds(*msg);
            const RerollTail tail = readRerollTail(*msg);
            g_lua.callGlobalField("g_game", "onPreyWildcardSelection", slot, raceIds, tail.time, tail.flag);
            break;
        }
        default:
            // A state the client does not know: its fields cannot be told
            // apart from the messages after them.
            worldreading::skipRest(*msg);
            break;
    }
}
