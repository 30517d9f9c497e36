// The quest, loot and kill trackers. Each message goes to the scripts as it
// stands; the client keeps no tracker state.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "game/protocol/player/player_messages.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/game_value_casts.h"
#include "game/world/item.h"
#include "game/world/outfit.h"
#include "script/lua_interface.h"

namespace {

// The quest tracker's kinds: one mission updated, or the full list.
constexpr uint8_t kQuestTrackerUpdate = 0;
constexpr uint8_t kQuestTrackerList = 1;
// From this client version a mission carries a second id, and an update a
// leading id and a first text.
constexpr uint16_t kFirstVersionWithSecondMissionId = 1410;

// A tracked mission as the scripts get it: the id that only newer servers
// send first, then the other id and the three texts.
using TrackedMission = std::tuple<uint16_t, uint16_t, std::string, std::string, std::string>;

bool sendsSecondMissionId()
{
    return gameFeatures().getClientVersion() >= kFirstVersionWithSecondMissionId;
}

} // namespace

void gameprotocol::parseQuestTracker(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const uint8_t kind = msg->getU8();
    if (kind == kQuestTrackerList) {
        const uint8_t first = msg->getU8();
        std::vector<TrackedMission> missions(msg->getU8());
        for (auto& [secondId, firstId, firstText, secondText, thirdText] : missions) {
            firstId = msg->getU16();
            secondId = sendsSecondMissionId() ? msg->getU16() : 0;
            firstText = msg->getString();
            secondText = msg->getString();
            thirdText = msg->getString();
        }
        g_lua.callGlobalField("g_game", "onQuestTracker", first, missions);
    } else if (kind == kQuestTrackerUpdate) {
        const uint16_t idA = sendsSecondMissionId() ? msg->getU16() : 0;
        const uint16_t idB = msg->getU16();
        const std::string textC = sendsSecondMissionId() ? msg->getString() : std::string();
        const std::string textD = msg->getString();
        const std::string textE = msg->getString();
        g_lua.callGlobalField("g_game", "onUpdateQuestTracker", idA, idB, textC, textD, textE);
    } else {
        // A kind the client does not know: its fields cannot be told apart
        // from the messages after them.
        worldreading::skipRest(*msg);
    }
}

void gameprotocol::parseUpdateLootTracker(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const ItemPtr item = getItem(msg);
    const std::string name = msg->getString();
    g_lua.callGlobalField("g_game", "onLootStats", item, name);
}

void gameprotocol::parseKillTracker(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    const std::string name = msg->getString();
    const Outfit outfit = getOutfit(msg, false);
    std::vector<ItemPtr> items(msg->getU8());
    for (auto& item : items)
        item = getItem(msg);
    g_lua.callGlobalField("g_game", "onKillTracker", name, outfit, items);
}
