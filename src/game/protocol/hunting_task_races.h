#pragma once

// The vaelsign task board's list: every eligible race of the race bank with
// whether the server counts it done, then the done races the bank does not
// list as eligible.

#include <cstdint>
#include <functional>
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

// Whether a bank race has a task of its own: a category, no boss, and an id
// that fits the board's u16.
bool isVaelsignTaskRace(const RaceType& race);

// The eligible bank races in bank order, each done when its id is among
// `done`; then, in ascending id order, the done ids left over, each listed
// from its race as `lookup` finds it.
std::vector<TaskBoardVaelsignEntryData> buildVaelsignEntries(const std::vector<RaceType>& bank, DoneRaceIds done,
                                                             const RaceLookup& lookup);
