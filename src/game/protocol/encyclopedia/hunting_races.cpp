// The hunting tasks' basic data. With the vaelsign task board the server
// sends only the races the player has done; the board lists every race of
// the client's own race bank beside them.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/assets/thing_type_manager.h"
#include "game/protocol/encyclopedia/encyclopedia_messages.h"
#include "game/protocol/encyclopedia/hunting_task_races.h"
#include "game/protocol/feature_windows/feature_window_features.h"
#include "game/protocol/session/protocol_game.h"
#include "game/protocol/world/world_reading.h"
#include "game/session/game_features.h"
#include "game/session/game_records.h"
#include "game/session/game_value_casts.h"
#include "script/lua_interface.h"

namespace {

constexpr uint32_t kMaxCategory = std::numeric_limits<uint8_t>::max();
constexpr uint64_t kMaxPoints = std::numeric_limits<uint16_t>::max();
constexpr uint64_t kPointsPerCategory = 10;
constexpr uint32_t kMaxTaskRaceId = std::numeric_limits<uint16_t>::max();

// The older layout: options of (u16, u8), then entries of two bytes and
// four u16 values.
constexpr int kOldOptionBytes = 3;
constexpr int kOldEntryBytes = 10;

DoneRaceIds readDoneIds(const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    msg->checkRead(count * int(sizeof(uint16_t)));
    DoneRaceIds done;
    done.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        if (const uint16_t id = msg->getU16(); id != 0)
            done.insert(id);
    }
    return done;
}

void dropOldLayout(const InputMessagePtr& msg)
{
    worldreading::skipField(*msg, msg->getU16() * kOldOptionBytes);
    worldreading::skipField(*msg, msg->getU8() * kOldEntryBytes);
}

} // namespace

TaskBoardVaelsignEntryData makeTaskBoardVaelsignEntry(uint16_t raceId, const RaceType& race, bool done)
{
    TaskBoardVaelsignEntryData entry;
    entry.raceId = raceId;
    entry.done = done;
    entry.outfit = outfitOfRace(race.outfit);
    if (race.hasCategory) {
        entry.category = uint8_t(std::min(race.category, kMaxCategory));
        // Computed wide: a category near the u32 limit must not wrap to few points.
        entry.vaelsignPoints = uint16_t(std::min(kPointsPerCategory * (uint64_t(race.category) + 1), kMaxPoints));
    }
    entry.name = race.name.empty() ? std::to_string(raceId) : race.name;
    return entry;
}

bool isBoardRace(const RaceType& race)
{
    return !race.boss && race.raceId >= 1 && race.raceId <= kMaxTaskRaceId;
}

bool isVaelsignTaskRace(const RaceType& race)
{
    return race.hasCategory && isBoardRace(race);
}

void gameprotocol::parseTaskHuntingBasicData(ProtocolGame& /*protocol*/, const InputMessagePtr& msg)
{
    if (!gameFeatures().getFeature(Crv::kFeatureVaelsignTasks)) {
        dropOldLayout(msg);
        return;
    }
    DoneRaceIds done = readDoneIds(msg);
    const auto entries = buildVaelsignEntries(g_things.getRaceBank(), std::move(done),
                                              [](uint32_t id) -> const RaceType& { return g_things.getRaceData(id); });
    g_lua.callGlobalField("g_game", "onVaelsignsData", entries);
}
