#pragma once

// The vaelsign task board's list: every eligible race of the race bank with
// whether the server counts it done, then the done races the bank does not
// list as eligible.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "game/assets/thing_type_manager.h"
#include "game/session/game_records.h"

using DoneRaceIds = absl::flat_hash_set<uint16_t>;
// The race of an id, or an empty race for one the bank does not hold.
using RaceLookup = std::function<const RaceType&(uint32_t)>;

// The category is capped at 255 and the points at 65535; the points come
// from the whole category. A race without a name is listed under its id.
TaskBoardVaelsignEntryData makeTaskBoardVaelsignEntry(uint16_t raceId, const RaceType& race, bool done);

// Whether a bank race may stand on the task boards: no boss, and an id other
// than 0 that fits their u16.
bool isBoardRace(const RaceType& race);

// Whether a bank race has a task of its own: a board race with a category.
bool isVaelsignTaskRace(const RaceType& race);

// The eligible bank races in bank order, each done when its id is among
// `done`; then, in ascending id order, the done ids left over, each listed
// from its race as `lookup` finds it. Any set of ids with erase by key
// serves; the session uses DoneRaceIds.
template<typename IdSet>
std::vector<TaskBoardVaelsignEntryData> buildVaelsignEntries(const std::vector<RaceType>& bank, IdSet done,
                                                             const RaceLookup& lookup)
{
    std::vector<TaskBoardVaelsignEntryData> entries;
    entries.reserve(bank.size());
    for (const RaceType& race : bank) {
        if (!isVaelsignTaskRace(race))
            continue;
        const auto id = uint16_t(race.raceId);
        entries.push_back(makeTaskBoardVaelsignEntry(id, race, done.erase(id) != 0));
    }
    std::vector<uint16_t> leftover(done.begin(), done.end());
    std::sort(leftover.begin(), leftover.end());
    for (const uint16_t id : leftover)
        entries.push_back(makeTaskBoardVaelsignEntry(id, lookup(id), true));
    return entries;
}
