// The quest log, the missions of one quest line, and the player's
// locating-spell restrictions. Each message is read whole before anything
// reaches the scripts, so that one cut short raises nothing.

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "game/protocol/player/player_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/session/game_features.h"
#include "game/session/server_news.h"
#include "script/lua_interface.h"

namespace {

// Missions carry their own id from the version after this one.
constexpr uint16_t kLastVersionWithoutMissionIds = 1199;
// The locating-spell restrictions open with this many flags.
constexpr size_t kSondralFlags = 6;

// A u16 count, then that many strings, in wire order.
std::vector<std::string> readNames(InputMessage& msg)
{
    const uint16_t count = msg.getU16();
    std::vector<std::string> names;
    for (uint16_t i = 0; i < count; ++i)
        names.push_back(msg.getString());
    return names;
}

} // namespace

void gameprotocol::parseQuestLog(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    std::vector<servernews::QuestLogEntry> quests;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t id = msg->getU16();
        std::string name = msg->getString();
        const bool completed = msg->getU8() != 0;
        quests.emplace_back(id, std::move(name), completed);
    }
    servernews::processQuestLog(quests);
}

void gameprotocol::parseQuestLine(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint16_t questId = msg->getU16();
    const uint8_t count = msg->getU8();
    const bool withIds = gameFeatures().getClientVersion() > kLastVersionWithoutMissionIds;
    std::vector<servernews::QuestMissionEntry> missions;
    for (uint8_t i = 0; i < count; ++i) {
        const uint16_t missionId = withIds ? msg->getU16() : 0;
        std::string name = msg->getString();
        std::string description = msg->getString();
        missions.emplace_back(std::move(name), std::move(description), missionId);
    }
    servernews::processQuestLine(questId, missions);
}

void gameprotocol::parseSondralRestrictions(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    std::array<bool, kSondralFlags> flags{};
    for (bool& flag : flags)
        flag = msg->getU8() != 0;
    const std::vector<std::string> first = readNames(*msg);
    const std::vector<std::string> second = readNames(*msg);
    const std::vector<std::string> third = readNames(*msg);
    const std::vector<std::string> fourth = readNames(*msg);
    g_lua.callGlobalField("g_game", "onReceiveSondralOptions", flags[0], flags[1], flags[2], flags[3], flags[4],
                          flags[5], first, second, third, fourth);
}
